// The offline queue: stored punches sent oldest first, each deleted once the server has it,
// the run stopped at the first that cannot go; what starts a run; the count in the top bar.
#include "app/services.h"
#include "booking/offlinequeue.h"
#include "booking/punchtab.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"

#include <QCoroTask>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using Reply = FakeServer::Reply;

namespace {

const QString Sent1 = QStringLiteral("1 Buchung(en) gesendet");
const QString Sent2 = QStringLiteral("2 Buchung(en) gesendet");
const QString Sent3 = QStringLiteral("3 Buchung(en) gesendet");
const QString NoConnection = QStringLiteral("Keine Verbindung ..");
const QString Prefix = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/");

void store(Database &db, const QString &zeit, int art, int stat, int kostSt, double lon = 0,
    double lat = 0)
{
    QVERIFY(db.run(
        QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) values (?,?,?,?,?,?)"),
        {zeit, art, stat, kostSt, lon, lat}));
}

// The waiting punches as "ZEIT ART STAT KOSTST", in the order of storing.
QStringList waiting(Database &db)
{
    QStringList out;
    for (const QSqlRecord &r :
        db.run(QStringLiteral("select ZEIT,ART,STAT,KOSTST from VYAPPBUCH order by LNR")).rows)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                       r.value(3).toString());
    return out;
}

// A window on a fake server with three stored punches; the start-up's own run is over.
struct Queue {
    FakeServer fake;
    FormFixture f;
    TabbedForm *form = nullptr;

    explicit Queue(const QString &server = {})
    {
        form = &f.startFor(server.isEmpty() ? fake.address() : server);
        Database &db = form->services().db;
        store(db, QStringLiteral("2024-12-09 07:58:00"), 0, 0, 0, 8.68245, 50.11092);
        store(db, QStringLiteral("2024-12-09 08:15:42"), 1, 0, 4711);
        store(db, QStringLiteral("2024-12-09 12:01:00"), 5, 3, 0);
        f.dialogs.messages.clear();
        fake.clearRequests();
    }
    OfflineQueue &queue() { return form->services().offline; }
    Database &db() { return form->services().db; }
};

} // namespace

class TestOfflineQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void startUpSendsStoredPunches()
    {
        Queue q(closedPortAddress()); // three punches stored while the server was away
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        q.f.dialogs.messages.clear();
        TabbedForm &again = q.f.startFor(q.fake.address()); // the next start, server back
        VY_SETTLE(); // the run the start-up began
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).size(), 3);
        QCOMPARE(q.f.dialogs.messages, (QStringList{Sent1, Sent2, Sent3}));
        QVERIFY(waiting(again.services().db).isEmpty());
        auto *label = again.findChild<QPushButton *>(QStringLiteral("LblOffline"));
        QVERIFY(label && label->isHidden());
    }

    void emptyTableSendsNothing()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        f.dialogs.messages.clear();
        const auto summary = QCoro::waitFor(form.services().offline.SendOfflinePunches());
        QCOMPARE(summary.sent, 0);
        QVERIFY(fake.requests().isEmpty());
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void allSentOldestFirst()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 3);
        QCOMPARE(q.f.dialogs.messages, (QStringList{Sent1, Sent2, Sent3}));
        QVERIFY(waiting(q.db()).isEmpty());
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")),
            (QStringList{Prefix + "0001_0_202412090758_0_0_0_8.68245_50.11092_",
                Prefix + "0001_0_202412090815_1_0_4711_0_0_",
                Prefix + "0001_0_202412091201_5_3_0_0_0_"}));
    }

    void runStops_data()
    {
        QTest::addColumn<QString>("second"); // the server's answer to the second punch
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("requests");

        QTest::newRow("answer without OK_")
            << "ERR something" << QStringList{Sent1, NoConnection} << 2 << 2;
        QTest::newRow("empty answer") << "" << QStringList{Sent1, NoConnection} << 2 << 2;
        // The identifier of the settings is rejected, not the punch's: it stays for later.
        QTest::newRow("identifier rejected")
            << "OK_ERR_IMSI" << QStringList{Sent1, QStringLiteral("Kennung nicht im Personalstamm")}
            << 2 << 2;
    }

    void runStops()
    {
        QFETCH(QString, second);
        Queue q;
        q.fake.enqueue(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        q.fake.enqueue(QStringLiteral("SavePunch"),
            second.isEmpty() ? Reply::empty() : Reply::envelope(second));
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        const auto summary = QCoro::waitFor(q.queue().SendOfflinePunches());
        QVERIFY(summary.stopped);
        QTEST(q.f.dialogs.messages, "messages");
        QTEST(int(waiting(q.db()).size()), "left");
        QTEST(int(q.fake.paths(QStringLiteral("SavePunch")).size()), "requests");
        QCOMPARE(waiting(q.db()).first(), QStringLiteral("2024-12-09 08:15:42 1 0 4711"));
    }

    void noServerKeepsEveryRow()
    {
        Queue q(closedPortAddress());
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 0);
        QCOMPARE(q.f.dialogs.messages, QStringList{NoConnection});
        QCOMPARE(waiting(q.db()).size(), 3);
    }

    void failedDeleteStopsAndKeepsTheRow()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QVERIFY(q.db().run(QStringLiteral("create trigger nodelete before delete on VYAPPBUCH"
                                          " begin select raise(abort, 'no delete'); end")));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 0);
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).size(), 1);
        QCOMPARE(waiting(q.db()).size(), 3);
        QCOMPARE(q.f.dialogs.messages.size(), 1);
        QVERIFY(q.f.dialogs.messages.first().startsWith(
            QStringLiteral("Buchung konnte nicht gelöscht werden\n")));
        QVERIFY(q.f.dialogs.messages.first().contains(QStringLiteral("no delete")));
    }

    void triggerDuringACountMessageSendsNothingTwice()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        int nested = 0;
        q.f.dialogs.onMessage = [&](const QString &) {
            // A punch sent while the box is open starts a run of its own.
            nested += QCoro::waitFor(q.queue().SendOfflinePunches()).sent;
        };
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 3);
        QCOMPARE(nested, 0);
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).size(), 3);
        QCOMPARE(q.form->log().lines().count(QStringLiteral("busy@SendOfflinePunches")), 3);
    }

    void unreadableTimeIsKeptAndPassedOver()
    {
        Queue q;
        QVERIFY(q.db().run(QStringLiteral("delete from VYAPPBUCH where ART<>1")));
        store(q.db(), QStringLiteral("garbage"), 0, 0, 0);
        store(q.db(), QStringLiteral("2024-12-10 07:00:00"), 0, 0, 0);
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 2);
        QCOMPARE(waiting(q.db()), QStringList{QStringLiteral("garbage 0 0 0")});
        QVERIFY(
            q.form->log().lines().contains(QStringLiteral("skip@SendOfflinePunches 4 garbage")));
    }

    void correctionStoredLastIsSentLastListedFirst()
    {
        Queue q;
        store(q.db(), QStringLiteral("2024-12-06 00:00:00"), 5, 3, 0, -1, -1);
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QString error;
        const auto listed = q.form->services().queue.byTime(&error);
        QVERIFY(listed);
        QCOMPARE(listed->first().row.zeit, QStringLiteral("2024-12-06 00:00:00"));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 4);
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).last(),
            Prefix + "0001_0_202412060000_5_3_0_-1_-1_");
    }

    void networkBackRunsQuietly()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        NetworkWatch &net = q.form->services().network;
        net.reportReachability(Reachability::Online);
        QVERIFY(q.fake.requests().isEmpty()); // it never was down
        net.reportReachability(Reachability::Disconnected);
        net.reportReachability(Reachability::Online);
        VY_SETTLE();
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).size(), 3);
        QVERIFY(waiting(q.db()).isEmpty());
        QVERIFY(q.f.dialogs.messages.isEmpty());
        QVERIFY(q.form->log().lines().contains(Sent3));
    }

    void waitingCountInTheTopBar()
    {
        Queue q(closedPortAddress());
        Q_EMIT q.form->services().queue.changed(); // as a store does: the count is read again
        QPushButton *label = q.form->findChild<QPushButton *>(QStringLiteral("LblOffline"));
        QVERIFY(label);
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Offline: 3"));
        // A punch stored by the first tab counts at once.
        tabPage<PunchTab>(*q.form, "TIVY")->BtnKOGEClick();
        QCoro::waitFor(tabPage<PunchTab>(*q.form, "TIVY")->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QCOMPARE(label->text(), QStringLiteral("Offline: 4"));
        // Sent ones go.
        q.form->services().settings.server = q.fake.address();
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 4);
        QVERIFY(label->isHidden());
    }

    void waitingCountUnknownWhileUnreadable()
    {
        Queue q(closedPortAddress());
        Q_EMIT q.form->services().queue.changed();
        QPushButton *label = q.form->findChild<QPushButton *>(QStringLiteral("LblOffline"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Offline: 3"));
        // Another program takes the table away for a while (a lock that keeps readers out
        // does the same to the count): the count cannot be read.
        const auto other = [&](const QString &sql) {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(q.f.dbPath());
            const bool ok = db.open() && QSqlQuery(db).exec(sql);
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
            return ok;
        };
        QVERIFY(other(QStringLiteral("alter table VYAPPBUCH rename to VYAPPBUCH_AWAY")));
        // A tap on the label reads the count again: unknown, so "?" and visible.
        label->click();
        VY_SETTLE();
        QCOMPARE(label->text(), QStringLiteral("Offline: ?"));
        QVERIFY(!label->isHidden());
        QVERIFY2(!q.form->log().lines().filter(QStringLiteral("error@count ")).isEmpty(),
            qPrintable(q.form->log().lines().join(QLatin1Char('\n'))));
        // A run that cannot read the table is no run: it says so and still reads the count.
        QVERIFY(QCoro::waitFor(q.queue().SendOfflinePunches()).stopped);
        QCOMPARE(label->text(), QStringLiteral("Offline: ?"));
        QVERIFY(other(QStringLiteral("alter table VYAPPBUCH_AWAY rename to VYAPPBUCH")));
        // The next run reads it again, however it ended: the three still wait.
        QVERIFY(QCoro::waitFor(q.queue().SendOfflinePunches()).stopped);
        QCOMPARE(label->text(), QStringLiteral("Offline: 3"));
        QVERIFY(!label->isHidden());
        // And a run that sends them all leaves none.
        q.form->services().settings.server = q.fake.address();
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 3);
        QVERIFY(label->isHidden());
    }

    void listOfWaitingPunches()
    {
        Queue q(closedPortAddress());
        store(q.db(), QStringLiteral("2024-12-06 00:00:00"), 5, 3, 0, -1, -1); // a correction
        QTableView *grid = gridOf(tabPage<JournalTab>(*q.form, "TIBuchungen"));
        tabPage<JournalTab>(*q.form, "TIBuchungen")->ShowOfflinePunches();
        // Listed by time, the correction stored last first; "hh:nn." without seconds.
        QCOMPARE(gridRows(grid),
            (QStringList{"Offline | . | . | . | .", "06.12. | 00:00. | 5 | 3 | 0",
                "09.12. | 07:58. | 0 | 0 | 0", "09.12. | 08:15. | 1 | 0 | 4711",
                "09.12. | 12:01. | 5 | 3 | 0"}));
        QCOMPARE(grid->columnWidth(0), 85);
        QCOMPARE(grid->columnWidth(1), 50);
        QCOMPARE(headerAlignment(grid, 0) & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
        QCOMPARE(headerAlignment(grid, 1) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));

        // A period mode takes the grid back for the journal.
        tabPage<JournalTab>(*q.form, "TIBuchungen")->BtnBuchTagClick(1);
        QVERIFY(cellText(grid, 0, 0) != QStringLiteral("Offline"));
    }

    void listWhenNothingWaits()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        // A tap on the "BU" tab header lists what waits.
        control<QTabWidget>(form, "TC1")
            ->tabBar()
            ->tabBarClicked(control<QTabWidget>(form, "TC1")
                                ->indexOf(tabPage<JournalTab>(form, "TIBuchungen")));
        QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        QCOMPARE(rowCount(grid), 1);
        QCOMPARE(cellText(grid, 0, 0), QStringLiteral("Alle Buchungen gesendet"));
        for (int col = 1; col < columnCount(grid); ++col)
            QCOMPARE(cellText(grid, 0, col), QStringLiteral("."));
    }

    void listFailureIsLogged()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        QVERIFY(form.services().db.run(QStringLiteral("drop table VYAPPBUCH")));
        tabPage<JournalTab>(form, "TIBuchungen")->ShowOfflinePunches();
        const QStringList lines = form.log().lines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("error@ShowOfflinePunches "));
        }));
    }

    void triggers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("runs");
        QTest::newRow("first-tab punch sent") << "punch sent" << true;
        QTest::newRow("first-tab punch stored") << "punch stored" << false;
        QTest::newRow("settings button, server time") << "server time" << true;
        QTest::newRow("settings button, device clock") << "device clock" << false;
    }

    void triggers()
    {
        QFETCH(QString, how);
        Queue q;
        const Reply ok = Reply::envelope(QStringLiteral("OK_"));
        const Reply refused = Reply::envelope(QStringLiteral("nope"));
        q.fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        if (how == QLatin1String("punch sent")) {
            q.fake.setDefault(QStringLiteral("SavePunch"), ok);
            tabPage<PunchTab>(*q.form, "TIVY")->BtnKOGEClick();
            QCoro::waitFor(tabPage<PunchTab>(*q.form, "TIVY")->BtnBuchenOKClick());
        } else if (how == QLatin1String("punch stored")) {
            q.fake.setDefault(QStringLiteral("SavePunch"), refused);
            tabPage<PunchTab>(*q.form, "TIVY")->BtnKOGEClick();
            QCoro::waitFor(tabPage<PunchTab>(*q.form, "TIVY")->BtnBuchenOKClick());
            q.fake.setDefault(QStringLiteral("SavePunch"), ok);
        } else {
            q.fake.setDefault(QStringLiteral("SavePunch"), ok);
            if (how == QLatin1String("device clock"))
                q.fake.setDefault(
                    QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_garbage")));
            control<CornerButton>(tabPage<SettingsTab>(*q.form, "TISettings"), "cbSendBuch")
                ->click();
        }
        VY_SETTLE();
        QFETCH(bool, runs);
        QCOMPARE(q.f.dialogs.messages.contains(Sent1), runs);
        QCOMPARE(waiting(q.db()).isEmpty(), runs);
    }
};

QTEST_MAIN(TestOfflineQueue)
#include "tst_offlinequeue.moc"
