#pragma once

#include <QPlainTextEdit>

// The log memo at the bottom of the window: read-only, one line per log line, never wrapped,
// with a size grip in its lower right corner that resizes the window on a desktop (it hides
// itself on a full-screen phone window).
class LogMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogMemo(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeGrip();
    QWidget *m_grip = nullptr;
};
