// The project tab: its lists from the master data, a pick that prepares the project punch, the
// tap that books it, and a project chosen by a scanned code.
#include "app/services.h"
#include "booking/positiontracker.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "settings/settingscontroller.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/corefixture.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"

#include <QCoroTask>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Reply = FakeServer::Reply;

namespace {

// Prefix of every SavePunch request path; the booked punch's fields follow it, joined by
// underscores, as in the expected paths below, where 202412090815 is the time from the getTime
// reply set in init, then 9, the project's LNR, the work type's LNR and the longitude and
// latitude.
const QString SavePunchPath = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/");

// Puts one master data row into VYAPPAWG. TYP sorts the rows into kinds: in seed, TYP 2 rows land
// in the project list and TYP 3 rows in the work type list, and LNR becomes each entry's
// Qt::UserRole data.
void addRow(Database &db, const QString &kurz, const QString &text, int lnr, int typ)
{
    QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)"),
                  {text, kurz, lnr, typ})
                .ok);
}

// Three projects (the one of the examples second) and two work types.
void seed(Database &db)
{
    // Inserted in this order and listed in it, so P200 comes first and P100 is row 1 rather than
    // sorted by code or LNR.
    addRow(db, QStringLiteral("P200"), QString::fromUtf8("Umbau Büro"), 200, 2);
    addRow(db, QStringLiteral("P100"), QStringLiteral("Neubau Halle"), 100, 2);
    addRow(db, QStringLiteral("P300"), QStringLiteral("Lagerhalle"), 300, 2);
    // Work types get rows 1 and 2 in their list, because the list always begins with the "------"
    // entry whose data is 0.
    addRow(db, QStringLiteral("MA"), QStringLiteral("Maurerarbeiten"), 1, 3);
    addRow(db, QStringLiteral("EL"), QStringLiteral("Elektro"), 2, 3);
}

// Renders each entry as its text, " #" and its Qt::UserRole data, for example "P100 - Neubau Halle
// #100", so one comparison checks both the label and the LNR behind it.
QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + QStringLiteral(" #")
                + list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Counts a table's rows by fetching all of them; the table name is pasted into the SQL, so only
// fixed names are passed.
int rowCount(Database &db, const QString &table)
{
    return int(db.run(QStringLiteral("select * from ") + table).rows.size());
}

