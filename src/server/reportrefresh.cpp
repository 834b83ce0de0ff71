#include "server/reportrefresh.h"

#include "base/log.h"

ReportOutcome RefreshReport(ServerLink &link, Database *db, Log &log, const ReportRequest &request,
    const std::function<bool()> &alive)
{
    ReportOutcome out;
    const ServerLink::Result reply = link.call(request.function, request.arguments);
    if (alive && !alive()) {
        out.kind = ReportOutcome::Kind::Gone;
        return out;
    }
    out.failure = reply.failure;
    switch (reply.status) {
    case ServerLink::Status::Offline:
        out.kind = ReportOutcome::Kind::Offline;
        return out;
    case ServerLink::Status::Busy:
        out.kind = ReportOutcome::Kind::Busy;
        return out;
    case ServerLink::Status::Failed:
        out.kind = ReportOutcome::Kind::Failed;
        out.redraw = request.cache.has_value() && request.redrawAfterFailure;
        return out;
    case ServerLink::Status::Ok:
        break;
    }

    QList<ReportCache::Row> rows = request.parse(reply.reply, &out.cut);
    LogReplyCut(log, request.handler, out.cut);
    out.kind = ReportOutcome::Kind::Fresh;
    if (!request.cache || !db) {
        out.rows = std::move(rows);
        return out;
    }
    out.redraw = true;
    const ReportCache::Row stamp = request.stampRow ? request.stampRow() : ReportCache::Row{};
    if (!ReportCache(*db).replace(*request.cache, stamp, rows, &out.error)) {
        out.kind = ReportOutcome::Kind::NotStored;
        log.MemoAdd(QStringLiteral("error@") + request.handler + QLatin1Char(' ') + out.error);
    }
    return out;
}
