// One report refresh without a window: a fresh answer replaces the cache, every kind of
// failure keeps it, the redraw follows the report's choice, and a report without a cache
// gets its rows and stores nothing.
#include "base/livesettings.h"
#include "base/log.h"
#include "server/reportrefresh.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/reportcache.h"
#include "store/schema.h"
#include "support/corefixture.h"
#include "support/warnings.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Reply = FakeServer::Reply;
using Kind = ReportOutcome::Kind;
using Outcome = CallOutcome;

namespace {

// The vacation accounts' shape: "name;value;" records.
QList<ReportCache::Row> parseVacation(const QString &payload, ReplyCut *cut)
{
    // Reads "name;value;" pairs until the budget of three records is spent or no ';' is left. Each
    // pair calls keep, so the budget counts records, not fields.
    QList<ReportCache::Row> rows;
    FieldCursor reply(payload);
    RecordBudget budget(3);
    while (!budget.spent() && reply.hasField(u";")) {
        const QString text = reply.take(u";");
        // The second take reads the value, giving the two cells of a ReportCache::Row in the order
        // text, value.
        rows.append({text, reply.take(u";")});
        budget.keep();
    }
    *cut = budget.cut(reply.rest().count(u';') / 2);
    return rows;
}

// Each test builds its own fixture. The constructor stores an earlier copy in the vacation table,
// so every test can check whether that copy was kept. qFatal stops the run if the seeding fails,
// since every comparison with OldCopy would then mean nothing.
struct Services : CoreFixture {
    Services() : CoreFixture(QStringLiteral("refresh"))
    {
        // The copy of an earlier refresh.
        if (!ReportCache(db).replace(ReportCache::Table::Vacation,
                {QStringLiteral("Stand: alt"), QStringLiteral(".")},
                {{QStringLiteral("Resturlaub"), QStringLiteral("3")}}))
            qFatal("no earlier copy");
    }

    // Bundles the link, the log and the database for one refresh.
    ReportServices services() { return {link, log, &db}; }

    // cache decides whether the Vacation table is set; without it the parsed rows come back in the
    // result and nothing is stored. The stamp function gives the "Stand: neu" row that a fresh
    // answer writes first, and toCache and fromCache pass rows through unchanged.
    ReportRequest<ReportCache::Row> request(bool cache, bool redrawAfterFailure) const
    {
        ReportRequest<ReportCache::Row> r;
        r.function = QStringLiteral("getUrlaub");
        r.arguments = QStringLiteral("/0001");
        r.handler = QStringLiteral("BtbGetUrlaubClick");
        r.parse = parseVacation;
        if (cache)
            r.cache = ReportCache::Table::Vacation;
        r.toCache = [](const ReportCache::Row &row) { return row; };
        r.fromCache = r.toCache;
        r.stamp = [] {
            return ReportCache::Row{QStringLiteral("Stand: neu"), QStringLiteral(".")};
        };
        r.redrawAfterFailure = redrawAfterFailure;
        return r;
    }

    // Reads the Vacation table back with its cells joined by '|', the form OldCopy uses.
    QStringList cache()
    {
        QStringList out;
        for (const ReportCache::Row &row :
            ReportCache(db).allRows(ReportCache::Table::Vacation).rows)
            out << row.join(QLatin1Char('|'));
        return out;
    }
};

// The two rows the fixture's constructor stores.
const QStringList OldCopy{QStringLiteral("Stand: alt|."), QStringLiteral("Resturlaub|3")};

} // namespace

