#pragma once

#include <QPlainTextEdit>

// The log memo at the bottom of the window: read-only, one line per log line, never wrapped,
// with a size grip in its lower right corner that resizes the window on a desktop (it hides
// itself on a full-screen phone window).
class LogMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogMemo(QWidget *parent = nullptr);

    // Appends one line at the next turn of the event loop, together with every other line that
    // came before it: a run that logs a line per punch adds its lines in one edit, and an edit
    // of two lines or more lays nothing out (the shown lines are laid out when they are drawn),
    // where a single line is laid out at once, with the line before it. The memo keeps at least
    // the log's newest Log::MemoLines lines: older ones are dropped a hundred at a time, since
    // dropping one line per append costs a layout of the document each time.
    void appendLine(const QString &line);
    // Adds the lines still waiting now.
    void flush();
    static constexpr int TrimSlack = 100;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeGrip();
    QWidget *m_grip = nullptr;
    QStringList m_pending;
    bool m_flushPosted = false;
};
