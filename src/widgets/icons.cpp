/*
 * Draws every icon into a 64-by-64 transparent pixmap through one helper that turns on
 * antialiasing and sets a round-capped 4-pixel pen, then runs the icon's own painting function and
 * wraps the result in a QIcon. Icons that need other strokes or fills set their own pens and
 * brushes, and clock and clockPlus share one face.
 */
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace Icons {

namespace {

constexpr int Size = 64;

QIcon draw(const std::function<void(QPainter &)> &paint)
{
    QPixmap pm(Size, Size);
    // A new QPixmap's contents are undefined, so it is cleared first to keep the corners outside
    // the drawing transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paint(p);
    return QIcon(pm);
}

// A white disc with two hands from the centre, one up by 0.65 of the radius and one right by half
// of it: at radius 26 these are 16.9 and 13.
void clockFace(QPainter &p, QPointF c, qreal r)
{
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    p.drawLine(c, c + QPointF(0, -r * 0.65));
    p.drawLine(c, c + QPointF(r * 0.5, 0));
}

} // namespace

QIcon clock()
{
    return draw([](QPainter &p) { clockFace(p, {32, 32}, 26); });
}

QIcon clockPlus()
{
    return draw([](QPainter &p) {
        // The face moves left and shrinks, to centre 28 and radius 22, reaching x 50, so that the
        // plus from x 46 to 62 sits in the top right corner.
        clockFace(p, {28, 32}, 22);
        p.setPen(QPen(QColor(0x20, 0x80, 0x20), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(54, 6), QPointF(54, 22));
        p.drawLine(QPointF(46, 14), QPointF(62, 14));
    });
}

QIcon tools()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 50), QPointF(42, 22)); // spanner handle
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 4));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 200 and sweeps 260, leaving a
        // 100-degree gap.
        p.drawArc(QRectF(36, 6, 22, 22), 200 * 16, 260 * 16);
        p.setPen(QPen(QColor(0x80, 0x50, 0x20), 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(50, 50)); // hammer handle
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 10, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
    });
}

QIcon sheet()
{
    return draw([](QPainter &p) {
        QPainterPath path;
        path.moveTo(14, 6);
        path.lineTo(40, 6);
        path.lineTo(52, 18);
        path.lineTo(52, 58);
        path.lineTo(14, 58);
        path.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(path);
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 3));
        // y takes 26, 34 and 42, giving three lines, since 50 is past 48.
        for (int y = 26; y <= 48; y += 8)
            p.drawLine(QPointF(21, y), QPointF(45, y));
    });
}

QIcon gear()
{
    return draw([](QPainter &p) {
        p.setBrush(QColor(0x90, 0x90, 0x90));
        QPainterPath teeth;
        const QPointF c(32, 32);
        // Eight tooth discs every 45 degrees, centred 22 from the middle with radius 6, reach out
        // to 28; the 20-radius body drawn next covers their inner halves.
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(i * 45.0);
            const QPointF d(qCos(a), qSin(a));
            teeth.addEllipse(c + d * 22, 6, 6);
        }
        p.drawPath(teeth);
        p.drawEllipse(c, 20, 20);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 8, 8);
    });
}

QIcon stop()
{
    return draw([](QPainter &p) {
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees puts two corners at equal height on each side, so the top
            // and bottom edges are flat.
            const qreal a = qDegreesToRadians(22.5 + i * 45.0);
            octagon << QPointF(32 + 28 * qCos(a), 32 + 28 * qSin(a));
        }
        p.setBrush(QColor(0xCC, 0x22, 0x22));
        p.setPen(QPen(Qt::white, 3));
        p.drawPolygon(octagon);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(16, 28, 32, 8));
    });
}

QIcon qrCode()
{
    return draw([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Each finder is three nested squares of 18, 12 and 6, each inset by 3 from the one
        // before.
        auto finder = [&](qreal x, qreal y) {
            p.setBrush(Qt::black);
            p.drawRect(QRectF(x, y, 18, 18));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(x + 3, y + 3, 12, 12));
            p.setBrush(Qt::black);
            p.drawRect(QRectF(x + 6, y + 6, 6, 6));
        };
        finder(4, 4);
        finder(42, 4);
        finder(4, 42);
        p.setBrush(Qt::black);
        static const int cells[][2] = {{26, 6}, {32, 12}, {26, 20}, {44, 28}, {30, 30}, {38, 36},
            {50, 42}, {26, 44}, {34, 50}, {44, 54}, {54, 56}, {6, 28}};
        for (const auto &c : cells)
            p.drawRect(QRectF(c[0], c[1], 6, 6));
    });
}

QIcon plus()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(0x20, 0x80, 0x20), 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 10), QPointF(32, 54));
        p.drawLine(QPointF(10, 32), QPointF(54, 32));
    });
}

QIcon reload()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(0x20, 0x60, 0xA0), 7, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The arc starts at 100 degrees and sweeps 290, counterclockwise from three o'clock, so it
        // ends at 30 and leaves a 70-degree gap.
        p.drawArc(QRectF(12, 12, 40, 40), 100 * 16, 290 * 16); // open at the top right
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x60, 0xA0));
        // The head at the arc's end, pointing on round the circle.
        p.drawPolygon(QPolygonF{QPointF(30, 2), QPointF(46, 12), QPointF(30, 22)});
    });
}

} // namespace Icons
