#pragma once

#include "scan/camerapermission.h"
#include "scan/framehandoff.h"
#include "scan/qrdecoder.h"
#include "scan/scanparts.h"

#include <QCoroTask>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <QVideoSink>
#include <atomic>
#include <functional>
#include <memory>

class FrameSource;

// The QR scanner behind the two QR buttons. A tap asks for the camera permission and starts
// the frames; every frame is shown in imgcamera over the window, and every fourth frame counted
// is decoded on the thread pool while the camera goes on. The first code read stops the camera,
// goes to the log memo whole and is applied to what the scan was started for (iQRTyp). A
// second tap on either button stops the camera; both buttons look pressed while it runs.
//
// Threads: frames may arrive on the camera's thread; they reach the UI thread through a
// hand-off that holds one frame and never waits. A decode works on its own grey copy of the
// frame; FScanInProgress is set here on the UI thread when a decode starts and cleared when its
// result has come back, so two decodes never run at once. The scanner waits for a running
// decode before it goes.
class Scanner : public QObject, public ScanEngine {
    Q_OBJECT
    Q_PROPERTY(QString stateText READ stateText)
public:
    using DecodeFunction = std::function<QrDecoder::Result(const GreyFrame &)>;

    static constexpr int FirstFrameMs = 5000;
    static constexpr int NoCodeMs = 60000;
    static constexpr int DecodeEvery = 4;

    Scanner(const ScannerParts &parts, ScanHooks hooks, std::unique_ptr<FrameSource> source,
        FramePicture &picture, QObject *parent = nullptr);
    ~Scanner() override;

    // The scanner's share of the window's creation: the application-state handler, the frame
    // counter, the permission's name, the picture hidden.
    void prepare();

    // iQRTyp: what the running (or last) scan is for (CostCentre or Project).
    int iQRTyp = CostCentre;
    // Frames counted while no decode ran, since the program started; never reset.
    int FFrameTake = 0;
    std::atomic<bool> FScanInProgress{false};
    QString FPermissionCamera;

    [[nodiscard]] bool isScanning() const { return m_scanning; }
    // The sink every frame source feeds (tests push frames into it). Made at its first use:
    // a video sink loads the media framework (GStreamer and its plugins), which a start
    // without a scan does not need.
    [[nodiscard]] QVideoSink *videoSink();
    [[nodiscard]] const QTimer &firstFrameTimer() const { return m_firstFrameTimer; }
    [[nodiscard]] const QTimer &noCodeTimer() const { return m_noCodeTimer; }
    [[nodiscard]] FrameSource &source() const { return *m_source; }
    [[nodiscard]] QString stateText() const override;
    void tapped(int purpose) override;

    void setPermission(std::unique_ptr<CameraPermission> permission);
    void setSource(std::unique_ptr<FrameSource> source);
    void setDecoder(DecodeFunction decode);
    // Whether "inactive" stops the camera: on a phone it means the app is leaving the screen,
    // on a desktop only that another window has the focus.
    void setInactiveStops(bool stops) { m_inactiveStops = stops; }

public Q_SLOTS:
    void BtnQRKostStClick();
    void BtnQRProjectClick();
    void ToggleCamera();
    void GetImage(const QVideoFrame &frame);
    void AppEventHandler(Qt::ApplicationState state);
    // The camera started but no frame came within 5 s.
    void firstFrameMissing();
    // A scan found no code for 60 s: a phone in a pocket must not film for hours.
    void noCodeTooLong();

private:
    void ExplainReason(const QStringList &names, const std::function<void()> &carryOn);
    QCoro::Task<> explainThen(QString text, std::function<void()> carryOn);
    void CameraPermissionResult(
        const QStringList &names, const QList<CameraPermission::State> &states);
    void ApplyScanResult(const QString &text);
    void LogScanError(const QString &message);
    void startCamera();
    void switchOff(bool hideImage);
    void cameraFailed(const QString &error);
    void decodeFinished();
    void showPressed(bool pressed);

    ScannerParts m_p;
    ScanHooks m_hooks;
    std::unique_ptr<QVideoSink> m_sink;
    FrameHandOff m_handOff;
    std::unique_ptr<FrameSource> m_source;
    std::unique_ptr<CameraPermission> m_permission;
    std::shared_ptr<const DecodeFunction> m_decode;
    QFutureWatcher<QrDecoder::Result> m_watcher;
    QTimer m_firstFrameTimer;
    QTimer m_noCodeTimer;
    FramePicture &m_picture;
    bool m_scanning = false;
    bool m_errorLogged = false;
    bool m_inactiveStops = false;
};
