#pragma once

#include <QString>
#include <functional>

class Dialogs;
class Log;
class QAbstractButton;
class QImage;
class QObject;
class QWidget;
class Translator;

// What the scanner works with; the window owns all of it.
struct ScannerParts {
    Log &log;
    Dialogs &dialogs;
    Translator &translator;
    QWidget &window; // the picture lies over it
    QAbstractButton &costCentreButton; // BtnQRKostSt
    QAbstractButton &projectButton; // BtnQRProject
    QWidget &endButton; // BtnEnde, never covered by the picture
};

// What a scan does to the tabs, set by the window.
struct ScanHooks {
    // The camera has started: the typed cost-centre code is emptied (its search does not run).
    std::function<void()> cameraStarted;
    // A code for the cost centre, trimmed: into the cost-centre edit, then its search.
    std::function<void(const QString &code)> costCentreScanned;
    // A code for the project, as read: selects the project it names and shows the code in the
    // project preview. False when no project matched; the preview then stays as it was.
    std::function<bool(const QString &code)> projectScanned;
};

// The picture the frames are shown in (imgcamera). The window makes it; the scanner only shows
// and hides it.
class FramePicture {
public:
    virtual ~FramePicture() = default;
    // Shows the frame, and the picture with it.
    virtual void showFrame(const QImage &frame) = 0;
    virtual void hidePicture() = 0;
};

// The scanner as the window sees it. The scanner itself (the camera side with Qt Multimedia,
// and the QR decoder) lives in the scan library, which the window loads at the first QR tap:
// a start without a scan loads neither the media framework nor the decoder.
class ScanEngine {
public:
    static constexpr int CostCentre = 0;
    static constexpr int Project = 1;

    virtual ~ScanEngine() = default;
    // A tap on the QR button for this purpose (CostCentre or Project).
    virtual void tapped(int purpose) = 0;
    // "idle | purpose 0 | frames 4 | camera", for the self-test's state dump.
    [[nodiscard]] virtual QString stateText() const = 0;
};

// The scan library's one entry: makes the scanner, prepared, as a child of parent. Its frames
// come from the camera, or from the images of imagesDir when one is given.
using MakeScanEngine = ScanEngine *(*)(const ScannerParts &parts, const ScanHooks &hooks,
    const QString &imagesDir, FramePicture &picture, QObject *parent);
inline constexpr char MakeScanEngineSymbol[] = "vyscan_make_engine";

// "camera", or "images DIR" when the frames come from a folder.
[[nodiscard]] inline QString describeFrameSource(const QString &imagesDir)
{
    return imagesDir.isEmpty() ? QStringLiteral("camera") : QStringLiteral("images ") + imagesDir;
}
