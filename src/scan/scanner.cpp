/*
 * Runs a scan from tap to result. A tap goes through the permission request to startCamera. Frames
 * from the source pass the hand-off into GetImage, which shows each one and sends every
 * DecodeEvery-th counted frame to the thread pool. decodeFinished passes a read text to
 * ApplyScanResult, which stops the camera and calls the hook chosen by iQRTyp. switchOff stops the
 * timers, the source and the hand-off and unpresses both buttons. It is called on each path that
 * ends a scan: a second tap, a result, a failure, either timer, an application state change and
 * quit. m_scanning, FScanInProgress and m_errorLogged are the state these paths share.
 */
#include "scan/scanner.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "scan/framesource.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// QChar::isSpace is false for GS (U+001D), so the Other_Control test is what catches it.
bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// A printed code with blanks or control characters around it (a GS before it, a tab after it)
// names the same cost centre.
QString trimmedCode(const QString &text)
{
    // Two indices close in from both ends; first < last stops an all-blank text at an empty
    // result. Example: "\x1DK123\t" (6 characters) moves first to 1 and last to 5, and mid(1, 4)
    // gives "K123".
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlankOrControl(text.at(first)))
        ++first;
    while (last > first && isBlankOrControl(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

// The whole code on one memo line: line breaks and other control characters show as U+FFFD.
QString memoLine(QString text)
{
    // Tab, CR and LF are all Other_Control, so "A\r\nB" becomes "A", two U+FFFD, "B"; ordinary
    // spaces stay.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

// The permission starts as the desktop one and can be replaced with setPermission.
Scanner::Scanner(const ScannerParts &parts, ScanHooks hooks, std::unique_ptr<FrameSource> source,
    FramePicture &picture, QObject *parent)
    : QObject(parent), m_p(parts), m_hooks(std::move(hooks)), m_source(std::move(source)),
      m_permission(std::make_unique<DesktopCameraPermission>()), m_picture(picture)
{
    setObjectName(QStringLiteral("Scanner"));
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    // Only the default is set here; setInactiveStops can change it afterwards.
    m_inactiveStops = true;
#endif
    // The lambda holds its own QrDecoder by value, so the DecodeFunction owns its decoder, and
    // decode is declared noexcept.
    setDecoder([decoder = QrDecoder()](const GreyFrame &frame) { return decoder.decode(frame); });
    // setChecked in showPressed has an effect only on checkable buttons.
    for (QAbstractButton *b : {&m_p.costCentreButton, &m_p.projectButton})
        b->setCheckable(true);

    // GetImage sees only frames the hand-off passes on; switchOff drops any it still holds.
    connect(&m_handOff, &FrameHandOff::frameReady, this, &Scanner::GetImage);
    // finished arrives on this object's thread once the future set in GetImage has its result.
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &Scanner::decodeFinished);
    // ScanFront disconnects its own click handlers after making this object, so later clicks reach
    // only these slots.
    connect(&m_p.costCentreButton, &QAbstractButton::clicked, this, &Scanner::BtnQRKostStClick);
    connect(&m_p.projectButton, &QAbstractButton::clicked, this, &Scanner::BtnQRProjectClick);

    // Both timers are single-shot and started together in startCamera. GetImage stops the first
    // one at the first frame, but the no-code timer is never restarted by frames, so it runs 60 s
    // from the start.
    m_firstFrameTimer.setSingleShot(true);
    m_firstFrameTimer.setInterval(FirstFrameMs);
    connect(&m_firstFrameTimer, &QTimer::timeout, this, &Scanner::firstFrameMissing);
    m_noCodeTimer.setSingleShot(true);
    m_noCodeTimer.setInterval(NoCodeMs);
    connect(&m_noCodeTimer, &QTimer::timeout, this, &Scanner::noCodeTooLong);
    // A null source is allowed; startCamera then reports that no camera was found.
    if (m_source)
        connect(m_source.get(), &FrameSource::failed, this, &Scanner::cameraFailed);
}

Scanner::~Scanner()
{
    // Once disconnected, the decode being waited for can no longer reach decodeFinished during
    // destruction.
    m_watcher.disconnect(this);
    // The decode reads its own copy, but it must not outlive the decoder it was given.
    m_watcher.waitForFinished();
    m_source.reset(); // before the sink it feeds
}

void Scanner::prepare()
{
    // Without a QGuiApplication, qGuiApp is null and neither signal is connected.
    if (qGuiApp) {
        // UniqueConnection keeps a second prepare from connecting the state handler twice.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &Scanner::AppEventHandler,
            Qt::UniqueConnection);
        // At quit the camera stops, but the picture is left as it is.
        connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { switchOff(false); });
    }
    FFrameTake = 0;
    FPermissionCamera = QStringLiteral("CAMERA");
    m_picture.hidePicture();
}

