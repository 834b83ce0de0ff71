#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QProgressBar;
class QWidget;

// Shows that the request a control started is under way, so a slow server does not look like
// a hung app. A quick answer shows nothing; once the wait is longer than DelayMs, a thin
// moving bar (a QProgressBar without range) lies along the control's lower edge and the
// control reports itself busy to assistive technology (QAccessible::State::busy). The
// control's own colours and texts stay as they are. The bar goes with the answer or the
// time-out, whichever ends the request.
//
// One indicator belongs to one control and is its child: it goes when the control goes.
class WaitIndicator : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 300;

    explicit WaitIndicator(QWidget *control);

    // The request started: the bar shows after DelayMs unless end() comes first. Nested
    // begins (a handler that asks twice) need as many ends.
    void begin();
    void end();

    [[nodiscard]] bool isShowing() const;
    // Between begin() and the last end(), shown or not yet.
    [[nodiscard]] bool isWaiting() const { return m_depth > 0; }
    [[nodiscard]] QWidget *control() const { return m_control; }

    // Makes the busy flag of marked controls visible to assistive technology; called once
    // before the first window is shown.
    static void installAccessibility();

    // True while the control's request is shown as under way.
    [[nodiscard]] static bool isBusy(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void setBusy(bool busy);
    void place();

    QWidget *m_control;
    QProgressBar *m_bar;
    QTimer m_delay;
    int m_depth = 0;
};

// Holds an indicator's wait for the life of a handler: begin() now, end() on every way out.
class WaitShown {
public:
    explicit WaitShown(WaitIndicator *indicator) : m_indicator(indicator)
    {
        if (m_indicator)
            m_indicator->begin();
    }
    ~WaitShown()
    {
        if (m_indicator)
            m_indicator->end();
    }
    WaitShown(const WaitShown &) = delete;
    WaitShown &operator=(const WaitShown &) = delete;

private:
    QPointer<WaitIndicator> m_indicator;
};
