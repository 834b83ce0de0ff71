// Code scanning at 1280×720: a frame to its answer (with the sample codes, and the sample
// picture without one), the UI thread's share of each camera frame, and the longest stall of
// the UI thread while a folder of large pictures stands in for the camera.
#include "base/log.h"
#include "benchutil.h"
#include "i18n/translator.h"
#include "scan/cameraview.h"
#include "scan/framesource.h"
#include "scan/greyframe.h"
#include "scan/qrdecoder.h"
#include "scan/scanner.h"
#include "store/database.h"
#include "support/dialogrecorder.h"
#include "support/qrframes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

// The grey copy the UI thread makes and the decode a pool thread runs on it.
void decodeFrames(benchmark::State &state, const QString &sampleFolder, bool expectCode,
    const QString &name, double goalMs)
{
    const QVideoFrame frame = QrFrames::nv12(QrFrames::sample(sampleFolder));
    const QrDecoder decoder;
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const QrDecoder::Result r = decoder.decode(greyCopy(frame));
        nanos.push_back(t.nsecsElapsed());
        if (r.text.has_value() != expectCode) {
            state.SkipWithError("the decoder's answer is not the expected one");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    report(state, name, nanos, goalMs);
}

// The decoder looks for every format it knows. A decode runs on every fourth frame, about
// 133 ms apart at 30 frames a second: 40 ms leaves the pool thread idle most of the time.
void BM_Qr_Decode720p(benchmark::State &state)
{
    decodeFrames(state, QStringLiteral("kostenstelle-2100"), true,
        QStringLiteral("BM_Qr_Decode720p (NV12 frame with a QR code, to its text)"), 40);
}
BENCHMARK(BM_Qr_Decode720p)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_Qr_Decode720pBarcode(benchmark::State &state)
{
    decodeFrames(state, QStringLiteral("kostenstelle-2100-code128"), true,
        QStringLiteral("BM_Qr_Decode720pBarcode (NV12 frame with a Code 128, to its text)"), 40);
}
BENCHMARK(BM_Qr_Decode720pBarcode)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_Qr_Decode720pEmpty(benchmark::State &state)
{
    decodeFrames(state, QStringLiteral("kein-code"), false,
        QStringLiteral("BM_Qr_Decode720pEmpty (NV12 picture without a code)"), 40);
}
BENCHMARK(BM_Qr_Decode720pEmpty)->Unit(benchmark::kMillisecond)->Iterations(50);

// What the UI thread does with each frame: the picture converted and scaled into imgcamera,
// the count, and every fourth frame the grey copy for the decode. A new frame each time, as
// the camera sends: a frame converts its picture once and keeps it.
void BM_Qr_FrameUi720p(benchmark::State &state)
{
    const QImage picture = QrFrames::sample(QStringLiteral("kostenstelle-2100"));
    QWidget window;
    window.resize(574, 623);
    CameraView view(&window);
    view.place();
    int counted = 0;
    std::vector<qint64> nanos;
    QElapsedTimer t;
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame frame = QrFrames::nv12(picture);
        state.ResumeTiming();
        t.start();
        view.showFrame(frame.toImage());
        ++counted;
        GreyFrame grey;
        if (counted % 4 == 0)
            grey = greyCopy(frame);
        nanos.push_back(t.nsecsElapsed());
        benchmark::DoNotOptimize(grey);
    }
    report(state, QStringLiteral("BM_Qr_FrameUi720p (show, count, decode copy)"), nanos, 5);
}
BENCHMARK(BM_Qr_FrameUi720p)->Unit(benchmark::kMillisecond)->Iterations(100);

// The longest stall of the UI thread while the image folder stands in for the camera: the real
// scanner on a folder with one photo of the given size and no code in it, for two seconds.
// A 1 ms timer on the UI thread notes each gap between its ticks; the longest gap, the start
// included, is the stall a user feels as a window that does not answer (stall_ms). On a busy
// machine that gap also holds the time the thread waited for a core, so the UI thread's own
// CPU time within the longest such stretch is reported beside it (stall_cpu_ms, the median's
// figure).
qint64 threadCpuNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_Qr_FolderStall(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    QTemporaryDir dir;
    // A photo-like picture: the building site, blown up to the size.
    const QImage picture = QrFrames::sample(QStringLiteral("kein-code"), size);
    if (!picture.save(dir.filePath(QStringLiteral("site.jpg")), "JPEG", 90)) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    Log log;
    Database db(QStringLiteral("bench-qr-folder"));
    Translator translator(db, log);
    DialogRecorder dialogs;
    QWidget window;
    window.resize(574, 623);
    QPushButton kost(&window), project(&window), end(&window);
    const ScannerParts parts{log, dialogs, translator, window, kost, project, end};
    CameraView view(&window);
    std::vector<qint64> wall;
    std::vector<qint64> cpu;
    for (auto _ : state) {
        Scanner scanner(parts, {}, makeFrameSource(dir.path()), view);
        scanner.prepare();
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 lastCpu = threadCpuNanos();
        qint64 longest = 0;
        qint64 longestCpu = 0;
        const auto beat = [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 nowCpu = threadCpuNanos();
            longest = std::max(longest, now - last);
            longestCpu = std::max(longestCpu, nowCpu - lastCpu);
            last = now;
            lastCpu = nowCpu;
        };
        QTimer beats;
        beats.setTimerType(Qt::PreciseTimer);
        beats.setInterval(1);
        QObject::connect(&beats, &QTimer::timeout, beat);
        clock.start();
        beats.start();
        scanner.BtnQRKostStClick(); // the desktop permission: the folder starts at once
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        beat();
        beats.stop();
        scanner.BtnQRKostStClick(); // stops
        if (view.shownFrames() == 0) {
            state.SkipWithError("no frame was shown");
            return;
        }
        wall.push_back(longest);
        cpu.push_back(longestCpu);
    }
    state.counters["stall_ms"] = medianMs(wall);
    state.counters["stall_cpu_ms"] = medianMs(cpu);
    report(state,
        QStringLiteral("BM_Qr_FolderStall %1x%2 (UI thread's longest busy stretch in 2 s of "
                       "frames; wall %3 ms)")
            .arg(size.width())
            .arg(size.height())
            .arg(medianMs(wall), 0, 'f', 1),
        cpu, 50);
}
BENCHMARK(BM_Qr_FolderStall)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({4096, 3000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

} // namespace
