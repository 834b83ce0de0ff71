/*
 * Passes the newest frame to this object's thread: offer() overwrites one pending slot and queues
 * deliver() only when none is queued, and deliver() empties the slot and clears the flag under the
 * lock, then emits outside it.
 */
#include "scan/framehandoff.h"

#include <QMutexLocker>

void FrameHandOff::offer(const QVideoFrame &frame)
{
    bool post = false;
    {
        const QMutexLocker lock(&m_mutex);
        m_pending = frame;
        post = !m_posted;
        m_posted = true;
    }
    if (post)
        QMetaObject::invokeMethod(this, &FrameHandOff::deliver, Qt::QueuedConnection);
}

void FrameHandOff::drop()
{
    const QMutexLocker lock(&m_mutex);
    m_pending = QVideoFrame();
}

void FrameHandOff::deliver()
{
    QVideoFrame frame;
    {
        const QMutexLocker lock(&m_mutex);
        frame = m_pending;
        m_pending = QVideoFrame();
        m_posted = false;
    }
    if (frame.isValid())
        Q_EMIT frameReady(frame);
}
