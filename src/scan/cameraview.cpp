/*
 * Lays the camera picture over the window and paints it. cameraOverlayRect shrinks a fixed strip
 * around given rectangles, and place() supplies the visible controls' rectangles in window
 * coordinates and raises the view. Every showFrame() re-places the view before keeping the newest
 * frame, which paintEvent draws centred with its aspect kept.
 */
#include "scan/cameraview.h"

#include <QEvent>
#include <QPainter>

QRect cameraOverlayRect(const QSize &window, const QList<QRect> &keepClear)
{
    constexpr int gap = 2;
    // Width window−52 leaves 50 on the left and 2 on the right; a window 52 wide or less gives an
    // invalid rectangle at once.
    QRect r(50, 5, window.width() - 52, CameraView::Height);
    for (const QRect &k : keepClear) {
        if (!r.isValid() || !r.intersects(k))
            continue;
        // The half is judged on the rectangle as cut so far: in an 800-wide window r spans
        // 50..797, middle 424; a control at left 700 sets the right edge to 697, leaving a 2-pixel
        // gap, one at left 100 and top 150 sets the bottom to 147.
        if (k.left() >= r.left() + r.width() / 2)
            r.setRight(k.left() - gap - 1);
        else
            r.setBottom(k.top() - gap - 1);
    }
    // A rectangle cut to nothing becomes empty at its corner, so setGeometry never gets a negative
    // size.
    return r.isValid() ? r : QRect(r.topLeft(), QSize(0, 0));
}

CameraView::CameraView(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("imgcamera"));
    setAccessibleName(QStringLiteral("Kamerabild"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    window->installEventFilter(this);
    hide();
}

void CameraView::keepClear(const QList<QWidget *> &controls)
{
    m_keepClear.clear();
    for (QWidget *w : controls)
        m_keepClear << w;
}

void CameraView::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    QList<QRect> keep;
    for (const QPointer<QWidget> &w : m_keepClear) {
        // Hidden controls, including those on a tab not shown, do not shrink the picture.
        if (w && w->isVisibleTo(window))
            keep << QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    setGeometry(cameraOverlayRect(window->size(), keep));
    raise();
}

void CameraView::showFrame(const QImage &frame)
{
    ++m_shown;
    place(); // the shown tab may have changed which buttons are there
    // A fast scale to the height shown: the UI thread has a frame to paint 30 times a second.
    m_image = frame.height() > height() && height() > 0
        ? frame.scaledToHeight(height(), Qt::FastTransformation)
        : frame;
    update();
    show();
}

void CameraView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(
        QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, m_image);
}

void CameraView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
}

bool CameraView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}
