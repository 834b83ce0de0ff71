// QR scanning at 1280×720: a frame to its answer (with the sample code, and the sample picture
// without one), and the UI thread's share of each camera frame.
#include "benchutil.h"

#include "scan/cameraview.h"
#include "scan/greyframe.h"
#include "scan/qrdecoder.h"
#include "support/qrframes.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QVideoFrame>
#include <QWidget>

namespace {

// The grey copy the UI thread makes and the decode a pool thread runs on it.
void decodeFrames(benchmark::State &state, const QString &sampleFile, bool expectCode,
                  const QString &name, double goalMs)
{
    const QVideoFrame frame = QrFrames::nv12(QrFrames::sample(sampleFile));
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

void BM_Qr_Decode720p(benchmark::State &state)
{
    decodeFrames(state, QStringLiteral("1-kostenstelle-2100.png"), true,
                 QStringLiteral("BM_Qr_Decode720p (NV12 frame with a code, to its text)"), 10);
}
BENCHMARK(BM_Qr_Decode720p)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_Qr_Decode720pEmpty(benchmark::State &state)
{
    decodeFrames(state, QStringLiteral("3-ohne-code.png"), false,
                 QStringLiteral("BM_Qr_Decode720pEmpty (NV12 picture without a code)"), 20);
}
BENCHMARK(BM_Qr_Decode720pEmpty)->Unit(benchmark::kMillisecond)->Iterations(50);

// What the UI thread does with each frame: the picture converted and scaled into imgcamera,
// the count, and every fourth frame the grey copy for the decode. A new frame each time, as
// the camera sends: a frame converts its picture once and keeps it.
void BM_Qr_FrameUi720p(benchmark::State &state)
{
    const QImage picture = QrFrames::sample(QStringLiteral("1-kostenstelle-2100.png"));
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

} // namespace