class TestReportRefresh : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void freshAnswerReplacesTheCache()
    {
        Services s;
        s.fake.setDefault(QStringLiteral("getUrlaub"),
            Reply::envelope(QStringLiteral("OK_Resturlaub;12;Sonderurlaub;2;")));
        // QCoro::waitFor runs an event loop until the refresh coroutine finishes.
        const ReportResult<ReportCache::Row> out
            = QCoro::waitFor(RefreshReport(s.services(), s.request(true, false)));
        QCOMPARE(int(out.kind), int(Kind::Fresh));
        QVERIFY(out.redraw);
        QVERIFY(out.records.isEmpty()); // they went into the cache
        // The stamp comes first, then the parsed records in the order received; nothing of the
        // earlier copy remains.
        QCOMPARE(s.cache(), (QStringList{"Stand: neu|.", "Resturlaub|12", "Sonderurlaub|2"}));
        // One request only, its path ending with the function name and the request's arguments.
        QCOMPARE(
            s.fake.paths(), QStringList{QStringLiteral("/datasnap/rest/VYKURest/getUrlaub/0001")});
    }

    void everyFailureKeepsTheCache_data()
    {
        QTest::addColumn<QString>("server"); // "fake", "closed", "" (none)
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("outcome");
        // A raw HTML body that contains "OK_" still counts as NotOk, so finding the marker
        // somewhere in the body is not enough.
        QTest::newRow("error page mentioning OK_")
            << "fake" << QByteArray("<html>500 OK_</html>") << true << int(Kind::Failed)
            << int(Outcome::NotOk);
        QTest::newRow("empty answer")
            << "fake" << QByteArray() << true << int(Kind::Failed) << int(Outcome::Empty);
        QTest::newRow("refused") << "closed" << QByteArray() << true << int(Kind::Failed)
                                 << int(Outcome::Refused);
        QTest::newRow("no server")
            << "" << QByteArray() << true << int(Kind::Failed) << int(Outcome::NoServer);
        // Offline is a kind of its own, not Failed, so the check below expects no redraw for it
        // even when the report asks for one.
        QTest::newRow("offline") << "fake" << QByteArray() << false << int(Kind::Offline)
                                 << int(Outcome::Offline);
    }

    void everyFailureKeepsTheCache()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, body);
        QFETCH(bool, online);
        QFETCH(int, kind);
        QFETCH(int, outcome);
        // A fresh fixture for each flag, so each pass starts from OldCopy again.
        for (const bool redrawAfterFailure : {false, true}) {
            Services s;
            s.fake.setDefault(QStringLiteral("getUrlaub"), Reply::raw(body, "text/html"));
            // "closed" points at an address where nothing listens; an empty server field means
            // that no server is set at all.
            if (server == QLatin1String("closed"))
                s.settings.server = closedPortAddress();
            else if (server.isEmpty())
                s.settings.server.clear();
            s.link.setOnlineOverride(online);
            const ReportOutcome out
                = QCoro::waitFor(RefreshReport(s.services(), s.request(true, redrawAfterFailure)));
            QCOMPARE(int(out.kind), kind);
            QCOMPARE(int(out.outcome), outcome);
            QCOMPARE(s.cache(), OldCopy);
            // Only a failed call redraws, and only when the report asks for it.
            QCOMPARE(out.redraw, redrawAfterFailure && kind == int(Kind::Failed));
        }
    }

    void busyLinkAsksNothing()
    {
        Services s;
        // The answer is held back 500 ms, so the timer's second refresh at 100 ms starts while the
        // first one is still waiting.
        s.fake.setDefault(QStringLiteral("getUrlaub"),
            Reply::envelope(QStringLiteral("OK_Resturlaub;12;")).delayed(500));
        ReportOutcome inner;
        // The timer is parented to the link, so it cannot fire once the link is gone.
        QTimer::singleShot(100, &s.link,
            [&] { inner = QCoro::waitFor(RefreshReport(s.services(), s.request(true, true))); });
        const ReportOutcome outer
            = QCoro::waitFor(RefreshReport(s.services(), s.request(true, true)));
        QCOMPARE(int(inner.kind), int(Kind::Busy));
        QVERIFY(!inner.redraw);
        QCOMPARE(int(outer.kind), int(Kind::Fresh));
        // The busy refresh sends nothing: the server sees a single request.
        QCOMPARE(s.fake.paths().size(), 1);
    }

    void askerGoneTouchesNothing()
    {
        Services s;
        s.fake.setDefault(
            QStringLiteral("getUrlaub"), Reply::envelope(QStringLiteral("OK_Resturlaub;12;")));
        // The third argument reports whether the asker still exists; returning false ends the
        // refresh as Gone without writing the cache.
        const ReportOutcome out = QCoro::waitFor(
            RefreshReport(s.services(), s.request(true, true), [] { return false; }));
        QCOMPARE(int(out.kind), int(Kind::Gone));
        QVERIFY(!out.redraw);
        QCOMPARE(s.cache(), OldCopy);
    }

    void noCacheHandsTheRowsOver()
    {
        Services s;
        s.fake.setDefault(QStringLiteral("getUrlaub"),
            Reply::envelope(QStringLiteral("OK_A;1;B;2;C;3;D;4;E;5;")));
        const ReportResult<ReportCache::Row> out
            = QCoro::waitFor(RefreshReport(s.services(), s.request(false, true)));
        QCOMPARE(int(out.kind), int(Kind::Fresh));
        // redrawAfterFailure is set, yet a fresh answer without a cache asks for no redraw; the
        // rows come back in records instead.
        QVERIFY(!out.redraw);
        QCOMPARE(out.records.size(), 3); // the parser's limit here
        QCOMPARE(out.records.first(), (ReportCache::Row{"A", "1"}));
        QCOMPARE(s.cache(), OldCopy); // nothing stored
        // The cut is logged once, with the handler's name.
        QCOMPARE(
            s.log.lines().filter(QStringLiteral("cut@")), QStringList{"cut@BtbGetUrlaubClick 2"});
    }

    void cacheThatCannotBeWrittenKeepsTheOldCopy()
    {
        Services s;
        s.fake.setDefault(
            QStringLiteral("getUrlaub"), Reply::envelope(QStringLiteral("OK_Resturlaub;12;")));
        // The trigger aborts every insert into the vacation table, so writing the new copy fails
        // after the answer has arrived.
        QVERIFY(s.db.run(QStringLiteral("create trigger refuse before insert on VYAPPURL "
                                        "begin select raise(abort, 'refused'); end"))
                    .ok);
        const ReportOutcome out
            = QCoro::waitFor(RefreshReport(s.services(), s.request(true, false)));
        QCOMPARE(int(out.kind), int(Kind::NotStored));
        QVERIFY(out.redraw); // the old copy is drawn again
        // The failed write leaves the old rows whole, so no part of the new copy is kept.
        QCOMPARE(s.cache(), OldCopy);
        QVERIFY2(!s.log.lines().filter(QStringLiteral("error@BtbGetUrlaubClick ")).isEmpty(),
            qPrintable(s.log.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestReportRefresh)
#include "tst_reportrefresh.moc"
