#include "server/reportrefresh.h"

#include "base/log.h"

QCoro::Task<ReportOutcome> RefreshReport(
    ServerLink &link, Database *db, Log &log, ReportRequest request, std::function<bool()> alive)
{
    ReportOutcome out;
    const ServerLink::Result reply = co_await link.call(request.function, request.arguments);
    if (reply.gone() || (alive && !alive())) {
        out.kind = ReportOutcome::Kind::Gone;
        co_return out;
    }
    out.outcome = reply.outcome;
    switch (reply.outcome) {
    case CallOutcome::Ok:
        break;
    case CallOutcome::Offline:
        out.kind = ReportOutcome::Kind::Offline;
        co_return out;
    case CallOutcome::Busy:
        out.kind = ReportOutcome::Kind::Busy;
        co_return out;
    default:
        out.kind = ReportOutcome::Kind::Failed;
        out.redraw = request.cache.has_value() && request.redrawAfterFailure;
        co_return out;
    }

    QList<ReportCache::Row> rows = request.parse(reply.reply, &out.cut);
    LogReplyCut(log, request.handler, out.cut);
    out.kind = ReportOutcome::Kind::Fresh;
    if (!request.cache || !db) {
        out.rows = std::move(rows);
        co_return out;
    }
    out.redraw = true;
    const ReportCache::Row stamp = request.stampRow ? request.stampRow() : ReportCache::Row{};
    if (!ReportCache(*db).replace(*request.cache, stamp, rows, &out.error)) {
        out.kind = ReportOutcome::Kind::NotStored;
        log.MemoAdd(QStringLiteral("error@") + request.handler + QLatin1Char(' ') + out.error);
    }
    co_return out;
}
