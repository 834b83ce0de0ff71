// The punches that wait, as the window shows them: what starts a run of the offline queue,
// the count in the top bar, the list under "BU". How a run sends them: tst_offlinesend.
#include "app/services.h"
#include "booking/offlinequeue.h"
#include "booking/punchtab.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/offlinerows.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"

#include <QCoroTask>
#include <QLineEdit>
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

using OfflineRows::store;
using OfflineRows::waiting;

// A window on a fake server with three stored punches; the start-up's own run is over.
struct Queue {
    FakeServer fake;
    FormFixture f;
    TabbedForm *form = nullptr;

    explicit Queue(const QString &server = {})
    {
        form = &f.startFor(server.isEmpty() ? fake.address() : server);
        Database &db = f.services().db;
        OfflineRows::storeThree(db);
        f.dialogs.messages.clear();
        fake.clearRequests();
    }
    OfflineQueue &queue() { return f.services().offline; }
    Database &db() { return f.services().db; }
    // The server typed into the settings tab counts for the next request.
    void typeServer(const QString &address)
    {
        control<QLineEdit>(tabPage<SettingsTab>(*form, "TISettings"), "EdtServer")
            ->setText(address);
    }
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
        QVERIFY(waiting(q.f.services().db).isEmpty());
        auto *label = again.findChild<QPushButton *>(QStringLiteral("LblOffline"));
        QVERIFY(label && label->isHidden());
    }

    void networkBackRunsQuietly()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        NetworkWatch &net = q.f.services().network;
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
        Q_EMIT q.f.services().queue.changed(); // as a store does: the count is read again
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
        q.typeServer(q.fake.address());
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(q.queue().SendOfflinePunches()).sent, 4);
        QVERIFY(label->isHidden());
    }

    void waitingCountUnknownWhileUnreadable()
    {
        Queue q(closedPortAddress());
        Q_EMIT q.f.services().queue.changed();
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
        q.typeServer(q.fake.address());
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
        QVERIFY(f.services().db.run(QStringLiteral("drop table VYAPPBUCH")));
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
