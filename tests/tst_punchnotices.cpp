// The sender and the offline queue without a window: each step of a punch is reported as it
// happens, in order, and a quiet run says so with every notice; the wording is not theirs.
#include "base/livesettings.h"
#include "base/log.h"
#include "booking/offlinequeue.h"
#include "booking/punchnotices.h"
#include "booking/punchsender.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "store/schema.h"
#include "support/corefixture.h"
#include "support/warnings.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using Reply = FakeServer::Reply;
using Kind = PunchNotice::Kind;

namespace {

// Turns each notice into a line: the kind's name, the count for RunSent, and " (quiet)" when the
// notice came quietly. The tests then compare the whole sequence.
struct Recorder final : PunchNotices {
    QStringList seen;
    QCoro::Task<> notice(PunchNotice n, bool quiet) override
    {
        // The kind's integer value indexes this array, so the names must follow the order of
        // PunchNotice::Kind.
        static const char *const names[]
            = {"Sending", "InvalidTime", "Offline", "Rejected", "Sent", "Stored", "StoreFailed",
                "RunRejected", "RunNoConnection", "RunDeleteFailed", "RunSent"};
        QString line = QLatin1String(names[int(n.kind)]);
        // Only RunSent carries a count, for example "RunSent 2" after the second punch of a run.
        if (n.kind == Kind::RunSent)
            line += QLatin1Char(' ') + QString::number(n.count);
        if (quiet)
            line += QStringLiteral(" (quiet)");
        seen << line;
        co_return;
    }
};

// The services a punch needs, and no window.
struct Core : CoreFixture {
    // The sender needs the queue and the notices, and the offline queue needs the sender, so the
    // declaration order must stay as it is.
    PunchQueue queue{db};
    Recorder notices;
    PunchSender sender{link, queue, notices, log};
    OfflineQueue offline{queue, sender, notices, log};

    Core() : CoreFixture(QStringLiteral("notices")) { }

    // A punch with a valid time of 08:minute on 9 December 2024. Every other field keeps its
    // default.
    static Buchrec punch(int minute)
    {
        Buchrec b;
        b.Zeit = DayTime::fromDateTime(QDateTime(QDate(2024, 12, 9), QTime(8, minute)));
        return b;
    }
};

} // namespace

class TestPunchNotices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void sendPunch_data()
    {
        // The answer column chooses how the fake server or the link behaves for this row.
        QTest::addColumn<QString>("answer"); // "ok", "imsi", "refusal", "offline", "invalid"
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("taken") << "ok" << int(PunchSender::Sent) << QStringList{"Sending", "Sent"};
        QTest::newRow("identifier unknown")
            << "imsi" << int(PunchSender::Rejected) << QStringList{"Sending", "Rejected"};
        QTest::newRow("an error page: stored")
            << "refusal" << int(PunchSender::Stored) << QStringList{"Sending", "Stored"};
        QTest::newRow("no network: said, then stored")
            << "offline" << int(PunchSender::Stored) << QStringList{"Sending", "Offline", "Stored"};
        QTest::newRow("no time: nothing sent")
            << "invalid" << int(PunchSender::NotSent) << QStringList{"Sending", "InvalidTime"};
    }

    void sendPunch()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        QFETCH(QStringList, seen);
        Core c;
        // "imsi" gets an "OK_ERR_IMSI" envelope and "refusal" a 500 page with HTML. Every other
        // answer, "offline" and "invalid" included, gets "OK_".
        c.fake.setDefault(QStringLiteral("SavePunch"),
            answer == QLatin1String("imsi") ? Reply::envelope(QStringLiteral("OK_ERR_IMSI"))
                : answer == QLatin1String("refusal")
                ? Reply::httpStatus(500, "<html>OK_ expected</html>")
                : Reply::envelope(QStringLiteral("OK_")));
        // Going offline is forced on the link itself, so no request reaches the server.
        if (answer == QLatin1String("offline"))
            c.link.setOnlineOverride(false);
        // A default Buchrec has no valid time, which the sender reports as InvalidTime and sends
        // nothing.
        const Buchrec punch = answer == QLatin1String("invalid") ? Buchrec{} : Core::punch(15);
        QCOMPARE(int(QCoro::waitFor(c.sender.SendPunch(punch, true))), result);
        QCOMPARE(c.notices.seen, seen);
        // Only a Stored result leaves a row in the queue. Sent, Rejected and NotSent leave it
        // empty.
        QCOMPARE(c.queue.count().value_or(-1), result == PunchSender::Stored ? 1 : 0);
    }

    void runReportsEachPunchAsItGoes_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("asked for") << false;
        QTest::newRow("network back") << true;
    }

    void runReportsEachPunchAsItGoes()
    {
        QFETCH(bool, quiet);
        Core c;
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // Rows are put straight into the queue, earliest first.
        QVERIFY(c.queue.insert({QStringLiteral("2024-12-09 07:58:00"), 0, 0, 0, 0, 0}).ok);
        QVERIFY(c.queue.insert({QStringLiteral("2024-12-09 08:15:00"), 0, 0, 0, 0, 0}).ok);
        // Both runs must give the same notices. The quiet one only marks each notice quiet.
        const OfflineQueue::Summary s = quiet ? QCoro::waitFor(c.offline.sendQuietly())
                                              : QCoro::waitFor(c.offline.SendOfflinePunches());
        QCOMPARE(s.sent, 2);
        const QString q = quiet ? QStringLiteral(" (quiet)") : QString();
        // The count of the first punch comes before the second is sent.
        QCOMPARE(c.notices.seen,
            (QStringList{"Sending" + q, "Sent" + q, "RunSent 1" + q, "Sending" + q, "Sent" + q,
                "RunSent 2" + q}));
        QCOMPARE(c.queue.count().value_or(-1), 0);
    }

    void runStopsAtTheFirstThatCannotGo()
    {
        Core c;
        // With the server address on a closed port, no connection can be made.
        c.settings.server = closedPortAddress();
        QVERIFY(c.queue.insert({QStringLiteral("2024-12-09 07:58:00"), 0, 0, 0, 0, 0}).ok);
        QVERIFY(c.queue.insert({QStringLiteral("2024-12-09 08:15:00"), 0, 0, 0, 0, 0}).ok);
        QVERIFY(QCoro::waitFor(c.offline.SendOfflinePunches()).stopped);
        // A single "Sending" shows that the second punch was never tried once the first could not
        // go, and both rows remain.
        QCOMPARE(c.notices.seen, (QStringList{"Sending", "RunNoConnection"}));
        QCOMPARE(c.queue.count().value_or(-1), 2);
    }

    void rejectedIdentifierStopsTheRunAndKeepsTheRow()
    {
        Core c;
        c.fake.setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_ERR_IMSI")));
        QVERIFY(c.queue.insert({QStringLiteral("2024-12-09 07:58:00"), 0, 0, 0, 0, 0}).ok);
        QVERIFY(QCoro::waitFor(c.offline.SendOfflinePunches()).stopped);
        // The sender words no rejection of a stored punch; the queue reports the stop.
        QCOMPARE(c.notices.seen, (QStringList{"Sending", "RunRejected"}));
        // The rejected punch stays in the queue.
        QCOMPARE(c.queue.count().value_or(-1), 1);
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(TestPunchNotices)
#include "tst_punchnotices.moc"
