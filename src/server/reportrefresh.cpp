/*
 * Two shared steps of a report refresh: AskForReport awaits the link's call and turns it into a
 * ReportOutcome with the payload of a usable answer, and StoreReport replaces a cache table with
 * the parsed rows, marking the outcome NotStored when the write fails. RefreshReport calls them in
 * that order, with parsing between.
 */
#include "server/reportrefresh.h"

#include "base/log.h"

QCoro::Task<ReportAnswer> AskForReport(ReportServices services, QString function, QString arguments,
    bool redrawAfterFailure, std::function<bool()> alive)
{
    ReportAnswer answer;
    ReportOutcome &out = answer.outcome;
    ServerLink::Result reply = co_await services.link.call(function, arguments);
    // Gone is checked before any field of the reply is read, so a departed caller gets an outcome
    // with nothing else set.
    if (reply.gone() || (alive && !alive())) {
        out.kind = ReportOutcome::Kind::Gone;
        co_return answer;
    }
    out.outcome = reply.outcome;
    switch (reply.outcome) {
    case CallOutcome::Ok:
        break;
    case CallOutcome::Offline:
        out.kind = ReportOutcome::Kind::Offline;
        co_return answer;
    case CallOutcome::Busy:
        out.kind = ReportOutcome::Kind::Busy;
        co_return answer;
    default:
        out.kind = ReportOutcome::Kind::Failed;
        // Only failures other than Offline and Busy carry redraw, and only as the caller
        // requested.
        out.redraw = redrawAfterFailure;
        co_return answer;
    }
    out.kind = ReportOutcome::Kind::Fresh;
    answer.payload = std::move(reply.reply);
    co_return answer;
}

void StoreReport(ReportServices services, ReportCache::Table table, const QString &handler,
    const ReportCache::Row &stamp, const QList<ReportCache::Row> &records, ReportOutcome &out)
{
    // Redraw is set even when the write fails, so the caller draws again from the old copy still
    // in the table.
    out.redraw = true;
    if (!ReportCache(*services.db).replace(table, stamp, records, &out.error)) {
        out.kind = ReportOutcome::Kind::NotStored;
        services.log.MemoAdd(QStringLiteral("error@") + handler + QLatin1Char(' ') + out.error);
    }
}
