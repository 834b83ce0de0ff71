// The worst reply a server can send within the 16 MiB the link takes: nothing but record
// separators. For each report and each master-data list, one tap on its refresh through the
// real window against the loopback FakeServer. stall_ms is the longest time the UI thread did
// not come round to a 5 ms timer (so the window could not repaint or take a tap);
// rss_growth_mb is the peak resident memory during the tap above what was resident before
// (VmHWM, reset through /proc/self/clear_refs). The in-process server's own copy of the body
// is part of that figure.
#include "benchutil.h"
#include "settings/settingstab.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/cornerbutton.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

struct Case {
    const char *name;
    const char *function;
    const char *separator;
};

const Case Cases[] = {
    {"time accounts", "getKonten", "_"},
    {"vacation accounts", "getUrlaub", ";"},
    {"applications", "getAntrag", "1|"},
    {"journal", "getZeitBuch", ";"},
    {"absence reasons", "getAWG", ";"},
    {"cost centres", "getKostST", ";"},
    {"projects", "getProjekt", ";"},
    {"work types", "getArbeit", ";"},
};

// A status field of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

void BM_Reports_WorstReply(benchmark::State &state)
{
    quietLog();
    const Case &c = Cases[state.range(0)];
    const QString function = QLatin1String(c.function);
    // The envelope around it stays within the link's 16 MiB.
    const qsizetype size = (16 << 20) - 64;
    const QString sep = QLatin1String(c.separator);
    QString payload;
    payload.reserve(size);
    while (payload.size() + sep.size() <= size)
        payload += sep;

    FakeServer fake;
    for (const char *other : {"getAWG", "getKostST", "getProjekt", "getArbeit"})
        fake.setDefault(
            QLatin1String(other), FakeServer::Reply::envelope(QStringLiteral("OK_A;B;1;")));
    fake.setDefault(function, FakeServer::Reply::envelope(QStringLiteral("OK_") + payload));
    payload.clear();
    payload.squeeze();
    FormFixture f;
    TabbedForm &form = f.startFor(fake.address());

    std::function<void()> tap;
    if (function == QLatin1String("getKonten"))
        tap = [&] { QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick()); };
    else if (function == QLatin1String("getUrlaub"))
        tap = [&] { QCoro::waitFor(tabPage<VacationTab>(form, "TIUrlaub")->BtbGetUrlaubClick()); };
    else if (function == QLatin1String("getAntrag"))
        tap = [&] {
            QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        };
    else if (function == QLatin1String("getZeitBuch"))
        tap = [&] {
            control<QAbstractButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnGetBuch")
                ->click();
        };
    else if (function == QLatin1String("getAWG") || function == QLatin1String("getKostST"))
        tap = [&] {
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        };
    else
        tap = [&] {
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
        };

    double stallMs = 0;
    double growthMb = 0;
    for (auto _ : state) {
        const qint64 rssBefore = statusKb("VmRSS");
        const bool peakReset = resetPeak();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        ticker.start(5);
        tap();
        const qint64 end = clock.nsecsElapsed();
        longest = std::max(longest, end - last);
        ticker.stop();
        stallMs = double(longest) / 1e6;
        growthMb = peakReset ? double(statusKb("VmHWM") - rssBefore) / 1024 : -1;
    }
    state.counters["stall_ms"] = stallMs;
    state.counters["rss_growth_mb"] = growthMb;
    std::printf(
        "BM_Reports_WorstReply %s (%s, 16 MiB of \"%s\"): longest stall %.1f ms (goal <= 500), "
        "peak memory growth %.1f MB (goal <= 200) %s\n",
        c.name, c.function, c.separator, stallMs, growthMb,
        stallMs <= 500 && growthMb <= 200 ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_Reports_WorstReply)
    ->DenseRange(0, int(std::size(Cases)) - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
