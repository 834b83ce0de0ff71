// The booking correction on the journal's day view: its checks, the question, the punch it
// sends for the day shown, and what follows the answer.
#include "app/appdialogs.h"
#include "base/log.h"
#include "booking/correctionpanel.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "settings/settingscontroller.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/cornerbutton.h"
#include "widgets/picker.h"

#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

using Reply = FakeServer::Reply;

namespace {

const QString SavePunchPath = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/0001_0");

void addRow(Database &db, const QString &kurz, const QString &text, int lnr, int typ)
{
    QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)"),
                  {text, kurz, lnr, typ})
                .ok);
}

} // namespace

class TestCorrection : public QObject {
    Q_OBJECT

    FakeServer *m_fake = nullptr;
    FormFixture *m_f = nullptr;

    // Now is Monday 9 December 2024 08:15:42; the journal shows that day.
    TabbedForm &start(const QString &server = {})
    {
        m_f->startFor(server.isEmpty() ? m_fake->address() : server);
        TabbedForm &form = *m_f->form;
        Database &db = form.services().db;
        addRow(db, QStringLiteral("U"), QStringLiteral("Urlaub"), 1, 0);
        addRow(db, QStringLiteral("A"), QStringLiteral("Arzt"), 3, 0);
        addRow(db, QStringLiteral("4711"), QStringLiteral("Lager"), 12, 1);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchTag")->click();
        (void)settled();
        m_fake->clearRequests();
        return form;
    }
    Picker *picker(const char *name) const
    {
        return m_f->form->findChild<Picker *>(QLatin1String(name));
    }
    QTimeEdit *timeEdit() const
    {
        return m_f->form->findChild<QTimeEdit *>(QStringLiteral("EdtTime"));
    }
    CornerButton *button() const
    {
        return m_f->form->findChild<CornerButton *>(QStringLiteral("cbBuch"));
    }
    // Type, entry and time, then a tap on "Buchen".
    void book(int type, int entry, QTime time)
    {
        picker("CboBTyp")->setCurrentIndex(type);
        picker("CboKStat")->setCurrentIndex(entry);
        timeEdit()->setTime(time);
        button()->click();
        VY_SETTLE();
    }
    // The window shown with the journal's tab in front, so the time field can be clicked.
    static bool showJournal(TabbedForm &form)
    {
        for (int i = 0; i < control<QTabWidget>(form, "TC1")->count(); ++i) {
            if (control<QTabWidget>(form, "TC1")
                    ->widget(i)
                    ->isAncestorOf(tabPage<JournalTab>(form, "TIBuchungen")))
                control<QTabWidget>(form, "TC1")->setCurrentIndex(i);
        }
        form.show();
        return QTest::qWaitForWindowActive(&form);
    }
    QStringList savePunches() const { return m_fake->paths(QStringLiteral("SavePunch")); }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_fake = new FakeServer;
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        m_fake->setDefault(QStringLiteral("getZeitBuch"),
            Reply::envelope(QStringLiteral("OK_202412090700,Kommt,,;")));
        m_f = new FormFixture;
    }
    void cleanup()
    {
        delete m_f;
        delete m_fake;
        QLocale::setDefault(QLocale::c());
    }

    void panelInTheJournal()
    {
        TabbedForm &form = start();
        auto *panel = control<QFrame>(tabPage<JournalTab>(form, "TIBuchungen"), "RectBuchKorr");
        QCOMPARE(panel, static_cast<QFrame *>(tabPage<CorrectionPanel>(form, "RectBuchKorr")));
        QCOMPARE(panel->objectName(), QStringLiteral("RectBuchKorr"));
        QCOMPARE(panel->height(), 41);
        QVERIFY(!panel->isHidden()); // the day view
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchWoche")->click();
        VY_SETTLE();
        QVERIFY(panel->isHidden());
        QCOMPARE(timeEdit()->width(), 79);
        QCOMPARE(picker("CboBTyp")->width(), 91);
        QCOMPARE(button()->width(), 106);
    }

    void typeSwapsTheEntries()
    {
        TabbedForm &form = start();
        Picker *types = picker("CboBTyp");
        Picker *entries = picker("CboKStat");
        QCOMPARE(types->entryTexts(), QStringList({"Ko/Ge", "Status", "Kostst."}));
        QCOMPARE(
            entries->entryTexts(), QStringList({"Abwesenheitsgrund", "U - Urlaub", "A - Arzt"}));
        entries->setCurrentIndex(2);
        types->setCurrentIndex(2);
        QCOMPARE(entries->entryTexts(), QStringList({"Kostenstellen", "4711 - Lager"}));
        QCOMPARE(entries->number(1), 12);
        QCOMPARE(entries->currentIndex(), 0);
        entries->setCurrentIndex(1);
        types->setCurrentIndex(1);
        QCOMPARE(entries->entryTexts(),
            control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG")->entryTexts());
        QCOMPARE(entries->number(2), 3);
        QCOMPARE(entries->currentIndex(), 0);
    }

    void check_data()
    {
        QTest::addColumn<int>("type"); // 0 Ko/Ge, 1 Status, 2 Kostst.
        QTest::addColumn<int>("entry"); // in CboKStat, 0 the header
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("daysAhead"); // days stepped forward in the journal
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("question"); // empty: not looked at
        QTest::addColumn<QString>("argument"); // what follows "SavePunch/0001_0"; empty: none

        const QString noTime = QStringLiteral("Bitte Uhrzeit angeben");
        QTest::newRow("Status with the header is refused")
            << 1 << 0 << QTime(0, 0) << 0 << "Bitte Status oder Kostenstelle angeben"
            << ""
            << "";
        QTest::newRow("Status, Arzt, midnight")
            << 1 << 2 << QTime(0, 0) << 0 << ""
            << QString::fromUtf8(
                   "Montag 09.12.2024 00:00\nAbwesenheit\n\nA - Arzt\n\nBuchung ausführen?")
            << "_202412090000_5_3_0_-1_-1_";
        QTest::newRow("Status three days ahead") << 1 << 1 << QTime(9, 30) << 3 << ""
                                                 << ""
                                                 << "_202412120930_5_1_0_-1_-1_";
        QTest::newRow("Ko/Ge at midnight, even with a reason")
            << 0 << 2 << QTime(0, 0) << 0 << noTime << ""
            << "";
        QTest::newRow("Ko/Ge a minute after now")
            << 0 << 0 << QTime(8, 16) << 0
            << QString::fromUtf8("Buchungzeit grösser aktuelle Uhrzeit, bitte korrigieren") << ""
            << "";
        QTest::newRow("Ko/Ge this minute, with a reason")
            << 0 << 2 << QTime(8, 15) << 0 << ""
            << QString::fromUtf8(
                   "Montag 09.12.2024 08:15\nAutomatik\n\nA - Arzt\n\nBuchung ausführen?")
            << "_202412090815_0_3_0_-1_-1_";
        QTest::newRow("Kostst. with the header: no cost centre, no entry line")
            << 2 << 0 << QTime(7, 5) << 0 << ""
            << QString::fromUtf8("Montag 09.12.2024 07:05\nKostenstelle \n\n\nBuchung ausführen?")
            << "_202412090705_1_0_0_-1_-1_";
        QTest::newRow("Kostst. with a cost centre") << 2 << 1 << QTime(7, 5) << 0 << ""
                                                    << ""
                                                    << "_202412090705_1_0_12_-1_-1_";
    }

    void check()
    {
        QFETCH(int, type);
        QFETCH(int, entry);
        QFETCH(QTime, time);
        QFETCH(int, daysAhead);
        QFETCH(QString, message);
        QFETCH(QString, question);
        QFETCH(QString, argument);
        TabbedForm &form = start();
        for (int i = 0; i < daysAhead; ++i)
            control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchplus")->click();
        m_f->dialogs.answers = {true};

        book(type, entry, time);

        QCOMPARE(m_f->dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(m_f->dialogs.questions.size(), message.isEmpty() ? 1 : 0);
        if (!question.isEmpty())
            QCOMPARE(m_f->dialogs.questions.first(), question);
        QCOMPARE(savePunches(),
            argument.isEmpty() ? QStringList() : QStringList{SavePunchPath + argument});
        // The kind and the time are written at every tap, checked or not.
        QCOMPARE(tabPage<CorrectionPanel>(form, "RectBuchKorr")->pendingPunch().Art,
            QList<int>({0, 5, 1}).at(type));
        QCOMPARE(tabPage<CorrectionPanel>(form, "RectBuchKorr")->pendingPunch().Zeit.time(), time);
    }

    void timeAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("where"); // 0 left, 1 middle, 2 right of the field's text
        QTest::addColumn<QString>("argument");
        const char *places[] = {"left", "middle", "right"};
        for (int where = 0; where < 3; ++where) {
            for (const char *typed : {"07:30", "0730", "730", "7:30"})
                QTest::addRow("\"%s\" after a click at the %s", typed, places[where])
                    << QString::fromLatin1(typed) << where << "_202412090730_0_0_0_-1_-1_";
            QTest::addRow("\"7\" after a click at the %s", places[where])
                << "7" << where << "_202412090700_0_0_0_-1_-1_";
        }
    }

    void timeAsTyped()
    {
        // A click or tap, then the time typed as people write it: the punch sent carries it.
        QFETCH(QString, typed);
        QFETCH(int, where);
        QFETCH(QString, argument);
        TabbedForm &form = start();
        QVERIFY(showJournal(form));
        m_f->dialogs.answers = {true};
        picker("CboBTyp")->setCurrentIndex(0); // Ko/Ge
        auto *text = timeEdit()->findChild<QLineEdit *>();
        QVERIFY(text && text->isVisible());
        const int x = QList<int>{2, text->width() / 2, text->width() - 3}.at(where);
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
        VY_SETTLE();
        QTest::keyClicks(timeEdit(), typed);
        VY_SETTLE();
        button()->click();
        VY_SETTLE();
        QCOMPARE(savePunches(), QStringList{SavePunchPath + argument});
    }

    void arrowsStepTheHour()
    {
        TabbedForm &form = start();
        QVERIFY(showJournal(form));
        auto *text = timeEdit()->findChild<QLineEdit *>();
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 3, text->height() / 2));
        VY_SETTLE();
        QTest::keyClick(timeEdit(), Qt::Key_Up);
        VY_SETTLE();
        QTest::keyClick(timeEdit(), Qt::Key_Up);
        VY_SETTLE();
        QCOMPARE(timeEdit()->time(), QTime(2, 0));
        QTest::keyClick(timeEdit(), Qt::Key_Down);
        VY_SETTLE();
        QCOMPARE(timeEdit()->time(), QTime(1, 0));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("server"); // fake, closed
        QTest::addColumn<QByteArray>("savePunch");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("booked"); // "gebucht!" in the log
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<bool>("inputKept");
        QTest::addColumn<int>("stored");

        const QByteArray ok = R"({"result":["OK_"]})";
        QTest::newRow("No: nothing sent, input kept")
            << "fake" << ok << false << false << QStringList{} << false << false << true << 0;
        QTest::newRow("Yes: booked, refreshed, ready for the next")
            << "fake" << ok << true << false << QStringList{} << true << true << false << 0;
        QTest::newRow("server down: stored, booked") << "closed" << QByteArray() << true << false
                                                     << QStringList{} << true << true << false << 1;
        QTest::newRow("identifier unknown: both messages")
            << "fake" << QByteArray(R"({"result":["OK_ERR_IMSI"]})") << true << false
            << QStringList{QString::fromUtf8("Kennung nicht im Personalstamm\nBuchung gelöscht"),
                   "Kennung nicht in Personalstamm"}
            << false << true << false << 0;
        QTest::newRow("neither sent nor stored: input kept, nothing booked")
            << "closed" << QByteArray() << true << true
            << QStringList{"Buchung konnte nicht gespeichert werden\nno such table: VYAPPBUCH"}
            << false << false << true << -1;
    }

    void answers()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, savePunch);
        QFETCH(bool, answer);
        QFETCH(bool, dropTable);
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::raw(savePunch, "application/json"));
        TabbedForm &form = start(server == QLatin1String("fake") ? QString() : closedPortAddress());
        if (dropTable)
            QVERIFY(form.services().db.run(QStringLiteral("drop table VYAPPBUCH")).ok);
        QSignalSpy refresh(tabPage<CorrectionPanel>(form, "RectBuchKorr"),
            &CorrectionPanel::journalRefreshRequested);
        m_f->dialogs.answers = {answer};
        const int logBefore = int(form.log().lines().size());

        book(1, 2, QTime(10, 0));

        QCOMPARE(m_f->dialogs.questions.size(), 1);
        QTEST(m_f->dialogs.messages, "messages");
        QTEST(form.log().lines().mid(logBefore).contains(QStringLiteral("gebucht!")), "booked");
        QFETCH(bool, refreshed);
        QCOMPARE(refresh.size(), refreshed ? 1 : 0);
        if (server == QLatin1String("fake"))
            QCOMPARE(m_fake->paths(QStringLiteral("getZeitBuch")).size(), refreshed ? 1 : 0);
        QFETCH(bool, inputKept);
        QCOMPARE(timeEdit()->time(), inputKept ? QTime(10, 0) : QTime(0, 0));
        QCOMPARE(picker("CboKStat")->currentIndex(), inputKept ? 2 : 0);
        QCOMPARE(picker("CboBTyp")->currentIndex(), 1); // the type stays
        QCOMPARE(savePunches().size(), answer && server == QLatin1String("fake") ? 1 : 0);
        QFETCH(int, stored);
        if (stored >= 0) {
            const SqlResult rows = form.services().db.run(
                QStringLiteral("select ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"));
            QCOMPARE(int(rows.rows.size()), stored);
            if (stored == 1) {
                const QSqlRecord &r = rows.rows.first();
                QCOMPARE(r.value(0).toString(), QStringLiteral("2024-12-09 10:00:00"));
                QCOMPARE(r.value(1).toInt(), 5);
                QCOMPARE(r.value(2).toInt(), 3);
                QCOMPARE(r.value(4).toDouble(), -1.0);
                QCOMPARE(r.value(5).toDouble(), -1.0);
            }
        }
    }

    void refreshShowsTheNewPunch()
    {
        TabbedForm &form = start();
        m_f->dialogs.answers = {true};
        book(1, 2, QTime(10, 0));
        QTableWidget *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        QVERIFY(grid->rowCount() >= 2);
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("07:00"));
    }

    void demoServerJournalShowsTheCorrection()
    {
        QTemporaryDir serverDir;
        DemoServer server;
        QString error;
        QVERIFY2(server.openDatabase(serverDir.filePath(QStringLiteral("demo.s3db")), true, &error),
            qPrintable(error));
        QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        server.setClock([] { return QDateTime(QDate(2024, 12, 9), QTime(8, 15)); });
        TabbedForm &form = m_f->startFor(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QCoro::waitFor(control<SettingsController>(form, "SettingsController")
                           ->Btn_UpdateAWGClick()); // the reasons from the server
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchTag")->click();
        VY_SETTLE();
        tabPage<JournalTab>(form, "TIBuchungen")->BtnBuchMinClick(); // Sunday, 8 December
        m_f->dialogs.answers = {true};
        book(1, 1, QTime(0, 0));
        const QString entry = picker("CboKStat")->itemText(1);
        QVERIFY(m_f->dialogs.questions.value(0).contains(entry));
        const QString reason = entry.mid(entry.indexOf(QStringLiteral(" - ")) + 3);
        QTableWidget *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, 1)->text() + QStringLiteral(" | ") + grid->item(r, 2)->text()
                    + QStringLiteral(" | ") + grid->item(r, 3)->text();
        QVERIFY2(rows.contains(QStringLiteral("00:00 | Abwesenheit | ") + reason),
            qPrintable(rows.join(QLatin1Char('\n'))));
    }

    void tapWhileOnItsWayIsIgnored()
    {
        m_fake->setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")).delayed(400));
        start();
        m_f->dialogs.answers = {true, true};
        bool disabled = false;
        QTimer::singleShot(200, m_f->form.get(), [&] {
            disabled = !button()->isEnabled();
            QCoro::waitFor(tabPage<CorrectionPanel>(*m_f->form, "RectBuchKorr")->cbBuchClick());
        });
        book(1, 2, QTime(10, 0));
        QVERIFY(disabled);
        QCOMPARE(savePunches().size(), 1);
        QCOMPARE(m_f->dialogs.questions.size(), 1);
        QVERIFY(button()->isEnabled());
    }

    void questionBoxDefaultsToNo()
    {
        QWidget parent;
        MessageBoxDialogs boxes(&parent);
        bool defaultIsNo = false;
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &parent, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            seen = true;
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            box->button(QMessageBox::No)->click();
        });
        poll.start();
        QVERIFY(!QCoro::waitFor(boxes.confirm(QStringLiteral("Buchung ausführen?"))));
        QVERIFY(seen);
        QVERIFY(defaultIsNo);
    }

    void questionText_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("first");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                                << "Sonntag 05.01.2025 23:07";
        QTest::newRow("Finnish: a dot between hours and minutes")
            << QLocale(QLocale::Finnish, QLocale::Finland) << "sunnuntaina 05.01.2025 23.07";
    }

    void questionText()
    {
        QFETCH(QLocale, locale);
        const QString text = CorrectionPanel::question(
            DayTime::fromDate(QDate(2025, 1, 5), QTime(23, 7)), 1, QString(), locale);
        QFETCH(QString, first);
        QCOMPARE(text, first + QStringLiteral("\nKostenstelle \n\n\nBuchung ausführen?"));
    }
};

QTEST_MAIN(TestCorrection)
#include "tst_correction.moc"
