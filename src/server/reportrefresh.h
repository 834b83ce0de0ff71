#pragma once

#include "server/replyparsing.h"
#include "server/serverlink.h"
#include "store/reportcache.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Database;
class Log;

// One column of a report as its grid shows it: the German header (translated when shown) and
// the side its cells are drawn on (left or right).
struct ReportColumn {
    QString header;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// What a refresh works with. The references are the window's services (AppServices), which
// own the link together with the log and the database, so they are safe after the wait: a wait
// ends either with the link's answer, while all of them still exist, or with Failure::Gone
// when the link was deleted, after which nothing is touched.
struct ReportServices {
    ServerLink &link;
    Log &log;
    Database *db = nullptr; // only a report with a cache needs it
};

// One report, described once: how it is asked for, parsed, kept and shown. The real
// differences between the reports are these parameters, not copies of code:
// - a cache or none (the applications keep nothing on disk: the records go to the caller);
// - whether a failed refresh draws the cache again (the time accounts and the journal do,
//   the vacation accounts keep their grid as it is);
// - the columns of the grid that shows it.
//
// The parser's cut is logged at once as "cut@<handler> <n>" / "skip@<handler> <n>", a cache
// that cannot be written as "error@<handler> <reason>"; nothing else is logged here (the
// link has logged a failed call already).
template <class Record>
struct ReportRequest {
    QString function; // "getKonten", as ServerFunction names it
    QString arguments; // the rest of the resource path, each argument through ServerLink::arg
    QString handler; // the Part's handler name, for the log lines
    std::function<QList<Record>(const QString &payload, ReplyCut *cut)> parse;
    std::optional<ReportCache::Table> cache; // none: nothing is stored
    // A record's values in the cache table's columns, and back (a report with a cache).
    std::function<ReportCache::Row(const Record &)> toCache;
    std::function<Record(const ReportCache::Row &)> fromCache;
    // The stamp record written with the records, made once the answer is there.
    std::function<Record()> stamp;
    bool redrawAfterFailure = false;
    QList<ReportColumn> columns;
};

struct ReportOutcome {
    enum class Kind {
        Fresh, // fetched; stored when there is a cache
        NotStored, // fetched, but the cache could not be written: the old copy stays
        Failed, // no usable answer (`outcome` says which): the old copy stays
        Offline, // nothing was asked
        Busy, // another request is awaited: nothing was asked
        Gone, // the caller went away during the wait: touch nothing
    };
    Kind kind = Kind::Failed;
    // How the call ended, as the link returned it.
    CallOutcome outcome = CallOutcome::Ok;
    ReplyCut cut;
    QString error; // NotStored: the database's message
    // Whether the caller draws its grid from the cache now.
    bool redraw = false;
};

// An outcome with the records of a fresh answer to a report without a cache.
template <class Record>
struct ReportResult : ReportOutcome {
    QList<Record> records;
};

// The call every report makes and what it means; the payload when the answer is usable
// (kind Fresh). `alive` is asked after the wait: false when the object that asked is gone.
struct ReportAnswer {
    ReportOutcome outcome;
    QString payload;
};
QCoro::Task<ReportAnswer> AskForReport(ReportServices services, QString function, QString arguments,
    bool redrawAfterFailure, std::function<bool()> alive);

// Replaces the cache table with the stamp and the records: the outcome is NotStored, with
// the reason logged, when it cannot be written.
void StoreReport(ReportServices services, ReportCache::Table table, const QString &handler,
    const ReportCache::Row &stamp, const QList<ReportCache::Row> &records, ReportOutcome &out);

// One refresh of a report, without a window: ask the server, parse the reply, replace the
// cache. The tab that asked words the outcome and draws. `alive` is asked after the wait:
// false when the object that asked is gone. `services.db` is needed only for a report with a
// cache. Awaited; the request is taken by value, so the caller's copy may go during the wait.
template <class Record>
QCoro::Task<ReportResult<Record>> RefreshReport(
    ReportServices services, ReportRequest<Record> request, std::function<bool()> alive = {})
{
    const ReportAnswer answer = co_await AskForReport(services, request.function, request.arguments,
        request.cache.has_value() && request.redrawAfterFailure, std::move(alive));
    ReportResult<Record> out;
    static_cast<ReportOutcome &>(out) = answer.outcome;
    if (out.kind != ReportOutcome::Kind::Fresh)
        co_return out;
    QList<Record> records = request.parse(answer.payload, &out.cut);
    LogReplyCut(services.log, request.handler, out.cut);
    if (!request.cache || !services.db) {
        out.records = std::move(records);
        co_return out;
    }
    QList<ReportCache::Row> rows;
    rows.reserve(records.size());
    for (const Record &r : records)
        rows.append(request.toCache(r));
    const ReportCache::Row stamp
        = request.stamp ? request.toCache(request.stamp()) : ReportCache::Row{};
    StoreReport(services, *request.cache, request.handler, stamp, rows, out);
    co_return out;
}
