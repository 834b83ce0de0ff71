#pragma once

#include "base/typedtime.h"

#include <QAbstractSpinBox>
#include <QTime>
#include <functional>

// A time of day, typed as people write it ("07:30", "0730", "730", "7:30", "7.30", "7"). What
// the field shows is the time it gives: the text is read by parseTypedTime and nothing else, so
// no digit is reinterpreted, carried over or corrected behind the employee's back. A text that
// is no time stays as typed, also when the field loses the focus: the field is marked, its
// accessible description says why, and time() is invalid until the text is a time again.
//
// A click or tap on the hours selects the whole time, so what is typed replaces it; one on the
// minutes selects the minutes. The arrows, the keys Up, Down, Page Up and Page Down and the
// wheel step the hour or the minute at the text cursor (the wheel: under the pointer), between
// 0 and 23 or 59, without wrapping; stepping a refused text starts from the last time shown.
class TimeField : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TimeField(QWidget *parent = nullptr);

    // The time shown; invalid while the text is refused.
    [[nodiscard]] QTime time() const;
    // Shows the time as "HH:mm", the text cursor on the hours.
    void setTime(QTime time);
    [[nodiscard]] TypedTime::Refusal refusal() const { return m_refusal; }
    [[nodiscard]] bool isRefused() const { return m_refusal != TypedTime::Refusal::None; }
    // Words the reason of a refusal for a screen reader in the language of the run; without
    // it the reason stays German.
    void setWording(std::function<QString(const QString &)> wording);

    // As wide as the widest time, like the platform's time edit.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    [[nodiscard]] QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;
    [[nodiscard]] StepEnabled stepEnabled() const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Section { Hours, Minutes };
    [[nodiscard]] Section sectionAt(int cursor) const;
    // Hours: the whole text; minutes: the minutes. The text cursor stays at the section's start,
    // so the arrows step the section selected, also after the focus has gone and come back.
    void select(Section section);
    void showTime(QTime time, Section section);
    // The time read back in its one way of writing ("730" becomes "07:30"); a refused text
    // stays as typed.
    void tidy();
    void textChanged(const QString &text);
    void mark();

    TypedTime::Refusal m_refusal = TypedTime::Refusal::None;
    // Where the arrows start when the text shown is refused.
    QTime m_lastAccepted{0, 0};
    std::function<QString(const QString &)> m_wording;
};
