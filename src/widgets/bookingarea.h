#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;

// The booking area: a rectangle with a fill colour, its outline drawn along the bottom and
// right edges only, and a centred bold label. A tap anywhere on it (label included) emits
// tapped() while it is enabled.
class BookingArea : public QWidget {
    Q_OBJECT
public:
    BookingArea(const QString &objectName, const QString &labelName, QWidget *parent = nullptr);

    static constexpr QRgb LightGrey = 0xFFD3D3D3;
    static constexpr QRgb LightGreen = 0xFF90EE90;
    static constexpr QRgb Salmon = 0xFFFA8072;
    static constexpr QRgb YellowGreen = 0xFF9ACD32;
    static constexpr QRgb SpringGreen = 0xFF00FF7F;
    static constexpr QRgb Tomato = 0xFFFF6347;

    void setFill(QRgb argb);
    [[nodiscard]] QRgb fill() const { return m_fill; }
    void setText(const QString &text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QLabel *label() const { return m_label; }
    // The label's colour on the current fill, in every state: black or white, whichever stands
    // out more (WCAG contrast ratio).
    [[nodiscard]] QColor labelColor() const;
    // "label | fill FFRRGGBB | enabled/disabled", for the self-test's state dump.
    [[nodiscard]] QString stateText() const;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateState();
    void updateLabelColor();
    QLabel *m_label = nullptr;
    QRgb m_fill = LightGrey;
};

// The contrast ratio of two colours as WCAG 2 defines it: 1 (none) to 21 (black on white).
[[nodiscard]] double ContrastRatio(QRgb a, QRgb b);

// Fills an area with yellow-green and lets it be seen for 100 ms while a punch is on its way;
// the window goes on answering meanwhile.
QCoro::Task<> FlashRect(BookingArea *area);
// The flash of a tapped punch: whether the area is still there afterwards (when it is not, the
// window is going).
QCoro::Task<bool> flashTapped(QPointer<BookingArea> area);
