#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QVideoSink;

// Where the scanner's frames come from: the camera, or a folder of images standing in for it.
// Every kind feeds the one video sink it is given; frames may arrive on any thread.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is anything to start: a camera, or at least one image.
    [[nodiscard]] virtual bool available() const = 0;
    // Starts feeding the sink. False, with the reason in error, when it cannot start.
    [[nodiscard]] virtual bool start(QVideoSink *sink, QString *error) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // "camera" or "images DIR", for the self-test's state line.
    [[nodiscard]] virtual QString describe() const = 0;

Q_SIGNALS:
    // The running source failed; it has stopped.
    void failed(const QString &error);
};

// The camera source, or the image folder when one is given.
[[nodiscard]] std::unique_ptr<FrameSource> makeFrameSource(const QString &imagesDir);
