#include "app/startup.h"

#include "base/log.h"

namespace Startup {

namespace {

// The functions are the coroutine's own copies: nothing of the start-up is touched after the
// run.
QCoro::Task<> sendStoredThenAttach(
    std::function<QCoro::Task<>()> send, std::function<void()> attach)
{
    co_await send();
    attach();
}

} // namespace

Result TimStart(Log &log, Steps steps)
{
    Result result;
    const auto failed = [&result](const QString &step) {
        result.ok = false;
        result.step = step;
        return result;
    };
    log.debug(QStringLiteral("TimStart:getAppParams"));
    if (!steps.getAppParams(&result.error))
        return failed(QStringLiteral("getAppParams"));
    log.debug(QStringLiteral("TimStart:CheckTables"));
    if (!steps.CheckTables(&result.error))
        return failed(QStringLiteral("CheckTables"));
    log.debug(QStringLiteral("TimStart:SetCbo"));
    steps.SetCbo();
    steps.startJournal();
    // The booking-reset timer is hooked up once the stored punches are through.
    if (steps.offlineTableThere())
        (void)sendStoredThenAttach(
            std::move(steps.SendOfflinePunches), std::move(steps.attachTimer));
    else
        steps.attachTimer();
    return result;
}

} // namespace Startup
