#pragma once

#include "scan/framesource.h"
#include "scan/scanparts.h"

#include <QMediaCaptureSession>
#include <memory>

class QCamera;

// The device's camera: the back camera when there is one, else the default; the format nearest
// 1280×720; continuous auto-focus where the camera has it. The camera is made at each start,
// so a camera plugged in later is found.
class CameraSource final : public FrameSource {
    Q_OBJECT
public:
    explicit CameraSource(QObject *parent = nullptr);
    ~CameraSource() override;

    [[nodiscard]] bool available() const override;
    [[nodiscard]] bool start(QVideoSink *sink, QString *error) override;
    void stop() override;
    [[nodiscard]] bool isActive() const override;
    [[nodiscard]] QString describe() const override;

private:
    // Made at the first start, like the camera: it loads the media framework.
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
};
