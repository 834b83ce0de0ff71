// The offline queue: stored punches sent oldest first, each deleted once the server has it,
// the run stopped at the first that cannot go.
#include "booking/offlinequeue.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/corefixture.h"
#include "support/fakeserver.h"
#include "support/offlinerows.h"
#include "support/warnings.h"

#include <QCoroTask>
#include <QSqlRecord>
#include <QTest>

using Reply = FakeServer::Reply;

namespace {

// Each accepted punch shows its own message with the running total, so a run of three that all go
// through shows Sent1, Sent2 and Sent3 in turn, and a run stopped after the first shows only Sent1
// before its stop message.
const QString Sent1 = QStringLiteral("1 Buchung(en) gesendet");
const QString Sent2 = QStringLiteral("2 Buchung(en) gesendet");
const QString Sent3 = QStringLiteral("3 Buchung(en) gesendet");
// The one message for a server that cannot be reached and for an answer that is empty or lacks
// OK_, as runStops_data and noServerKeepsEveryRow expect.
const QString NoConnection = QStringLiteral("Keine Verbindung ..");
// Every SavePunch path the fake receives starts with this; the punch's fields follow, each closed
// by an underscore.
const QString Prefix = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/");

using OfflineRows::store;
using OfflineRows::waiting;

// The queue on a fake server with three stored punches.
struct Queue : PunchCore {
    // An empty server argument leaves settings.server as PunchCore set it; only a non-empty one
    // replaces it before any run is made.
    explicit Queue(const QString &server = {}) : PunchCore(QStringLiteral("offlinesend"))
    {
        if (!server.isEmpty())
            settings.server = server;
        // The rows are stored after the server is chosen; the paths below show them as the 07:58,
        // 08:15 and 12:01 punches of 2024-12-09.
        OfflineRows::storeThree(db);
    }
};

} // namespace

