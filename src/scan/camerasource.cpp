/*
 * Runs the device camera as a frame source: start() drops any earlier camera, builds a QCamera for
 * the chosen device and routes its frames through a capture session into the caller's sink. The
 * session is made once and reused, while stop() and the destructor detach camera and sink from it.
 * A camera error while running stops the source before failed() is emitted.
 */
#include "scan/camerasource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaDevices>
#include <QVideoSink>
#include <cstdlib>

namespace {

// The first back-facing input wins; with none, whatever the system reports as its default input is
// used.
QCameraDevice backOrDefault()
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &d : inputs) {
        if (d.position() == QCameraDevice::BackFace)
            return d;
    }
    return QMediaDevices::defaultVideoInput();
}

// The format whose size is nearest to 1280×720; among equals the higher frame rate.
QCameraFormat nearest720p(const QCameraDevice &device)
{
    QCameraFormat best;
    // -1 means nothing chosen yet, so the first format is always taken as a start.
    qint64 bestDistance = -1;
    for (const QCameraFormat &f : device.videoFormats()) {
        const QSize s = f.resolution();
        // Area gap plus side gaps, in 64 bits so the product cannot overflow: 1920×1080 scores
        // 1152000 + 640 + 360 = 1153000, 640×480 scores 614400 + 640 + 240 = 615280, so 640×480
        // counts as nearer.
        const qint64 distance = std::abs(qint64(s.width()) * s.height() - 1280LL * 720)
            + std::abs(s.width() - 1280) + std::abs(s.height() - 720);
        if (bestDistance < 0 || distance < bestDistance
            || (distance == bestDistance && f.maxFrameRate() > best.maxFrameRate())) {
            best = f;
            bestDistance = distance;
        }
    }
    // A device with no formats gives a null format, which start() then leaves unset.
    return best;
}

} // namespace

CameraSource::CameraSource(QObject *parent) : FrameSource(parent)
{
}

CameraSource::~CameraSource()
{
    if (m_camera) {
        // Disconnecting first keeps the error handler from calling stop() on an object being
        // destroyed.
        m_camera->disconnect(this);
        m_camera->stop();
        if (m_session) {
            m_session->setCamera(nullptr);
            m_session->setVideoSink(nullptr);
        }
    }
}

bool CameraSource::available() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool CameraSource::start(QVideoSink *sink, QString *error)
{
    stop();
    const QCameraDevice device = backOrDefault();
    m_camera = std::make_unique<QCamera>(device);
    if (m_camera->error() != QCamera::NoError) {
        if (error)
            *error = m_camera->errorString();
        // On failure m_camera stays empty, so isActive() is false and a later stop() does nothing.
        m_camera.reset();
        return false;
    }
    const QCameraFormat format = nearest720p(device);
    if (!format.isNull())
        m_camera->setCameraFormat(format);
    if (m_camera->isFocusModeSupported(QCamera::FocusModeAuto))
        m_camera->setFocusMode(QCamera::FocusModeAuto);
    connect(m_camera.get(), &QCamera::errorOccurred, this,
        [this](QCamera::Error e, const QString &text) {
            if (e == QCamera::NoError)
                return;
            stop();
            Q_EMIT failed(text);
        });
    if (!m_session)
        m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(sink);
    m_camera->start();
    return true;
}

void CameraSource::stop()
{
    if (!m_camera)
        return;
    m_camera->disconnect(this);
    m_camera->stop();
    if (m_session) {
        m_session->setCamera(nullptr);
        m_session->setVideoSink(nullptr);
    }
    // Deleted later: stop() may run inside the camera's own error signal.
    m_camera.release()->deleteLater();
}

bool CameraSource::isActive() const
{
    return m_camera && m_camera->isActive();
}

QString CameraSource::describe() const
{
    return describeFrameSource(QString());
}