void Scanner::setPermission(std::unique_ptr<CameraPermission> permission)
{
    m_permission = std::move(permission);
}

// switchOff runs while the old source still exists, so that source is stopped before it is
// destroyed.
void Scanner::setSource(std::unique_ptr<FrameSource> source)
{
    switchOff(true);
    m_source = std::move(source);
    if (m_source)
        connect(m_source.get(), &FrameSource::failed, this, &Scanner::cameraFailed);
}

void Scanner::setDecoder(DecodeFunction decode)
{
    // A running decode holds its own copy of this shared_ptr, so replacing the function mid-decode
    // does not free what the pool thread is calling.
    m_decode = std::make_shared<const DecodeFunction>(std::move(decode));
}

QVideoSink *Scanner::videoSink()
{
    // Made once and kept, so every start passes the same sink.
    if (!m_sink) {
        m_sink = std::make_unique<QVideoSink>();
        // The camera's thread offers; the UI thread takes the latest frame.
        connect(m_sink.get(), &QVideoSink::videoFrameChanged, &m_handOff, &FrameHandOff::offer,
            Qt::DirectConnection);
    }
    return m_sink.get();
}

QString Scanner::stateText() const
{
    // "decoding" shows only while scanning; a decode still running after a stop reads as idle.
    const QString state = !m_scanning ? QStringLiteral("idle")
        : FScanInProgress             ? QStringLiteral("decoding")
                                      : QStringLiteral("scanning");
    return QStringLiteral("%1 | purpose %2 | frames %3 | %4")
        .arg(state)
        .arg(iQRTyp)
        .arg(FFrameTake)
        .arg(m_source ? m_source->describe() : QStringLiteral("no source"));
}

void Scanner::tapped(int purpose)
{
    // Any purpose other than Project counts as CostCentre.
    if (purpose == Project)
        BtnQRProjectClick();
    else
        BtnQRKostStClick();
}

void Scanner::BtnQRKostStClick()
{
    // The purpose is recorded even when this tap only stops the camera, and stateText shows it.
    iQRTyp = CostCentre;
    ToggleCamera();
}

void Scanner::BtnQRProjectClick()
{
    iQRTyp = Project;
    ToggleCamera();
}

void Scanner::ToggleCamera()
{
    // While the camera runs, a tap on either button is a stop.
    if (m_scanning) {
        switchOff(true);
        return;
    }
    showPressed(false); // the tap checked the button; it is pressed once the camera runs
    // ExplainReason receives carryOn and continues the request only after its box closes;
    // CameraPermissionResult receives the answer.
    m_permission->request(
        {FPermissionCamera},
        [this](const QStringList &names, const std::function<void()> &carryOn) {
            ExplainReason(names, carryOn);
        },
        [this](const QStringList &names, const QList<CameraPermission::State> &states) {
            CameraPermissionResult(names, states);
        });
}

void Scanner::ExplainReason(const QStringList &, const std::function<void()> &carryOn)
{
    (void)explainThen(
        QStringLiteral("The app needs to access the camera to scan barcodes ..."), carryOn);
}

// Both parameters are taken by value so they live in the coroutine frame across the suspension.
QCoro::Task<> Scanner::explainThen(QString text, std::function<void()> carryOn)
{
    // The request goes on once the reason has been read and the box closed.
    const QPointer<Scanner> self(this);
    co_await m_p.dialogs.showMessage(text);
    // If the scanner was destroyed while the box was open, the request is not continued.
    if (self)
        carryOn();
}

void Scanner::CameraPermissionResult(
    const QStringList &, const QList<CameraPermission::State> &states)
{
    // One name was requested, so any count other than one, or any state other than Granted, counts
    // as refused.
    if (states.size() == 1 && states.first() == CameraPermission::State::Granted) {
        startCamera();
        return;
    }
    (void)m_p.dialogs.showMessage(QStringLiteral("Keine Berechtigung für Camera/Barcode"));
}

void Scanner::startCamera()
{
    // Clears the timers and the hand-off before a fresh start; the picture stays until the first
    // frame replaces it or the check below hides it.
    switchOff(false);
    if (!m_source || !m_source->available()) {
        m_picture.hidePicture();
        (void)m_p.dialogs.showMessage(
            m_p.translator.getSprache(QStringLiteral("Keine Kamera gefunden")));
        return;
    }
    QString error;
    // A start that fails goes the same way as a failure reported later through the failed signal.
    if (!m_source->start(videoSink(), &error)) {
        cameraFailed(error);
        return;
    }
    m_scanning = true;
    // Reset so that each scan may log one error.
    m_errorLogged = false;
    showPressed(true);
    m_firstFrameTimer.start();
    m_noCodeTimer.start();
    if (m_hooks.cameraStarted)
        m_hooks.cameraStarted();
}