// A tap on an entry, through the list's own click handling.
void tap(QListWidget *list, int row)
{
    // Scrolling first makes sure the item has a visible rect, so the click at its centre lands on
    // it and goes through the list's own mouse handling, as a finger would.
    QListWidgetItem *item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace

class TestProject : public QObject {
    Q_OBJECT

    FakeServer *m_fake = nullptr;
    // Both fixtures are created in init and deleted in cleanup, so every test function starts with
    // a fresh fake server and a fresh window.
    FormFixture *m_f = nullptr;

    // A window on the fake server, with the master data above filled into the lists and the
    // project tab shown.
    TabbedForm &start(const QString &server = {})
    {
        // An empty argument means the fake server; outcome passes a closed port instead to make
        // requests fail.
        m_f->startFor(server.isEmpty() ? m_fake->address() : server);
        TabbedForm &form = *m_f->form;
        // Seeding happens after the window has started, so both lists are filled again here by
        // hand to pick up the new rows.
        seed(m_f->services().db);
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects();
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes();
        // Shown and made current so list entries have real geometry for tap and visualItemRect.
        form.show();
        control<QTabWidget>(form, "TC1")->setCurrentWidget(tabPage<ProjectTab>(form, "TIPROJEKT"));
        return form;
    }

private Q_SLOTS:
    void init()
    {
        // Any warning the test does not expect fails it.
        failOnUnexpectedWarnings();
        // The German locale makes positions print with a decimal comma, as in "Lon: 8,68245".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_fake = new FakeServer;
        // Every test gets this server time; it reappears as the time field in each SavePunch path.
        m_fake->setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        m_f = new FormFixture;
    }
    void cleanup()
    {
        // The window goes before the server it may still talk to, and the C locale is restored so
        // later tests see the default.
        delete m_f;
        delete m_fake;
        QLocale::setDefault(QLocale::c());
    }

    // The work type list always holds the "------" entry with data 0, even with no rows; the
    // project list has no such entry and stays empty.
    void fillLists_data()
    {
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<QStringList>("workTypes");
        QTest::newRow("projects and work types")
            << true
            << QStringList{QString::fromUtf8("P200 - Umbau Büro #200"), "P100 - Neubau Halle #100",
                   "P300 - Lagerhalle #300"}
            << QStringList{"------ #0", "MA - Maurerarbeiten #1", "EL - Elektro #2"};
        QTest::newRow("empty kinds: no projects, no work type alone")
            << false << QStringList{} << QStringList{"------ #0"};
    }

    // Uses startFor directly instead of start, because start already fills the lists, and this
    // test must seed or not seed first.
    void fillLists()
    {
        QFETCH(bool, seeded);
        TabbedForm &form = m_f->startFor(m_fake->address());
        if (seeded)
            seed(form.services().db);
        // A project set before filling proves below that filling neither changes the pending punch
        // nor touches the booking area's label.
        tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().setProject(77);
        const QString before
            = control<BookingArea>(tabPage<ProjectTab>(form, "TIPROJEKT"), "BtnPRBuch")->text();
        QVERIFY(tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects());
        QVERIFY(tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes());
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        QTEST(entries(control<QListWidget>(tab, "LbxProjekte")), "projects");
        QTEST(entries(control<QListWidget>(tab, "LbxArbeit")), "workTypes");
        // The first entries selected, without a preview: a fill is no tap.
        QCOMPARE(control<QListWidget>(tab, "LbxProjekte")->currentRow(), seeded ? 0 : -1);
        QCOMPARE(control<QListWidget>(tab, "LbxArbeit")->currentRow(), 0);
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), before);
        QVERIFY(!control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().project(), 77);
        QVERIFY(m_f->dialogs.messages.isEmpty());
        // Fonts and row height are the lists', the same for every entry.
        QCOMPARE(control<QListWidget>(tab, "LbxProjekte")->font().pointSize(), 10);
        QCOMPARE(control<QListWidget>(tab, "LbxArbeit")->font().pointSize(),
            control<QLabel>(tab, "Label5")->font().pointSize());
        QCOMPARE(control<QLabel>(tab, "Label5")->font().pointSize(), 14);
        QVERIFY(control<QListWidget>(tab, "LbxProjekte")->uniformItemSizes()
            && control<QListWidget>(tab, "LbxArbeit")->uniformItemSizes());
        // Row height is only measurable once the list is shown and current, which is why this
        // check comes last.
        form.show();
        control<QTabWidget>(form, "TC1")->setCurrentWidget(tab);
        QCOMPARE(control<QListWidget>(tab, "LbxArbeit")
                     ->visualItemRect(control<QListWidget>(tab, "LbxArbeit")->item(0))
                     .height(),
            ProjectTab::RowHeight);
    }

    // Dropping the table makes both fills fail. Each failure shows the same message once, and the
    // lists keep the three entries from start: three projects, and "------" plus two work types.
    void failedFillKeepsEntries()
    {
        TabbedForm &form = start();
        QVERIFY(m_f->services().db.run(QStringLiteral("drop table VYAPPAWG")).ok);
        QVERIFY(!tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects());
        QVERIFY(!tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes());
        const QString please = QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen");
        QCOMPARE(m_f->dialogs.messages, QStringList({please, please}));
        QCOMPARE(
            control<QListWidget>(tabPage<ProjectTab>(form, "TIPROJEKT"), "LbxProjekte")->count(),
            3);
        QCOMPARE(
            control<QListWidget>(tabPage<ProjectTab>(form, "TIPROJEKT"), "LbxArbeit")->count(), 3);
    }

    void pickPreparesThePunch()
    {
        TabbedForm &form = start();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        // The position service and the punch tab's pending punch hold different coordinates, to
        // tell apart which one the label shows and which one the project punch carries.
        m_f->services().position.setLocation({50.11092, 8.68245});
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().Lon = 8.5;
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().Lat = 50.5;
        // Stopped so that the tap restarting it can be observed.
        control<QTimer>(form, "Timer1")->stop();

        // One list without a selection: a tap changes nothing.
        control<QListWidget>(tab, "LbxArbeit")->clearSelection();
        // With no work type selected, the project tap neither prepares a punch nor enables the
        // area nor starts the timer.
        tap(control<QListWidget>(tab, "LbxProjekte"), 1);
        QVERIFY(!control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().project(), 0);
        QVERIFY(!control<QTimer>(form, "Timer1")->isActive());

        // Now both lists have a selection (project row 1, work type row 0), so the label is
        // composed: project text, work type text, then the service's position with German decimal
        // commas.
        tap(control<QListWidget>(tab, "LbxArbeit"), 0);
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(),
            QStringLiteral("P100 - Neubau Halle\n------\n Lon: 8,68245 Lat: 50,11092"));
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->fill(), BookingArea::LightGreen);
        QVERIFY(control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
        QVERIFY(control<QTimer>(form, "Timer1")->isActive());
        // The timer runs every 10000 ms once a punch is prepared.
        QCOMPARE(control<QTimer>(form, "Timer1")->interval(), 10000);
        // 100 is P100's LNR; the work type is 0 because the "------" entry's data is 0.
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().project(), 100);
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().workType(), 0);
        // The first tab's position rides along until the tap takes the current one.
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().Lon, 8.5);
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().Lat, 50.5);

        // Enter on an entry is a tap too.
        control<QListWidget>(tab, "LbxArbeit")->setCurrentRow(2);
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().workType(),
            0); // a change of the selection alone is none
        // Emitting itemActivated stands in for Enter on the entry; only this, not the preceding
        // setCurrentRow, takes over work type 2, the LNR of EL.
        Q_EMIT control<QListWidget>(tab, "LbxArbeit")
            ->itemActivated(control<QListWidget>(tab, "LbxArbeit")->item(2));
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().workType(), 2);
        QVERIFY(control<BookingArea>(tab, "BtnPRBuch")
                    ->text()
                    .startsWith(QStringLiteral("P100 - Neubau Halle\nEL - Elektro\n")));

        // The project tab never touches the sensor.
        QVERIFY(!m_f->services().position.sensorActive());
    }

    void outcome_data()
    {
        // "fake" uses the fake server's address, and "closed" uses a port that refuses
        // connections.
        QTest::addColumn<QString>("server"); // fake or closed
        QTest::addColumn<QByteArray>("savePunch"); // what SavePunch answers
        QTest::addColumn<bool>("dropTable"); // the offline insert fails
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("message");
        // -1 skips the count, since the table no longer exists in that row.
        QTest::addColumn<int>("waiting"); // punches in VYAPPBUCH afterwards
        QTest::addColumn<int>("savePunches"); // SavePunch requests, the resend included

        const QString ready
            = QStringLiteral("P100 - Neubau Halle\n------\n Lon: 8,68245 Lat: 50,11092");
        // Accepted: two SavePunch requests, the tap's and the resend of the stored punch, after
        // which VYAPPBUCH is empty. An unknown identifier deletes the new punch, so only the
        // earlier one waits and no resend happens.
        QTest::newRow("accepted: the waiting punch follows")
            << "fake" << QByteArray(R"({"result":["OK_"]})") << false << BookingArea::SpringGreen
            << "gebucht!" << false << "1 Buchung(en) gesendet" << 0 << 2;
        QTest::newRow("identifier unknown")
            << "fake" << QByteArray(R"({"result":["OK_ERR_IMSI"]})") << false << BookingArea::Tomato
            << "Kennung nicht in Personalstamm" << false
            << QString::fromUtf8("Kennung nicht im Personalstamm\nBuchung gelöscht") << 1 << 1;
        // A refused connection sends nothing and stores the punch, leaving two waiting. If storing
        // fails as well, the area stays ready and enabled so the tap can be repeated.
        QTest::newRow("refused: stored, no resend")
            << "closed" << QByteArray() << false << BookingArea::SpringGreen << "gebucht!" << false
            << "" << 2 << 0;
        QTest::newRow("neither sent nor stored: still ready")
            << "closed" << QByteArray() << true << BookingArea::LightGreen << ready << true
            << "Buchung konnte nicht gespeichert werden\nno such table: VYAPPBUCH" << -1 << 0;
    }

    void outcome()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, savePunch);
        QFETCH(bool, dropTable);
        // The raw body lets each row give SavePunch any JSON answer.
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::raw(savePunch, "application/json"));
        TabbedForm &form = start(server == QLatin1String("fake") ? QString() : closedPortAddress());
        // A punch stored earlier waits for the next accepted one.
        QVERIFY(m_f->services()
                    .db
                    .run(QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) "
                                        "values ('2024-12-09 07:00:00',0,0,0,0,0)"))
                    .ok);
        // Dropped after the earlier punch was inserted, so the offline insert of the new punch
        // fails.
        if (dropTable)
            QVERIFY(m_f->services().db.run(QStringLiteral("drop table VYAPPBUCH")).ok);
        m_f->services().position.setLocation({50.11092, 8.68245});
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        QSignalSpy accepted(tab, &ProjectTab::punchAccepted);
        // Project row 1 is P100; the work type is the "------" row selected by the fill.
        tap(control<QListWidget>(tab, "LbxProjekte"), 1);
        QVERIFY(control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
        // Clearing here leaves only the requests made by the booking and its resend to be counted.
        m_fake->clearRequests();

        // waitFor runs the booking coroutine to its end; VY_SETTLE then lets the resend that an
        // accepted punch starts finish.
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts

        QTEST(control<BookingArea>(tab, "BtnPRBuch")->fill(), "fill");
        QTEST(control<BookingArea>(tab, "BtnPRBuch")->text(), "label");
        QTEST(control<BookingArea>(tab, "BtnPRBuch")->isEnabled(), "enabled");
        QFETCH(QString, message);
        QCOMPARE(m_f->dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QFETCH(int, savePunches);
        const QStringList paths = m_fake->paths(QStringLiteral("SavePunch"));
        QCOMPARE(paths.size(), savePunches);
        // The first request is always the tapped punch: project 100, work type 0 and the service's
        // position, with a dot as decimal point in the path.
        if (savePunches > 0)
            QCOMPARE(paths.first(),
                SavePunchPath + QStringLiteral("0001_0_202412090815_9_100_0_8.68245_50.11092_"));
        // Only the accepted row sends two requests, and only that row emits punchAccepted, once.
        QCOMPARE(accepted.size(), savePunches == 2 ? 1 : 0);
        QFETCH(int, waiting);
        if (waiting >= 0)
            QCOMPARE(rowCount(m_f->services().db, QStringLiteral("VYAPPBUCH")), waiting);
        // Stored offline, the newest row by LNR is the tapped punch, holding the same 9 and 100 as
        // the path, 0 in KOSTST and the service's longitude.
        if (server == QLatin1String("closed") && !dropTable) {
            const SqlResult row = m_f->services().db.run(QStringLiteral(
                "select ART,STAT,KOSTST,LON,LAT from VYAPPBUCH order by LNR desc limit 1"));
            QCOMPARE(row.rows.size(), 1);
            QCOMPARE(row.rows[0].value(0).toInt(), 9);
            QCOMPARE(row.rows[0].value(1).toInt(), 100);
            QCOMPARE(row.rows[0].value(2).toInt(), 0);
            QCOMPARE(row.rows[0].value(3).toDouble(), 8.68245);
        }
        // Whatever the outcome, sending has ended and the timer runs again.
        QVERIFY(!tab->isSending());
        QVERIFY(control<QTimer>(form, "Timer1")->isActive());
        if (dropTable)
            QVERIFY(!form.log().lines().contains(QStringLiteral("gebucht!")));
    }

    void tapTakesThePositionOfTheTap()
    {
        // The position changes between the picks and the tap, and the path and the pending punch
        // carry the new one (9.25, 48.5), so the booking reads the position at the tap. Work type
        // row 1 sends LNR 1, MA.
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        TabbedForm &form = start();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        m_f->services().position.setLocation({50.11092, 8.68245});
        tap(control<QListWidget>(tab, "LbxProjekte"), 1);
        tap(control<QListWidget>(tab, "LbxArbeit"), 1);
        m_f->services().position.setLocation({48.5, 9.25});
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(m_fake->paths(QStringLiteral("SavePunch")),
            QStringList{SavePunchPath + QStringLiteral("0001_0_202412090815_9_100_1_9.25_48.5_")});
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().Lon, 9.25);
    }

    // BtnPRBuchClick is called directly, past the disabled area, so this proves the booking itself
    // refuses while nothing is picked.
    void areaStartsDisabledAndResets()
    {
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        TabbedForm &form = start();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        // Before any pick a tap books nothing (no project 0 that says "gebucht!").
        QVERIFY(!control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->fill(), BookingArea::LightGrey);
        QCOMPARE(
            control<BookingArea>(tab, "BtnPRBuch")->text(), QStringLiteral("Projekt buchen ..."));
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QVERIFY(m_fake->paths(QStringLiteral("SavePunch")).isEmpty());

        // Row 0 is P200, booked with the "------" work type.
        tap(control<QListWidget>(tab, "LbxProjekte"), 0);
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), QStringLiteral("gebucht!"));
        // Calling the timer's handler directly resets the area to "Projekt buchen", grey and
        // disabled, without waiting ten seconds.
        form.Timer1Timer();
        VY_SETTLE();
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), QStringLiteral("Projekt buchen"));
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->fill(), BookingArea::LightGrey);
        QVERIFY(!control<BookingArea>(tab, "BtnPRBuch")->isEnabled());

        // A refill keeps the punch and the area; the next tap composes anew.
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects();
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes();
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().project(), 200);
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), QStringLiteral("Projekt buchen"));
        QCOMPARE(control<QListWidget>(tab, "LbxProjekte")->currentRow(), 0);
        QCOMPARE(control<QListWidget>(tab, "LbxArbeit")->currentItem()->text(),
            QStringLiteral("------"));
    }

    void oneTapOnePunch()
    {
        // The 400 ms delay holds the first request open, and the shot at 200 ms runs inside that
        // wait.
        m_fake->setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")).delayed(400));
        TabbedForm &form = start();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        tap(control<QListWidget>(tab, "LbxProjekte"), 1);
        bool timerWaited = false;
        bool scanRefused = false;
        QString labelDuringWait;
        QTimer::singleShot(200, tab, [&] {
            // The timer is stopped while a punch is on its way.
            timerWaited = !control<QTimer>(form, "Timer1")->isActive();
            // A second tap, another pick and a scan during the wait are each refused: the label
            // stays P100, one request goes out, and the punch stays on project 100.
            QCoro::waitFor(tab->BtnPRBuchClick()); // a second tap
            tap(control<QListWidget>(tab, "LbxProjekte"), 2); // another pick
            scanRefused = !tab->SelectScannedProject(QStringLiteral("P300"));
            labelDuringWait = control<BookingArea>(tab, "BtnPRBuch")->text();
        });
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QVERIFY(timerWaited);
        QVERIFY(scanRefused);
        QVERIFY(labelDuringWait.startsWith(QStringLiteral("P100 - Neubau Halle")));
        QCOMPARE(m_fake->paths(QStringLiteral("SavePunch")).size(), 1);
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().project(), 100);
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), QStringLiteral("gebucht!"));
    }

    void tapWhileAnotherRequestWaitsBooksNothing()
    {
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // The delayed getAWG keeps a settings update running for 400 ms; the tap at 150 ms falls
        // inside it.
        m_fake->setDefault(
            QStringLiteral("getAWG"), Reply::envelope(QStringLiteral("OK_")).delayed(400));
        m_fake->setDefault(QStringLiteral("getKostST"), Reply::envelope(QStringLiteral("OK_")));
        TabbedForm &form = start();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        tap(control<QListWidget>(tab, "LbxProjekte"), 1);
        const QString ready = control<BookingArea>(tab, "BtnPRBuch")->text();
        QTimer::singleShot(150, tab, [&] { QCoro::waitFor(tab->BtnPRBuchClick()); });
        QCoro::waitFor(
            control<SettingsController>(form, "SettingsController")->Btn_UpdateAWGClick());
        // The refused tap is only logged as busy. It sends nothing and leaves the label and the
        // enabled area ready, so the tap after the update books the punch.
        QVERIFY(form.log().lines().contains(QStringLiteral("busy@BtnPRBuchClick")));
        QVERIFY(m_fake->paths(QStringLiteral("SavePunch")).isEmpty());
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), ready);
        QVERIFY(control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(m_fake->paths(QStringLiteral("SavePunch")).size(), 1);
    }

    // Matching ignores case and looks at both the code and the name. The first match in list order
    // wins: "P" matches all three and picks P200, and "Halle" picks P100 at row 1 before
    // Lagerhalle at row 2.
    void scannedProject_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("stat");
        QTest::newRow("lower case finds the short code") << "p100" << true << 1 << 100;
        QTest::newRow("several match: the first") << "P" << true << 0 << 200;
        QTest::newRow("part of the name") << "Halle" << true << 1 << 100;
        // Without a match, the earlier pick of P300 at row 2 stays.
        QTest::newRow("no project: nothing changes") << "xyz" << false << 2 << 300;
    }

    void scannedProject()
    {
        QFETCH(QString, code);
        TabbedForm &form = start();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        m_f->services().position.setLocation({50.11092, 8.68245});
        // A pick first: P300 with the work type EL.
        tap(control<QListWidget>(tab, "LbxArbeit"), 2);
        tap(control<QListWidget>(tab, "LbxProjekte"), 2);
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().workType(), 2);
        const QString before = control<BookingArea>(tab, "BtnPRBuch")->text();
        // Stopped so that a matching scan visibly starts it again, and a failed one visibly does
        // not.
        control<QTimer>(form, "Timer1")->stop();

        QTEST(tab->SelectScannedProject(code), "matched");
        QTEST(control<QListWidget>(tab, "LbxProjekte")->currentRow(), "row");
        QTEST(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().project(), "stat");
        QCOMPARE(tabPage<ProjectTab>(form, "TIPROJEKT")->pendingPunch().workType(),
            2); // the work type stays
        QFETCH(bool, matched);
        if (matched) {
            // A match composes the label as a tap would: project entry, kept work type, then the
            // position.
            QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(),
                control<QListWidget>(tab, "LbxProjekte")->currentItem()->text()
                    + QStringLiteral("\nEL - Elektro\n Lon: 8,68245 Lat: 50,11092"));
            QVERIFY(control<QTimer>(form, "Timer1")->isActive());
        } else {
            QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), before);
            QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
        }
        QVERIFY(control<BookingArea>(tab, "BtnPRBuch")->isEnabled());
    }

    void scannedProjectIsScrolledIntoView()
    {
        TabbedForm &form = m_f->startFor(m_fake->address());
        // 300 filler projects come first, so P999 lands at row 300, well below the visible part of
        // the list.
        for (int i = 0; i < 300; ++i)
            addRow(m_f->services().db, QStringLiteral("X%1").arg(i), QStringLiteral("Filler"),
                1000 + i, 2);
        addRow(m_f->services().db, QStringLiteral("P999"), QStringLiteral("Ganz unten"), 999, 2);
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects();
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes();
        form.show();
        control<QTabWidget>(form, "TC1")->setCurrentWidget(tabPage<ProjectTab>(form, "TIPROJEKT"));
        QListWidget *list
            = control<QListWidget>(tabPage<ProjectTab>(form, "TIPROJEKT"), "LbxProjekte");
        QVERIFY(
            tabPage<ProjectTab>(form, "TIPROJEKT")->SelectScannedProject(QStringLiteral("p999")));
        // The scan selects row 300 and scrolls it fully into the viewport.
        QCOMPARE(list->currentRow(), 300);
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(300))));
    }

    void demoServerJournalShowsTheProjectPunch()
    {
        // The projects and work types downloaded from the demo server, a project punch booked
        // there, and the journal fetched again: the punch is in it with its names.
        QTemporaryDir serverDir;
        // The demo server runs on a database in a temporary directory and listens on port 0, so
        // the system picks a free port. Its clock is fixed to the time the journal is then fetched
        // for.
        DemoServer server;
        QString error;
        QVERIFY2(server.openDatabase(serverDir.filePath(QStringLiteral("demo.s3db")), true, &error),
            qPrintable(error));
        QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        server.setClock([] { return QDateTime(QDate(2024, 12, 9), QTime(8, 15)); });
        TabbedForm &form = m_f->startFor(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // This corner button on the settings tab downloads the projects and work types from the
        // demo server.
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
        VY_SETTLE();
        ProjectTab *tab = tabPage<ProjectTab>(form, "TIPROJEKT");
        QVERIFY(tab->SelectScannedProject(QStringLiteral("P100")));
        // The work type is found by its exact text, not by its row. setCurrentRow alone does not
        // prepare the punch, so LbxProjekteItemClick is called next to compose it from both
        // selections.
        control<QListWidget>(tab, "LbxArbeit")
            ->setCurrentRow(
                control<QListWidget>(tab, "LbxArbeit")
                    ->row(control<QListWidget>(tab, "LbxArbeit")
                              ->findItems(QStringLiteral("MA - Maurerarbeiten"), Qt::MatchExactly)
                              .value(0)));
        tab->LbxProjekteItemClick();
        QCoro::waitFor(tab->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(control<BookingArea>(tab, "BtnPRBuch")->text(), QStringLiteral("gebucht!"));

        // This button picks the day's journal, and BtnGetBuchClick fetches it. Columns 2 to 4 are
        // joined so the booked punch shows up with its kind, project and work type names.
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchTag")->click();
        VY_SETTLE();
        QCoro::waitFor(tabPage<JournalTab>(form, "TIBuchungen")->BtnGetBuchClick());
        QStringList rows;
        QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        for (int r = 0; r < rowCount(grid); ++r)
            rows << cellText(grid, r, 2) + QStringLiteral(" | ") + cellText(grid, r, 3)
                    + QStringLiteral(" | ") + cellText(grid, r, 4);
        QVERIFY2(rows.contains(QStringLiteral("Projekt | P100 Neubau Halle | MA Maurerarbeiten")),
            qPrintable(rows.join(QLatin1Char('\n'))));
    }

    void masterDataLookupUsesTheIndex()
    {
        CoreFixture core(QStringLiteral("index"));
        // SQLite's EXPLAIN QUERY PLAN returns the plan's detail text in column 3; it must name the
        // VYAPPAWG_TYP_LNR index for this lookup by TYP and LNR.
        const SqlResult plan
            = core.db.run(QStringLiteral("EXPLAIN QUERY PLAN select TEXT,KURZ,LNR from "
                                         "VYAPPAWG where TYP=? and LNR=? limit 1"),
                {1, 12});
        QVERIFY(plan.ok);
        QVERIFY(!plan.rows.isEmpty());
        QVERIFY2(plan.rows.first().value(3).toString().contains(QStringLiteral("VYAPPAWG_TYP_LNR")),
            qPrintable(plan.rows.first().value(3).toString()));
    }
};

QTEST_MAIN(TestProject)
#include "tst_project.moc"
