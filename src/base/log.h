#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcVyapp)

// The app's log: every line goes to the debug log (category "vyapp") and, cut to its first
// 50 characters, to the log memo at the bottom of the window. The memo only listens to
// lineAdded(), so the log works the same with or without a window.
class Log : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int MemoWidth = 50;
    // The memo keeps its newest lines only: a session that logs for days stays small.
    static constexpr int MemoLines = 500;

    // "MemoAdd> " + the whole text to the debug log, the first 50 characters to the memo.
    void MemoAdd(const QString &text);
    // A line that goes to the memo whole, with no debug-log line (the settings path and
    // the settings read error are shown this way).
    void appendWhole(const QString &text);
    // A line for the debug log only (the start-up steps).
    void debug(const QString &text);

    // The memo's lines, at most MemoLines of them, the newest last.
    [[nodiscard]] const QStringList &lines() const { return m_lines; }

Q_SIGNALS:
    void lineAdded(const QString &line);

private:
    void append(const QString &line);
    QStringList m_lines;
};
