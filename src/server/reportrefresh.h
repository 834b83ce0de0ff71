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

// One refresh of a report, without a window: ask the server, parse the reply, replace the
// cache. The tab that asked words the outcome and draws; the real differences between the
// reports are the parameters, not copies of this code:
// - a cache or none (the applications keep nothing on disk: the rows go to the caller);
// - whether a failed refresh draws the cache again (the time accounts and the journal do,
//   the vacation accounts keep their grid as it is).
//
// The parser's cut is logged at once as "cut@<handler> <n>" / "skip@<handler> <n>", a cache
// that cannot be written as "error@<handler> <reason>"; nothing else is logged here (the
// link has logged a failed call already).
struct ReportRequest {
    QString function; // "getKonten", as ServerFunction names it
    QString arguments; // the rest of the resource path, each argument through ServerLink::arg
    QString handler; // the Part's handler name, for the log lines
    // The reply's records as cache rows (or display rows for a report without cache).
    std::function<QList<ReportCache::Row>(const QString &payload, ReplyCut *cut)> parse;
    std::optional<ReportCache::Table> cache; // none: nothing is stored
    // The stamp row written with the records, made once the answer is there.
    std::function<ReportCache::Row()> stampRow;
    bool redrawAfterFailure = false;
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
    QList<ReportCache::Row> rows; // Fresh without a cache: the parsed rows
    ReplyCut cut;
    QString error; // NotStored: the database's message
    // Whether the caller draws its grid from the cache now.
    bool redraw = false;
};

// `alive` is asked after the wait: false when the object that asked is gone. `db` is needed
// only for a report with a cache.
// Awaited; the request is taken by value, so the caller's copy may go during the wait.
QCoro::Task<ReportOutcome> RefreshReport(ServerLink &link, Database *db, Log &log,
    ReportRequest request, std::function<bool()> alive = {});
