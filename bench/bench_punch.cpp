// A tap on the booking area until the area shows its final state: against the loopback demo
// server (the punch is sent), and with the server's port closed (the punch is stored).
// 20 taps each; the median is reported as median_ms.
#include "app/clock.h"
#include "app/log.h"
#include "app/tabbedform.h"
#include "booking/bookingarea.h"
#include "booking/punchtab.h"
#include "store/database.h"
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"

#include "benchutil.h"
#include "demoserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Window
{
    QTemporaryDir dir;
    DialogRecorder dialogs;
    Clock clock;
    std::unique_ptr<TabbedForm> form;

    explicit Window(const QString &server)
    {
        QFile ini(dir.filePath(QStringLiteral("VYAPP.INI")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                              .arg(server)
                              .toUtf8());
        ini.close();
        AppOptions o;
        o.documentsDir = dir.path();
        o.workDir = dir.path();
        o.layout = AppOptions::Layout::Desktop;
        form = std::make_unique<TabbedForm>(o, dialogs, clock);
        form->FormCreate();
    }
};

void tapAndMeasure(benchmark::State &state, TabbedForm &form, QRgb expectedFill)
{
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        form.punchTab->BtnKOGEClick();
        t.start();
        form.punchTab->BtnBuchenOKClick();
        nanos.push_back(t.nsecsElapsed());
        if (form.punchTab->BtnBuchenOK->fill() != expectedFill) {
            state.SkipWithError("the punch did not end as expected");
            break;
        }
    }
    state.counters["median_ms"] = medianMs(nanos);
}

void BM_Punch_Sent(benchmark::State &state)
{
    quietLog();
    QTemporaryDir serverDir;
    DemoServer server;
    QString error;
    if (!server.openDatabase(serverDir.filePath(QStringLiteral("demo.s3db")), true, &error)
        || !server.listen(QHostAddress::LocalHost, 0, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    Window w(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    tapAndMeasure(state, *w.form, BookingArea::SpringGreen);
    const int stored = w.form->database().run(QStringLiteral("select * from VYAPPBUCH")).rows.size();
    state.counters["stored"] = stored; // 0: every punch was sent
}

void BM_Punch_StoredRefused(benchmark::State &state)
{
    quietLog();
    Window w(closedPortAddress());
    tapAndMeasure(state, *w.form, BookingArea::SpringGreen);
    const int stored = w.form->database().run(QStringLiteral("select * from VYAPPBUCH")).rows.size();
    state.counters["stored"] = stored; // one row per tap
}

} // namespace

BENCHMARK(BM_Punch_Sent)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Punch_StoredRefused)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
