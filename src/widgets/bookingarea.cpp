/*
 * A tappable coloured panel. setFill stores the colour and picks a black or white label by
 * contrast. setText shows a bounded prefix as plain text. Each change rewrites the "stateText"
 * property and the accessible description. Painting fills the whole rectangle and outlines only
 * the bottom and right edges. Releasing the mouse inside it, or Space, Return or Enter, emits
 * tapped() only while it is enabled. FlashRect paints yellow-green at once, then yields for 100
 * ms.
 */
#include "widgets/bookingarea.h"

#include "base/drawntext.h"

#include <QCoroTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

BookingArea::BookingArea(const QString &objectName, const QString &labelName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAccessibleName(QStringLiteral("Buchen"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_label = new QLabel(this);
    m_label->setObjectName(labelName);
    m_label->setAlignment(Qt::AlignCenter);
    // The preview holds codes and names from outside (a scanned code, the server's master
    // data): shown as they are, never as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_label->setFont(f);
    // A tap on the text is a tap on the area.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    updateLabelColor();
    updateState();
}

namespace {

double channel(int c8)
{
    const double c = c8 / 255.0;
    // Converts an sRGB component to linear light: values up to 0.04045 (about 10 of 255) scale
    // linearly, above that a 2.4 power curve applies. 0 gives 0 and 255 gives 1.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

} // namespace

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offsets keep the ratio finite: white against black gives 1.05/0.05 = 21, any colour
    // against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor BookingArea::labelColor() const
{
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    // LightGrey D3D3D3 has a luminance of about 0.65: against black (0.70/0.05 = 14), against
    // white (1.05/0.70 = 1.5), so black is chosen. A tie also goes to black.
    return ContrastRatio(black, m_fill) >= ContrastRatio(white, m_fill) ? QColor(black)
                                                                        : QColor(white);
}

void BookingArea::updateLabelColor()
{
    // A disabled area ("gebucht!", the idle caption) stays legible: no greyed-out text.
    QPalette pal = m_label->palette();
    // Every group gets the same colour, so a disabled or inactive window does not fade the text.
    for (const QPalette::ColorGroup group :
        {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, labelColor());
    m_label->setPalette(pal);
}

void BookingArea::setFill(QRgb argb)
{
    m_fill = argb;
    updateLabelColor();
    // stateText includes the fill, so the property must be rewritten after m_fill changes.
    updateState();
    update();
}

void BookingArea::setText(const QString &text)
{
    // A preview holds names from outside: the label lays out the bounded prefix only.
    m_label->setText(DrawPrefix(text));
    updateState();
}

QString BookingArea::text() const
{
    return m_label->text();
}

QString BookingArea::stateText() const
{
    return QStringLiteral("%1 | fill %2 | %3")
        .arg(QString(text()).replace(QLatin1Char('\n'), QLatin1String("\\n")),
            QString::number(m_fill, 16).toUpper().rightJustified(8, QLatin1Char('0')),
            isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}

void BookingArea::updateState()
{
    // The self-test dump reads this property instead of the label alone.
    setProperty("stateText", stateText());
    setAccessibleDescription(text());
}

void BookingArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(m_fill));
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    // Shrinking by one pixel puts the lines on the last row and column inside the widget, not just
    // outside it.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void BookingArea::mouseReleaseEvent(QMouseEvent *event)
{
    // The position is checked on release, so a press dragged off the area before release emits
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && isEnabled())
        Q_EMIT tapped();
}

void BookingArea::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)
        && isEnabled()) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BookingArea::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Enabling or disabling changes the state text's last field.
    if (event->type() == QEvent::EnabledChange)
        updateState();
}

QCoro::Task<> FlashRect(BookingArea *area)
{
    area->setFill(BookingArea::YellowGreen);
    // repaint draws at once, so the flash is visible before the coroutine yields.
    area->repaint();
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
}

QCoro::Task<bool> flashTapped(QPointer<BookingArea> area)
{
    // An area already gone reports false without flashing.
    if (!area)
        co_return false;
    co_await FlashRect(area);
    // The area may be deleted during the 100 ms wait; the QPointer reports that.
    co_return !area.isNull();
}