void Scanner::switchOff(bool hideImage)
{
    // A running decode is not cancelled; its result still arrives at decodeFinished.
    m_firstFrameTimer.stop();
    m_noCodeTimer.stop();
    if (m_source)
        m_source->stop();
    // A frame still on its way would bring the picture back after the tap that stopped it.
    m_handOff.drop();
    m_scanning = false;
    showPressed(false);
    if (hideImage)
        m_picture.hidePicture();
}

void Scanner::cameraFailed(const QString &error)
{
    switchOff(true);
    m_p.log.MemoAdd(QStringLiteral("error@camera ") + error);
    QString text = m_p.translator.getSprache(QStringLiteral("Kamera nicht verfügbar"));
    // An empty error, from the first-frame timeout, gives the box only the translated headline and
    // the log only the tag.
    if (!error.isEmpty())
        text += QLatin1Char('\n') + error;
    (void)m_p.dialogs.showMessage(text);
}

void Scanner::firstFrameMissing()
{
    if (!m_scanning)
        return;
    // No frame within 5 s counts as a camera failure without a reason text.
    cameraFailed(QString());
}

void Scanner::noCodeTooLong()
{
    if (!m_scanning)
        return;
    // Unlike a failure, a timeout stops the camera and logs without showing a box.
    switchOff(true);
    m_p.log.MemoAdd(QStringLiteral("stop@scan: 60 s ohne Code"));
}

void Scanner::showPressed(bool pressed)
{
    for (QAbstractButton *b : {&m_p.costCentreButton, &m_p.projectButton})
        b->setChecked(pressed);
}

void Scanner::GetImage(const QVideoFrame &frame)
{
    // Frames that pass the hand-off after a stop are discarded here.
    if (!m_scanning)
        return;
    // Even an unusable frame shows that the camera delivers, so the timer stops before the image
    // is checked.
    m_firstFrameTimer.stop();
    const QImage image = frame.toImage();
    if (image.isNull()) {
        LogScanError(QStringLiteral("error@scan: unusable frame"));
        return;
    }
    m_picture.showFrame(image);
    if (FScanInProgress)
        return; // shown, not counted
    // Frames counted 4, 8, 12 … are decoded. FFrameTake carries over between scans, so a scan
    // starting at 6 decodes its second counted frame, number 8.
    ++FFrameTake;
    if (FFrameTake % DecodeEvery != 0)
        return;
    QString error;
    // The pool thread gets a grey copy made here and never touches the QVideoFrame.
    GreyFrame grey = greyCopy(frame, &error);
    if (grey.isNull()) {
        LogScanError(error);
        return;
    }
    // Set before the run is queued, so the next frame already sees a decode in progress.
    FScanInProgress = true;
    m_watcher.setFuture(
        QtConcurrent::run([decode = m_decode, grey = std::move(grey)] { return (*decode)(grey); }));
}

void Scanner::decodeFinished()
{
    // A future without a result gives a default Result, with no text and no error, so nothing
    // follows.
    const QFuture<QrDecoder::Result> future = m_watcher.future();
    const QrDecoder::Result result
        = future.isValid() && future.resultCount() > 0 ? future.result() : QrDecoder::Result();
    // Cleared before the result is applied, so frames count again even when no code was read.
    FScanInProgress = false;
    if (!result.error.isEmpty())
        LogScanError(result.error);
    else if (result.text)
        ApplyScanResult(*result.text);
}

void Scanner::LogScanError(const QString &message)
{
    // Once a scan: a camera sending unusable frames would fill the memo four lines a second.
    if (m_errorLogged)
        return;
    m_errorLogged = true;
    m_p.log.appendWhole(message);
}

void Scanner::ApplyScanResult(const QString &text)
{
    // The memo gets the full text with controls replaced, the cost-centre hook gets it trimmed and
    // the project hook gets it as read.
    m_p.log.appendWhole(memoLine(text));
    // The camera stops before either hook runs.
    switchOff(true);
    if (iQRTyp == CostCentre) {
        if (m_hooks.costCentreScanned)
            m_hooks.costCentreScanned(trimmedCode(text));
    } else if (iQRTyp == Project) {
        // Whether a project matched is not used here.
        if (m_hooks.projectScanned)
            (void)m_hooks.projectScanned(text);
    }
}

// ApplicationActive, and Inactive while m_inactiveStops is false, leave a running camera alone.
void Scanner::AppEventHandler(Qt::ApplicationState state)
{
    // The picture keeps the last frame; the next tap finds the camera off.
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden
        || (state == Qt::ApplicationInactive && m_inactiveStops))
        switchOff(false);
}
