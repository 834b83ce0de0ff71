// A punch from the first tab: preparing it, sending it, storing it when the server cannot
// take it, and what the employee sees in each case.
#include "app/services.h"
#include "base/livesettings.h"
#include "base/log.h"
#include "booking/positiontracker.h"
#include "booking/projecttab.h"
#include "booking/punchmessages.h"
#include "booking/punchsender.h"
#include "booking/punchtab.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "server/servertime.h"
#include "settings/appparams.h"
#include "settings/settingscontroller.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/controls.h"
#include "support/corefixture.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"
#include "widgets/picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using Reply = FakeServer::Reply;

// Qt Test runs each private slot as a test, with init before it and cleanup after it. Every test
// therefore starts with unexpected warnings set up to fail it and with German number formatting,
// and ends back on the C locale.
class TestPunch : public QObject {
    Q_OBJECT

private:
    // Runs a select * over VYAPPBUCH and counts the rows, which the tests read as the punches kept
    // for a later send. A test that has dropped that table must not call it, because the select
    // then finds no table.
    static int storedPunches(TabbedForm &form)
    {
        return form.services().db.run(QStringLiteral("select * from VYAPPBUCH")).rows.size();
    }
    // Inserts two four-column master-data rows that later tests look up by their third column. A
    // reason number 3 resolves to the first row and shows as "Arzt"; a cost centre 12 resolves to
    // the second and shows as "4711 - Lager".
    static void addMasterData(Database &db)
    {
        QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"),
                      {QStringLiteral("Arzt"), QStringLiteral("A"), 3, 0})
                    .ok);
        // The fourth column here is 1 against 0 above; preparePunch resolves this row as a cost
        // centre (KostSt 12) and the first one as a reason (Stat 3).
        QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"),
                      {QStringLiteral("Lager"), QStringLiteral("4711"), 12, 1})
                    .ok);
    }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        // The expected labels spell coordinates with decimal commas, as in "0,00000", so they only
        // match while this default locale is set.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Puts the default locale back so that no later test inherits German number formatting.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Each row names the server the form talks to, the body SavePunch answers, and whether the
    // punch table is dropped. It then gives the expected colour, label and enabled state of the
    // booking area, the number of rows kept, the one message box text (empty for none) and whether
    // punchAccepted fired.
    void outcome_data()
    {
        QTest::addColumn<QString>("server"); // fake, closed, silent
        QTest::addColumn<QByteArray>("savePunch"); // the body SavePunch answers
        QTest::addColumn<bool>("dropTable"); // the offline insert fails
        QTest::addColumn<int>("stored");
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accepted");

        const QString gebucht = QStringLiteral("gebucht!");
        // The server takes the punch: nothing is kept, the area turns green and disabled, no box
        // opens, and punchAccepted fires once.
        QTest::newRow("accepted") << "fake" << QByteArray(R"({"result":["OK_"]})") << false << 0
                                  << BookingArea::SpringGreen << gebucht << false << "" << true;
        // The server answers but refuses the identifier. The punch is dropped rather than kept,
        // the area turns tomato with the short refusal text, and the box adds that the punch was
        // deleted.
        QTest::newRow("identifier unknown")
            << "fake" << QByteArray(R"({"result":["OK_ERR_IMSI"]})") << false << 0
            << BookingArea::Tomato << "Kennung nicht in Personalstamm" << false
            << QString::fromUtf8("Kennung nicht im Personalstamm\nBuchung gelöscht") << false;
        // Only a result that starts with OK_ counts as an answer. Without it the reply is handled
        // like no reply at all, so the punch is kept (1 row) and the area still reads gebucht!.
        QTest::newRow("ERR_IMSI without OK_ is no answer")
            << "fake" << QByteArray(R"({"result":["ERR_IMSI"]})") << false << 1
            << BookingArea::SpringGreen << gebucht << false << "" << false;
        // A refused connection ends in the same state as an unanswered one: one row kept and the
        // gebucht! label.
        QTest::newRow("refused") << "closed" << QByteArray() << false << 1
                                 << BookingArea::SpringGreen << gebucht << false << "" << false;
        QTest::newRow("silent server")
            << "silent" << QByteArray() << false << 1 << BookingArea::SpringGreen << gebucht
            << false << "" << false;
        // With the table gone the offline insert fails. The area stays salmon and enabled with the
        // prepared label so the employee can tap again, and the box carries the SQL error text.
        QTest::newRow("neither sent nor stored")
            << "closed" << QByteArray() << true << 0 << BookingArea::Salmon
            << "Kommen-Gehen\n Lon: 0,00000 Lat: 0,00000" << true
            << "Buchung konnte nicht gespeichert werden\nno such table: VYAPPBUCH" << false;
    }

    // Prepares a Kommen-Gehen punch, taps the area, waits for the click coroutine to finish and
    // lets queued work settle. Only then does it read the area, the spy, the recorded boxes and
    // the table.
    void outcome()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, savePunch);
        QFETCH(bool, dropTable);

        FakeServer fake;
        SilentServer silent;
        // Every getTime call answers the same minute, so the server time is 2024-12-09 08:15.
        fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        fake.setDefault(QStringLiteral("SavePunch"), Reply::raw(savePunch, "application/json"));
        // Only the "fake" row reaches a server that answers. The silent server takes requests
        // without replying, and the closed port refuses them.
        const QString address = server == QLatin1String("fake") ? fake.address()
            : server == QLatin1String("silent")                 ? silent.address()
                                                                : closedPortAddress();
        FormFixture f;
        TabbedForm &form = f.startFor(address);
        // The table is dropped only after the form has started, so the start itself runs against a
        // full schema and only the later insert of the punch fails.
        if (dropTable)
            QVERIFY(form.services().db.run(QStringLiteral("drop table VYAPPBUCH")).ok);
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        // The spy exists before the tap, so it records a punchAccepted emitted while the awaited
        // click is still running.
        QSignalSpy accepted(tab, &PunchTab::punchAccepted);

        tab->BtnKOGEClick();
        // The area must be bookable before the tap, otherwise the tap would test nothing.
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts

        QTEST(control<BookingArea>(tab, "BtnBuchenOK")->fill(), "fill");
        QTEST(control<BookingArea>(tab, "BtnBuchenOK")->text(), "label");
        QTEST(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled(), "enabled");
        QTEST(accepted.size() == 1, "accepted");
        QFETCH(QString, message);
        QCOMPARE(f.dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // After the drop the count query would fail, so the kept-row check runs only while the
        // table exists.
        if (!dropTable)
            QTEST(storedPunches(form), "stored");
        // Whatever the outcome, the tab leaves its sending state and the reset timer Timer1 runs
        // again.
        QVERIFY(!tab->isSending());
        QVERIFY(control<QTimer>(form, "Timer1")->isActive());
        // Nothing may claim a punch was booked that is neither sent nor stored, and the log
        // says why it was not.
        if (dropTable) {
            QVERIFY(!form.log().lines().contains(QStringLiteral("gebucht!")));
            const QStringList lines = form.log().lines();
            // The failure reason reaches the log with the database error appended after the
            // prefix.
            QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
                return l.startsWith(
                    QStringLiteral("Buchung konnte nicht gespeichert werden: no such"));
            }));
        }
    }

    // Each row gives the identifier, the coordinates and the expected last path segment. The
    // fields are separated by underscores and the segment ends in one. The stamp has minutes only,
    // the coordinates keep dots despite the German default locale, and -1 prints as "-1". An empty
    // identifier leaves the segment starting with "_".
    void requestPathAndStoredRow_data()
    {
        QTest::addColumn<QString>("kennung");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<QString>("argument");
        QTest::newRow("example") << "0001" << 8.68245 << 50.11092
                                 << "0001_0_202412090815_0_0_0_8.68245_50.11092_";
        QTest::newRow("correction coordinates")
            << "0001" << -1.0 << -1.0 << "0001_0_202412090815_0_0_0_-1_-1_";
        QTest::newRow("empty identifier") << "" << 0.0 << 0.0 << "_0_202412090815_0_0_0_0_0_";
    }

    // Builds the sender from its own parts instead of a whole form, so that only the link, the
    // queue, the messages and the sender take part.
    void requestPathAndStoredRow()
    {
        QFETCH(QString, kennung);
        QFETCH(double, lon);
        QFETCH(double, lat);
        FakeServer fake;
        // "no" does not start with OK_, so the sender treats it as no answer and keeps the punch,
        // which SendPunch reports as Stored.
        fake.setDefault(QStringLiteral("SavePunch"), Reply::raw("no"));
        LiveSettings settings;
        settings.kennungValue = kennung;
        settings.server = fake.address();
        Log log;
        CoreFixture core(QStringLiteral("punch"));
        Database &db = core.db;
        DialogRecorder dialogs;
        Translator tr(db, log);
        ServerLink link(settings, log);
        PunchQueue queue(db);
        PunchMessages messages(tr, dialogs, log);
        PunchSender sender(link, queue, messages, log);

        // Kind, reason and cost centre stay at the defaults of Buchrec and appear as 0 in the
        // path. The time is set with seconds: 08:15:42 goes out as 202412090815 but is kept in
        // full.
        Buchrec punch;
        punch.Zeit = DayTime::fromDateTime(QDateTime(QDate(2024, 12, 9), QTime(8, 15, 42)));
        punch.Lon = lon;
        punch.Lat = lat;
        // The second argument allows keeping the punch when the server does not take it.
        QCOMPARE(QCoro::waitFor(sender.SendPunch(punch, true)), PunchSender::Stored);
        QFETCH(QString, argument);
        // The list holds exactly one path, so the sender made no getTime call; the time comes from
        // the punch itself.
        QCOMPARE(fake.paths(),
            QStringList{QStringLiteral("/datasnap/rest/VYKURest/SavePunch/") + argument});
        // The stored row keeps the seconds and the coordinates.
        const SqlResult rows
            = db.run(QStringLiteral("select ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"));
        QCOMPARE(rows.rows.size(), 1);
        // ZEIT is stored as yyyy-MM-dd HH:mm:ss, so the 42 seconds that the path drops survive
        // here.
        QCOMPARE(rows.rows[0].value(0).toString(), QStringLiteral("2024-12-09 08:15:42"));
        QCOMPARE(rows.rows[0].value(4).toDouble(), lon);
        QCOMPARE(rows.rows[0].value(5).toDouble(), lat);
        const QStringList lines = log.lines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            // The log writes the kept punch with a two-digit year, as 09.12.24 08:15:42.
            return l.startsWith(QStringLiteral("Buchung gespeichert: 09.12.24 08:15:42 Lon: "));
        }));
        // Not allowed to store: nothing more is stored.
        QCOMPARE(QCoro::waitFor(sender.SendPunch(punch, false)), PunchSender::NotSent);
        QCOMPARE(db.run(QStringLiteral("select * from VYAPPBUCH")).rows.size(), 1);
    }

    // A punch without a valid time must be turned down before any request. First the sender is
    // called directly, then the same path is taken through a tap on the area.
    void invalidTimeSendsNothing()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        PunchMessages messages(form.services().translator, f.dialogs, form.log());
        PunchSender sender(form.services().link, form.services().queue, messages, form.log());
        // A default-built Buchrec carries a time the sender rejects as invalid, so it returns
        // NotSent.
        QCOMPARE(QCoro::waitFor(sender.SendPunch(Buchrec{}, true)), PunchSender::NotSent);
        QCOMPARE(f.dialogs.messages, QStringList{QString::fromUtf8("Buchung: Ungültige Uhrzeit")});
        QVERIFY(fake.requests().isEmpty());
        QCOMPARE(storedPunches(form), 0);

        // Through the booking area: no server time and no device time either. The employee
        // is told, nothing is stored and the area stays prepared for another tap.
        form.services().link.setOnlineOverride(false);
        f.clock.set(QDateTime());
        f.dialogs.messages.clear();
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        // The label is taken before the tap so that it can be compared with the label after the
        // failed booking.
        const QString prepared
            = control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text();
        QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(f.dialogs.messages, QStringList{QString::fromUtf8("Buchung: Ungültige Uhrzeit")});
        QCOMPARE(storedPunches(form), 0);
        QCOMPARE(
            control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text(), prepared);
        QVERIFY(control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->isEnabled());
    }

    // The download happens in the middle of the test and the tap is made while it is still
    // pending.
    void tapWhileAnotherRequestWaitsBooksNothing()
    {
        // A master-data download is awaited when the employee taps: the tap books nothing,
        // the area stays as it is, and a tap after the download books the punch.
        FakeServer fake;
        fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // getAWG answers after 400 ms, which leaves room for the tap at 150 ms to fall inside the
        // download.
        fake.setDefault(
            QStringLiteral("getAWG"), Reply::envelope(QStringLiteral("OK_")).delayed(400));
        fake.setDefault(QStringLiteral("getKostST"), Reply::envelope(QStringLiteral("OK_")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        const QString prepared = control<BookingArea>(tab, "BtnBuchenOK")->text();

        QString textDuringWait;
        // The single shot fires inside the event loop of the waitFor below, so the tap, with its
        // own nested waitFor, runs while the download is still pending.
        QTimer::singleShot(150, tab, [&] {
            QCoro::waitFor(tab->BtnBuchenOKClick());
            textDuringWait = control<BookingArea>(tab, "BtnBuchenOK")->text();
        });
        QCoro::waitFor(
            control<SettingsController>(form, "SettingsController")->Btn_UpdateAWGClick());

        QCOMPARE(textDuringWait, prepared);
        // The refused tap leaves this log line and no request.
        QVERIFY(form.log().lines().contains(QStringLiteral("busy@BtnBuchenOKClick")));
        QCOMPARE(storedPunches(form), 0);
        // Counts only SavePunch paths, because the start and the download also send requests to
        // the fake server.
        const auto savePunches = [&] { return fake.paths(QStringLiteral("SavePunch")).size(); };
        QCOMPARE(savePunches(), 0);
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());

        // After the download has finished, a freshly prepared tap goes through: one SavePunch, and
        // the area reads gebucht!.
        tab->BtnKOGEClick();
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(savePunches(), 1);
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("gebucht!"));
    }

    // The server time arrives only after 300 ms. The reset and the new pick at 100 ms therefore
    // land after the tap but before the punch is sent.
    void punchKeptWhilePickersChangeOnTheWay()
    {
        // The reset timer is due while the server time is awaited, and the employee picks
        // something else meanwhile: the punch sent is the one the area showed at the tap.
        FakeServer fake;
        fake.setDefault(QStringLiteral("getTime"),
            Reply::envelope(QStringLiteral("OK_202412090815")).delayed(300));
        // A plain-text "Fehler" is no OK_ answer, so the punch is kept and the kept row can be
        // checked as well as the path.
        fake.setDefault(QStringLiteral("SavePunch"), Reply::raw("Fehler", "text/plain"));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        addMasterData(form.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        // Picks a cost-centre punch and types 4711, which resolves through the second master-data
        // row to cost centre 12.
        tab->BtnBuKostClick();
        control<QLineEdit>(tab, "EdtKostSt")->setText(QStringLiteral("4711"));
        tab->EdtKostStTyping();
        const QString prepared = control<BookingArea>(tab, "BtnBuchenOK")->text();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 12);

        bool timerWaited = false;
        // At 100 ms the tap is still waiting for the time. Timer1 must already be stopped; the
        // reset handler is then run by hand and a Kommen-Gehen punch is prepared over the pending
        // one.
        QTimer::singleShot(100, tab, [&] {
            timerWaited = !control<QTimer>(form, "Timer1")->isActive();
            form.Timer1Timer(); // as if it had fired: the pickers go back to their headers
            tab->BtnKOGEClick();
        });
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts

        QVERIFY(timerWaited);
        const QStringList paths = fake.paths(QStringLiteral("SavePunch"));
        QCOMPARE(paths.size(), 1);
        // The fourth field 1 and the sixth field 12 are the kind and the cost centre captured at
        // the tap, not the Kommen-Gehen prepared afterwards. The trailing 0_0_ is the missing
        // position.
        QVERIFY2(paths.first().endsWith(QStringLiteral("/0001_0_202412090815_1_0_12_0_0_")),
            qPrintable(paths.first()));
        const SqlResult stored
            = form.services().db.run(QStringLiteral("select ART,KOSTST from VYAPPBUCH"));
        QCOMPARE(stored.rows.size(), 1);
        QCOMPARE(stored.rows[0].value(0).toInt(), 1);
        QCOMPARE(stored.rows[0].value(1).toInt(), 12);
        // The area moved on to gebucht! after the punch was kept, so it no longer shows the label
        // prepared at the tap.
        QVERIFY(prepared
            != control<BookingArea>(tab, "BtnBuchenOK")
                   ->text()); // "gebucht!" after the stored punch
    }

    void offlineStoresAndSays()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        form.services().link.setOnlineOverride(false);
        // The punch is kept before the box opens: an app ended while the box is open has it.
        int storedWhileTheBoxWasOpen = -1;
        // The recorder calls this when a box is shown, so the count taken here is the number of
        // rows at the moment the box opens.
        f.dialogs.onMessage
            = [&](const QString &) { storedWhileTheBoxWasOpen = storedPunches(form); };
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("kein Internet")});
        QCOMPARE(storedWhileTheBoxWasOpen, 1);
        QCOMPARE(storedPunches(form), 1);
        QVERIFY(fake.requests().isEmpty());
        QCOMPARE(control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text(),
            QStringLiteral("gebucht!"));
    }

    // SavePunch answers after 500 ms. The second tap at 250 ms falls inside that wait, while the
    // settings buttons must be disabled.
    void secondTapWhileSendingIsIgnored()
    {
        FakeServer fake;
        fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        fake.setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")).delayed(500));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        bool buttonsWaited = false;
        QTimer::singleShot(250, tabPage<PunchTab>(form, "TIVY"), [&] {
            // CBAwg and BtnSprache are read from inside the wait, so both must already be disabled
            // while the punch is being sent.
            buttonsWaited
                = !control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")
                       ->isEnabled()
                && !control<QPushButton>(tabPage<SettingsTab>(form, "TISettings"), "BtnSprache")
                        ->isEnabled();
            QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        });
        QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QVERIFY(buttonsWaited);
        // Once the send has ended, CBAwg is enabled again.
        QVERIFY(
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->isEnabled());
        // Waits further, so that a SavePunch started by the second tap would also appear before
        // the count.
        QTest::qWait(300);
        QCOMPARE(fake.paths(QStringLiteral("SavePunch")).size(), 1);
        // The single send was answered with OK_, so nothing is kept.
        QCOMPARE(storedPunches(form), 0);
    }

    void preparePunch()
    {
        FormFixture f;
        // A closed port means no server answers; only the preparing of the area is exercised.
        TabbedForm &form = f.startFor(closedPortAddress());
        addMasterData(form.services().db);
        QVERIFY(tabPage<PunchTab>(form, "TIVY")->FillCostCentres());
        form.show();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");

        // "Kostenstelle buchen" without a cost centre: not bookable, the list opens.
        control<QTimer>(form, "Timer1")->stop();
        tab->BtnBuKostClick();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("Kostenstelle"));
        QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::LightGrey);
        QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
        // The list opens asynchronously, so QTRY_VERIFY polls until its view is visible; hiding it
        // afterwards keeps the popup from taking later input.
        QTRY_VERIFY(control<Picker>(tab, "CboKostSt")->view()->isVisible());
        control<Picker>(tab, "CboKostSt")->hidePopup();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Kostenstelle);

        // "Kommen - Gehen" with no position: salmon, German decimal commas.
        tab->BtnKOGEClick();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(),
            QStringLiteral("Kommen-Gehen\n Lon: 0,00000 Lat: 0,00000"));
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        // Preparing a Kommen-Gehen punch starts the reset timer at ten seconds.
        QVERIFY(control<QTimer>(form, "Timer1")->isActive());
        QCOMPARE(control<QTimer>(form, "Timer1")->interval(), 10000);

        // Reason and cost centre with a known position: four lines, light green.
        form.services().position.setLocation({50.11092, 8.68245});
        // Stat and KostSt are set on the pending punch directly. PreparePunch then rebuilds the
        // label as the kind, the reason name, "code - name" of the cost centre and the
        // coordinates.
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat = 3;
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt = 12;
        tab->PreparePunch();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(),
            QStringLiteral("Kommen-Gehen\nArzt\n4711 - Lager\n Lon: 8,68245 Lat: 50,11092"));
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::LightGreen);

        // A longitude of 0 counts as no position, whatever the latitude.
        form.services().position.setLocation({50.11092, 0});
        tab->PreparePunch();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);

        // A number without a master-data row adds no line.
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat = 99;
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt = 0;
        tab->PreparePunch();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(),
            QStringLiteral("Kommen-Gehen\n Lon: 0,00000 Lat: 50,11092"));
    }

    // Before any master data the cost-centre list holds only its header: the punch is
    // prepared, but no list opens to take the next tap. The button says why; a tap on the tab
    // header only shows the tab.
    void costCentreListWithNothingToPick_data()
    {
        QTest::addColumn<bool>("button"); // "Kostenstelle buchen", else the tab header
        QTest::addColumn<bool>("masterData");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("listOpen");
        // With nothing to pick, only the button tap asks the employee to run the update from the
        // settings.
        const QStringList download{QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")};
        QTest::newRow("button, nothing to pick") << true << false << download << false;
        QTest::newRow("tab header, nothing to pick") << false << false << QStringList() << false;
        QTest::newRow("button, a cost centre to pick") << true << true << QStringList() << true;
        QTest::newRow("tab header, a cost centre to pick")
            << false << true << QStringList() << true;
    }
    void costCentreListWithNothingToPick()
    {
        QFETCH(bool, button);
        QFETCH(bool, masterData);
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        if (masterData) {
            addMasterData(form.services().db);
            QVERIFY(tab->FillCostCentres());
        }
        form.show();
        // Real mouse clicks are used below, so the window must be exposed before they can reach
        // the widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        f.dialogs.messages.clear();
        if (button) {
            QTest::mouseClick(control<CornerButton>(tab, "CBKostBuchen"), Qt::LeftButton);
        } else {
            QTabBar *bar = control<QTabWidget>(form, "TC1")->tabBar();
            // Clicks the middle of the first header in TC1's tab bar. The same checks on kind,
            // label and area follow as for the button.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        }
        // Lets the click and any popup it queues be processed before the checks.
        VY_SETTLE();
        QCOMPARE(tab->pendingPunch().Art, PunchKind::Kostenstelle);
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("Kostenstelle"));
        QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QTEST(f.dialogs.messages, "messages");
        QFETCH(bool, listOpen);
        QAbstractItemView *list = control<Picker>(tab, "CboKostSt")->view();
        if (listOpen) {
            QTRY_VERIFY(list->isVisible());
            control<Picker>(tab, "CboKostSt")->hidePopup();
        } else {
            // As long as an opening list takes to show where there is one.
            QTest::qWait(300);
            QVERIFY(!list->isVisible());
        }
    }

    // The stamps use the yyyyMMddHHmm format and are checked against a window of 1000 days on
    // either side of 2024-12-09. For example, 1000 days back is 2022-03-15, so "202203150000" is
    // taken, while 23:59 on the day before falls back to the device time. An invalid expected
    // value means the device time.
    void serverTime_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QDateTime>("expected"); // invalid: the device time
        const QDate today(2024, 12, 9);
        const QDate first = today.addDays(-1000);
        const QDate last = today.addDays(1000);
        auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyyMMddHHmm")); };
        QTest::newRow("a normal stamp") << "202412091230" << QDateTime(today, QTime(12, 30));
        QTest::newRow("exactly 1000 days back")
            << stamp(QDateTime(first, QTime(0, 0))) << QDateTime(first, QTime(0, 0));
        QTest::newRow("one minute earlier")
            << stamp(QDateTime(first.addDays(-1), QTime(23, 59))) << QDateTime();
        QTest::newRow("exactly 1000 days ahead")
            << stamp(QDateTime(last, QTime(0, 0))) << QDateTime(last, QTime(0, 0));
        // A year 0000, a month 13 and a word are all rejected, so the result falls back to the
        // device time.
        QTest::newRow("year 0000") << "000012091230" << QDateTime();
        QTest::newRow("month 13") << "202413091230" << QDateTime();
        QTest::newRow("not a stamp") << "Fehler" << QDateTime();
    }

    // Only ServerTime runs here, with the fixture clock as the device time. A rejected stamp must
    // set phoneTime and return exactly clock.now().
    void serverTime()
    {
        QFETCH(QString, stamp);
        QFETCH(QDateTime, expected);
        FakeServer fake;
        fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_") + stamp));
        FormFixture f;
        LiveSettings settings;
        settings.server = fake.address();
        Log log;
        Database db(QStringLiteral("t"));
        Translator tr(db, log);
        ServerLink link(settings, log);
        ServerTime st(link, f.clock, log);
        const ServerTime::TimeResult r = QCoro::waitFor(st.getServertime());
        const bool phone = r.phoneTime;
        const DayTime t = r.time;
        QCOMPARE(phone, !expected.isValid());
        QCOMPARE(t.toDateTime(), expected.isValid() ? expected : f.clock.now());
    }

    // The "--" marker limits the check to the lines written after this click. After two timed-out
    // getTime calls, each followed by its cause line, the PhoneTime line shows the fixture clock,
    // and the button ends up unchecked.
    void sendBuchButtonWithoutServer()
    {
        SilentServer silent;
        FormFixture f;
        TabbedForm &form = f.startFor(silent.address());
        form.log().MemoAdd(QStringLiteral("--"));
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "cbSendBuch")->click();
        VY_SETTLE();
        QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "cbSendBuch")
                     ->isChecked());
        QStringList lines = form.log().lines();
        // lastIndexOf finds the marker added in this test; +1 starts the slice just after it.
        lines = lines.mid(lines.lastIndexOf(QStringLiteral("--")) + 1);
        const QString timeout = QStringLiteral("Timeout...");
        const QString cause = QStringLiteral("cause@getTime Keine Antwort in der Wartezeit");
        QCOMPARE(lines,
            QStringList(
                {timeout, cause, timeout, cause, QStringLiteral("PhoneTime: 09.12.2024 08:15")}));
    }

    void causeLineInTheLanguageOfTheRun()
    {
        // The cause of a failed call goes through the translation lookup, like every text.
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        Database &db = form.services().db;
        // A translation table with one pair lets the refusal cause "Verbindung abgelehnt" come out
        // in English once ENG is chosen.
        QVERIFY(db.run(QStringLiteral("create table VYAPPLANG (GER STRING, ENG STRING)")).ok);
        QVERIFY(
            db.run(QStringLiteral("insert into VYAPPLANG (GER, ENG) values (?, ?)"),
                  {QStringLiteral("Verbindung abgelehnt"), QStringLiteral("Connection refused")})
                .ok);
        QVERIFY(form.services().translator.open());
        form.services().translator.setLanguage(QStringLiteral("ENG"));
        form.log().MemoAdd(QStringLiteral("--"));
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "cbSendBuch")->click();
        VY_SETTLE();
        QStringList lines = form.log().lines();
        lines = lines.mid(lines.lastIndexOf(QStringLiteral("--")) + 1);
        // Only the first timeout and its cause are compared; the translated cause proves that the
        // lookup ran.
        QCOMPARE(lines.mid(0, 2),
            (QStringList{
                QStringLiteral("Timeout..."), QStringLiteral("cause@getTime Connection refused")}));
    }

    void sendBuchButtonWithServer()
    {
        FakeServer fake;
        fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412091230")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        // Clears the requests the start made, so that only this tap's requests are counted.
        fake.clearRequests();
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "cbSendBuch")->click();
        VY_SETTLE();
        // With an accepted stamp the last log line is the server time, not a PhoneTime fallback.
        QCOMPARE(form.log().lines().last(), QStringLiteral("ServerTime: 09.12.2024 12:30"));
        QCOMPARE(fake.paths().size(), 2); // the server time is asked twice per tap
    }

    void nameFromServer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::newRow("escaped name") << QByteArray(R"({"result":["OK_M\u00fcller, Hans"]})")
                                      << QString::fromUtf8("Müller, Hans");
        QTest::newRow("Polish name") << QByteArray(R"({"result":["OK_\u0141ukasz, W\u00f3jcik"]})")
                                     << QString::fromUtf8("Łukasz, Wójcik");
        // A line break in the name would write a second kennung= line, which wins at the next
        // start: every punch would go out under another employee.
        QTest::newRow("escaped line break cannot add a key")
            << QByteArray(R"({"result":["OK_Evil\u000akennung=6666"]})") << "Evil kennung=6666";
        // A refusal or a time-out is no name: see tst_employeename.
        QTest::newRow("control characters become blanks")
            << QByteArray(R"({"result":["OK_A\u000d\u0009B\u0085C\u2028D"]})") << "A  B C D";
        // The 5000 x characters in the reply are cut to 100.
        QTest::newRow("a long name is cut")
            << QByteArray(R"({"result":["OK_)" + QByteArray(5000, 'x') + R"("]})")
            << QString(100, QLatin1Char('x'));
    }

    void nameFromServer()
    {
        QFETCH(QByteArray, body);
        FakeServer fake;
        fake.setDefault(QStringLiteral("getName"), Reply::raw(body, "application/json"));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        // Saving the parameters asks getName for identifier 0001 and shows the answer in LblName.
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->click();
        VY_SETTLE();
        QTEST(control<ElidedLabel>(form, "LblName")->text(), "name");
        QCOMPARE(fake.paths().last(), QStringLiteral("/datasnap/rest/VYKURest/getName/0001"));
        // Saving stores the name just fetched.
        QFile ini(f.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QFETCH(QString, name);
        // The raw file must contain the cleaned name on its own name= line, with no second key
        // added.
        QVERIFY(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("name=") + name));
        const auto saved = AppParamsFile::read(f.iniPath(), {});
        QCOMPARE(saved.params.kennung, QStringLiteral("0001"));
        // Reading the file back yields the name trimmed, which differs from the raw file content
        // only when the name has blanks at its ends.
        QCOMPARE(saved.params.name, name.trimmed());
    }

    // kind is the code that kindCode gives: 0 for Kommen-Gehen, 1 for Kostenstelle. Each row says
    // whether a cost centre was typed and how the area and the timer look after the reset.
    void resetTimer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("costCentreShown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<bool>("timerRuns");
        QTest::newRow("nothing picked: idle for good")
            << 0 << false << "Zeiterfassung buchen" << false << BookingArea::LightGrey << false;
        QTest::newRow("kind 0 with a cost centre: prepared again without it")
            << 0 << true << "Kommen-Gehen\n Lon: 0,00000 Lat: 0,00000" << true
            << BookingArea::Salmon << true;
        QTest::newRow("kind 1 with a cost centre: not bookable")
            << 1 << true << "Kostenstelle" << false << BookingArea::LightGrey << false;
    }

    void resetTimer()
    {
        QFETCH(int, kind);
        QFETCH(bool, costCentreShown);
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        addMasterData(form.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");

        // The cost-centre button opens the list, and it is hidden again so that typing goes to the
        // edit field.
        if (kind == 1) {
            tab->BtnBuKostClick();
            control<Picker>(tab, "CboKostSt")->hidePopup();
        } else {
            tab->BtnKOGEClick();
        }
        if (costCentreShown) {
            // Typing 4711 resolves to cost centre 12 through the master-data row.
            control<QLineEdit>(tab, "EdtKostSt")->setText(QStringLiteral("4711"));
            tab->EdtKostStTyping();
            QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 12);
        }
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        form.Timer1Timer(); // fired by hand: no test waits ten seconds

        // The label is read before the events settle; the enabled state, the colour and the timer
        // are read after them.
        QTEST(control<BookingArea>(tab, "BtnBuchenOK")->text(), "label");
        VY_SETTLE();
        QTEST(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled(), "enabled");
        QTEST(control<BookingArea>(tab, "BtnBuchenOK")->fill(), "fill");
        QTEST(control<QTimer>(form, "Timer1")->isActive(), "timerRuns");
        // In every row the reset clears the cost centre but keeps the kind.
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 0);
        QCOMPARE(kindCode(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art), kind);
        // The reset also puts the project tab's area back to its idle, grey, disabled state.
        QCOMPARE(control<BookingArea>(tabPage<ProjectTab>(form, "TIPROJEKT"), "BtnPRBuch")->text(),
            QStringLiteral("Projekt buchen"));
        QCOMPARE(control<BookingArea>(tabPage<ProjectTab>(form, "TIPROJEKT"), "BtnPRBuch")->fill(),
            BookingArea::LightGrey);
        QVERIFY(!control<BookingArea>(tabPage<ProjectTab>(form, "TIPROJEKT"), "BtnPRBuch")
                     ->isEnabled());
        // The picker returns to its header entry and the edit field is cleared.
        QCOMPARE(control<Picker>(tab, "CboKostSt")->currentIndex(), 0);
        QVERIFY(control<QLineEdit>(tab, "EdtKostSt")->text().isEmpty());
    }
};

// QTEST_MAIN supplies main, creating the application object that the widgets need and running
// every test slot. Because the Q_OBJECT class is declared in this .cpp, its moc output is included
// after it.
QTEST_MAIN(TestPunch)
#include "tst_punch.moc"