class TestOfflineSend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A warning that a test has not declared in advance fails that test.
    void init() { failOnUnexpectedWarnings(); }

    void emptyTableSendsNothing()
    {
        // A bare PunchCore stores no punches, so the run finds nothing: zero sent, no request to
        // the fake and no message, not even NoConnection.
        PunchCore c(QStringLiteral("offlinesend"));
        const auto summary = QCoro::waitFor(c.offline.SendOfflinePunches());
        QCOMPARE(summary.sent, 0);
        QVERIFY(c.fake.requests().isEmpty());
        QVERIFY(c.dialogs.messages.isEmpty());
    }

    void allSentOldestFirst()
    {
        Queue q;
        // A default reply answers every SavePunch, however many the run makes.
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(q.offline.SendOfflinePunches()).sent, 3);
        QCOMPARE(q.dialogs.messages, (QStringList{Sent1, Sent2, Sent3}));
        QVERIFY(waiting(q.db).isEmpty());
        // The order follows the stored times, and the last two fields of each path are the
        // coordinates: only the 07:58 row carries 8.68245_50.11092, the others send 0_0.
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")),
            (QStringList{Prefix + "0001_0_202412090758_0_0_0_8.68245_50.11092_",
                Prefix + "0001_0_202412090815_1_0_4711_0_0_",
                Prefix + "0001_0_202412091201_5_3_0_0_0_"}));
    }

    void runStops_data()
    {
        // Columns: the reply to the second punch, the messages shown, the rows left and the
        // SavePunch requests made; in every row the run stops after two requests, so the third
        // punch is never tried.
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
        // Queued replies answer the first two requests in order; the default set after them would
        // accept a third, so a run that went past the stop would leave one row, not two.
        q.fake.enqueue(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // An empty data value picks Reply::empty() rather than an envelope around empty text.
        q.fake.enqueue(QStringLiteral("SavePunch"),
            second.isEmpty() ? Reply::empty() : Reply::envelope(second));
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        const auto summary = QCoro::waitFor(q.offline.SendOfflinePunches());
        QVERIFY(summary.stopped);
        QTEST(q.dialogs.messages, "messages");
        QTEST(int(waiting(q.db).size()), "left");
        QTEST(int(q.fake.paths(QStringLiteral("SavePunch")).size()), "requests");
        // The oldest row left is the refused 08:15 punch: the accepted 07:58 one is gone and the
        // refused one kept.
        QCOMPARE(waiting(q.db).first(), QStringLiteral("2024-12-09 08:15:42 1 0 4711"));
    }

    void noServerKeepsEveryRow()
    {
        // The fake is never addressed, so each row stays and a single NoConnection is shown for
        // the whole run.
        Queue q(closedPortAddress());
        QCOMPARE(QCoro::waitFor(q.offline.SendOfflinePunches()).sent, 0);
        QCOMPARE(q.dialogs.messages, QStringList{NoConnection});
        QCOMPARE(waiting(q.db).size(), 3);
    }

    void failedDeleteStopsAndKeepsTheRow()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // The trigger aborts every delete on VYAPPBUCH with the text 'no delete', so the server
        // accepts the first punch but its row cannot be removed.
        QVERIFY(q.db.run(QStringLiteral("create trigger nodelete before delete on VYAPPBUCH"
                                        " begin select raise(abort, 'no delete'); end")));
        // sent counts only punches whose row was also deleted; the run stops after that one
        // request and leaves all three rows.
        QCOMPARE(QCoro::waitFor(q.offline.SendOfflinePunches()).sent, 0);
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).size(), 1);
        QCOMPARE(waiting(q.db).size(), 3);
        QCOMPARE(q.dialogs.messages.size(), 1);
        QVERIFY(q.dialogs.messages.first().startsWith(
            QStringLiteral("Buchung konnte nicht gelöscht werden\n")));
        QVERIFY(q.dialogs.messages.first().contains(QStringLiteral("no delete")));
    }

    void triggerDuringACountMessageSendsNothingTwice()
    {
        Queue q;
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // onMessage runs while each count message is open; the nested run finds the outer one
        // still busy, sends nothing and logs busy@SendOfflinePunches, once for each of the three
        // messages.
        int nested = 0;
        q.dialogs.onMessage = [&](const QString &) {
            // A punch sent while the box is open starts a run of its own.
            nested += QCoro::waitFor(q.offline.SendOfflinePunches()).sent;
        };
        QCOMPARE(QCoro::waitFor(q.offline.SendOfflinePunches()).sent, 3);
        QCOMPARE(nested, 0);
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).size(), 3);
        QCOMPARE(q.log.lines().count(QStringLiteral("busy@SendOfflinePunches")), 3);
    }

    void unreadableTimeIsKeptAndPassedOver()
    {
        Queue q;
        // Only the ART=1 row (08:15) is kept, then an unreadable time and a later valid one are
        // added.
        QVERIFY(q.db.run(QStringLiteral("delete from VYAPPBUCH where ART<>1")));
        store(q.db, QStringLiteral("garbage"), 0, 0, 0);
        store(q.db, QStringLiteral("2024-12-10 07:00:00"), 0, 0, 0);
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // Two go out: the unreadable row does not stop the run as a refused punch does, it is
        // passed over, stays in the table and is logged once.
        QCOMPARE(QCoro::waitFor(q.offline.SendOfflinePunches()).sent, 2);
        QCOMPARE(waiting(q.db), QStringList{QStringLiteral("garbage 0 0 0")});
        QVERIFY(q.log.lines().contains(QStringLiteral("skip@SendOfflinePunches 4 garbage")));
    }

    void correctionStoredLastIsSentLastListedFirst()
    {
        Queue q;
        // Stored last, with an earlier time than the three and -1 in both coordinate fields.
        store(q.db, QStringLiteral("2024-12-06 00:00:00"), 5, 3, 0, -1, -1);
        q.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QString error;
        // byTime lists by time and reports failure through error; the row stored last comes first
        // here.
        const auto listed = q.queue.byTime(&error);
        QVERIFY(listed);
        QCOMPARE(listed->first().row.zeit, QStringLiteral("2024-12-06 00:00:00"));
        // The run sends it fourth, after the three stored before it, as the last path shows.
        QCOMPARE(QCoro::waitFor(q.offline.SendOfflinePunches()).sent, 4);
        QCOMPARE(q.fake.paths(QStringLiteral("SavePunch")).last(),
            Prefix + "0001_0_202412060000_5_3_0_-1_-1_");
    }
};

// Runs every private slot of TestOfflineSend as a test, with init before each.
QTEST_MAIN(TestOfflineSend)
#include "tst_offlinesend.moc"
