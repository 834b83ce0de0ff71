#pragma once

#include <QMutex>
#include <QObject>
#include <QVideoFrame>

// Takes frames from the camera's thread to the UI thread. It holds one frame at most: a newer
// frame replaces one the UI thread has not taken yet, so a slow UI thread sees the latest
// picture instead of a backlog. It never waits for the UI thread: the camera's thread must not
// hang on a UI thread that is just stopping the camera.
class FrameHandOff : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread.
    void offer(const QVideoFrame &frame);
    // UI thread: forgets a frame not yet delivered.
    void drop();

Q_SIGNALS:
    // UI thread (the thread this object lives in).
    void frameReady(const QVideoFrame &frame);

private:
    void deliver();

    QMutex m_mutex; // held for a copy of the frame handle only
    QVideoFrame m_pending;
    bool m_posted = false;
};
