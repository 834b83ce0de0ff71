#pragma once

#include "scan/scanparts.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

// Where the camera picture lies over the window: 5 from the top, 50 from the left, 2 from the
// right, 195 high; made smaller so that it covers none of the given rectangles (the end button
// and the QR buttons must stay reachable, a second tap stops the camera). A rectangle in the
// right half cuts the picture's right edge, one in the left half its lower edge.
[[nodiscard]] QRect cameraOverlayRect(const QSize &window, const QList<QRect> &keepClear);

// imgcamera: the camera picture, a child of the window laid over the top bar and the tabs. It
// shows the latest frame scaled to its height with the aspect kept, and keeps itself placed
// when the window changes size.
class CameraView : public QWidget, public FramePicture {
    Q_OBJECT
public:
    static constexpr int Height = 195;

    explicit CameraView(QWidget *window);

    // The controls the picture must never cover; only the visible ones count.
    void keepClear(const QList<QWidget *> &controls);
    void showFrame(const QImage &frame) override;
    void hidePicture() override { hide(); }
    // Lays the picture where it belongs now (the shown tab decides which buttons count).
    void place();

    [[nodiscard]] int shownFrames() const { return m_shown; }
    [[nodiscard]] const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_keepClear;
    QImage m_image;
    int m_shown = 0;
};
