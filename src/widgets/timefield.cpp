#include "widgets/timefield.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>

namespace {

// Longer texts are no time either; the bound keeps a paste from filling the field.
constexpr int MaxTyped = 16;

// A refused time on a light red ground, readable in a light and in a dark theme.
const QColor RefusedGround(0xff, 0xcc, 0xcc);
const QColor RefusedText(0x80, 0x00, 0x00);

} // namespace

TimeField::TimeField(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TimeField::textChanged);
    setTime(QTime(0, 0));
}

QTime TimeField::time() const
{
    return parseTypedTime(text()).time;
}

void TimeField::setTime(QTime time)
{
    lineEdit()->setText(time.isValid() ? typedTimeText(time) : QString());
    lineEdit()->setCursorPosition(0);
}

void TimeField::setWording(std::function<QString(const QString &)> wording)
{
    m_wording = std::move(wording);
    mark();
}

QSize TimeField::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    int w = 0;
    for (const QTime t : {QTime(0, 0), QTime(23, 59)})
        w = std::max(w, fm.horizontalAdvance(typedTimeText(t) + QLatin1Char(' ')));
    w += 2; // the blinking cursor's room
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(
        QStyle::CT_SpinBox, &opt, QSize(w, lineEdit()->sizeHint().height()), this);
}

QSize TimeField::minimumSizeHint() const
{
    return sizeHint();
}

QValidator::State TimeField::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    if (input.size() > MaxTyped)
        return QValidator::Invalid;
    // Everything else is taken as typed: a text on its way to a time ("7:3") and one that is
    // none ("25:00") stay visible, refused, instead of being dropped or turned into another time.
    return parseTypedTime(input).accepted() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TimeField::fixup(QString &input) const
{
    if (const TypedTime typed = parseTypedTime(input); typed.accepted())
        input = typedTimeText(typed.time);
}

TimeField::Section TimeField::sectionAt(int cursor) const
{
    const qsizetype minutes = typedMinutesStart(text());
    return minutes >= 0 && cursor >= minutes ? Section::Minutes : Section::Hours;
}

void TimeField::select(Section section)
{
    const QString t = text();
    const int size = int(t.size());
    const qsizetype minutes = typedMinutesStart(t);
    // Selected backwards: the cursor at the start of what is selected.
    if (section == Section::Minutes && minutes >= 0)
        lineEdit()->setSelection(size, int(minutes) - size);
    else
        lineEdit()->setSelection(size, -size);
}

void TimeField::showTime(QTime time, Section section)
{
    lineEdit()->setText(typedTimeText(time));
    select(section);
}

void TimeField::tidy()
{
    QString t = text();
    fixup(t);
    if (t == text())
        return;
    const Section section = sectionAt(lineEdit()->cursorPosition());
    const bool selected = lineEdit()->hasSelectedText();
    lineEdit()->setText(t);
    if (selected)
        select(section);
    else
        lineEdit()->setCursorPosition(section == Section::Minutes ? int(typedMinutesStart(t)) : 0);
}

void TimeField::stepBy(int steps)
{
    const Section section = sectionAt(lineEdit()->cursorPosition());
    const QTime shown = time();
    const QTime from = shown.isValid() ? shown : m_lastAccepted;
    int hour = from.hour();
    int minute = from.minute();
    if (section == Section::Hours)
        hour = std::clamp(hour + steps, 0, 23);
    else
        minute = std::clamp(minute + steps, 0, 59);
    showTime(QTime(hour, minute), section);
}

QAbstractSpinBox::StepEnabled TimeField::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const QTime shown = time();
    const QTime at = shown.isValid() ? shown : m_lastAccepted;
    const bool hours = sectionAt(lineEdit()->cursorPosition()) == Section::Hours;
    const int value = hours ? at.hour() : at.minute();
    StepEnabled enabled = StepNone;
    if (value < (hours ? 23 : 59))
        enabled |= StepUpEnabled;
    if (value > 0)
        enabled |= StepDownEnabled;
    return enabled;
}

void TimeField::focusInEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusInEvent(event);
    // Reached with the tab key: as after a click on the hours.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        select(Section::Hours);
}

void TimeField::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    tidy();
}

void TimeField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        tidy();
        QAbstractSpinBox::keyPressEvent(event); // editingFinished, and on to a default button
        select(Section::Hours);
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TimeField::wheelEvent(QWheelEvent *event)
{
    const QPoint at = lineEdit()->mapFromParent(event->position().toPoint());
    if (lineEdit()->rect().contains(at))
        select(sectionAt(lineEdit()->cursorPositionAt(at)));
    QAbstractSpinBox::wheelEvent(event);
}

bool TimeField::eventFilter(QObject *watched, QEvent *event)
{
    // Left to itself the text would put its cursor where the click landed, and the digits
    // typed would go in between the ones there.
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            setFocus(Qt::MouseFocusReason);
            select(sectionAt(lineEdit()->cursorPositionAt(mouse->position().toPoint())));
            return true;
        }
        case QEvent::MouseMove:
            // A finger that slides a little while it taps keeps what the tap selected.
            if (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

void TimeField::textChanged(const QString &text)
{
    const TypedTime typed = parseTypedTime(text);
    if (typed.accepted())
        m_lastAccepted = typed.time;
    if (typed.refusal == m_refusal)
        return;
    m_refusal = typed.refusal;
    mark();
}

void TimeField::mark()
{
    if (!isRefused()) {
        // The inherited colours again.
        setPalette(QPalette());
        lineEdit()->setPalette(QPalette());
        setAccessibleDescription(QString());
        return;
    }
    QPalette refused;
    refused.setColor(QPalette::Base, RefusedGround);
    refused.setColor(QPalette::Text, RefusedText);
    setPalette(refused);
    // The text is drawn by the edit inside; under a style sheet it keeps a palette of its own.
    lineEdit()->setPalette(refused);
    const QString why = refusalText(m_refusal);
    setAccessibleDescription(m_wording ? m_wording(why) : why);
}
