// A window left running for weeks: the real window punches 3,000 times through the first tab's
// tap handler, in rounds of 100: 50 punches the loopback demo server takes, then 50 with the
// server's port closed (stored), then "Uhrzeit - Buchungen senden" sends the 50 stored ones.
// rss_kb_per_1000 is the growth of the resident set per 1,000 punches, measured from the end of
// the fifth round (500 punches, when caches and pools have settled) to the end; goal at most 50.
// The demo server runs as a process of its own, so only the window's memory is measured; the
// fixture's own record of message boxes is emptied every round: it is not the app's either.
#include "base/livesettings.h"
#include "benchutil.h"
#include "booking/offlinequeue.h"
#include "booking/punchtab.h"
#include "server/serverlink.h"
#include "store/punchqueue.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int Punches = 3000;
constexpr int Round = 100; // half sent, half stored and resent
constexpr int SettledAfter = 500;
constexpr double GoalKbPer1000 = 50;

// The resident set of this process in kB, from /proc/self/statm.
long long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Turns the event loop until `done` holds; false after 30 s.
template <typename Pred>
bool turnUntil(Pred done)
{
    const QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// One "Kommen - Gehen" tap on the booking area; true when the area says "gebucht!".
bool tap(TabbedForm &form)
{
    PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
    const BookingArea *area = tab->findChild<BookingArea *>(QStringLiteral("BtnBuchenOK"));
    tab->BtnKOGEClick();
    if (!area || !area->isEnabled())
        return false;
    QCoro::waitFor(tab->BtnBuchenOKClick());
    control<QTimer>(form, "Timer1")->stop();
    return area->text() == QLatin1String("gebucht!");
}

int waiting(FormFixture &f)
{
    return f.services().queue.count().value_or(-1);
}

void BM_Window_LongLife(benchmark::State &state)
{
    quietLog();
    QTemporaryDir serverDir;
    // The server logs a line per request: into a file, not into this process's memory.
    const QString serverLog = serverDir.filePath(QStringLiteral("server.log"));
    QProcess server;
    server.setStandardOutputFile(serverLog);
    server.start(QStringLiteral(VY_DEMOSERVER_BIN),
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
            serverDir.filePath(QStringLiteral("demo.s3db")), QStringLiteral("--reset")});
    const auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(5000);
    });
    const auto firstLine = [&serverLog]() -> QString {
        QFile log(serverLog);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QByteArray line = log.readLine();
        return line.endsWith('\n') ? QString::fromLocal8Bit(line).trimmed() : QString();
    };
    const bool listening = turnUntil(
        [&] { return !firstLine().isEmpty() || server.state() == QProcess::NotRunning; });
    const QRegularExpressionMatch port
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"))
              .match(firstLine());
    if (!listening || !port.hasMatch()) {
        state.SkipWithError("the demo server did not start");
        return;
    }
    const QString up = QStringLiteral("127.0.0.1:") + port.captured(1);
    const QString down = closedPortAddress();
    FormFixture f;
    TabbedForm &form = f.startFor(up);
    LiveSettings &settings = f.services().settings;
    auto *send = control<CornerButton>(form, "cbSendBuch");

    long long settledKb = -1;
    long long endKb = -1;
    for (auto _ : state) {
        for (int done = 0; done < Punches; done += Round) {
            settings.server = up;
            for (int i = 0; i < Round / 2; ++i) {
                if (!tap(form)) {
                    state.SkipWithError("a punch was not booked");
                    return;
                }
            }
            settings.server = down;
            for (int i = 0; i < Round / 2; ++i) {
                if (!tap(form)) {
                    state.SkipWithError("a punch was not stored");
                    return;
                }
            }
            if (waiting(f) != Round / 2) {
                state.SkipWithError("the refused punches are not waiting");
                return;
            }
            settings.server = up;
            send->click();
            if (!turnUntil([&] {
                    return waiting(f) == 0 && !f.services().offline.isRunning()
                        && ServerLink::awaitedCalls() == 0 && !send->isChecked();
                })) {
                state.SkipWithError("the stored punches were not sent");
                return;
            }
            f.dialogs.messages.clear();
            f.dialogs.questions.clear();
            if (done + Round == SettledAfter)
                settledKb = residentKb();
        }
        endKb = residentKb();
    }
    if (settledKb < 0 || endKb < 0) {
        state.SkipWithError("the resident set could not be read");
        return;
    }
    const double perThousand
        = double(endKb - settledKb) / (double(Punches - SettledAfter) / 1000.0);
    state.counters["rss_kb_per_1000"] = perThousand;
    state.counters["rss_mb_settled"] = double(settledKb) / 1024.0;
    state.counters["rss_mb_end"] = double(endKb) / 1024.0;
    std::printf("BM_Window_LongLife: %d punches, resident set %.1f MB after %d, %.1f MB at the "
                "end: %.1f kB per 1000 punches (goal <= %g) %s\n",
        Punches, double(settledKb) / 1024.0, SettledAfter, double(endKb) / 1024.0, perThousand,
        GoalKbPer1000, perThousand <= GoalKbPer1000 ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_Window_LongLife)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
