/*
 * Sends log lines to the "vyapp" debug category and to an in-memory memo list of bounded size that
 * signals each added line.
 */
#include "base/log.h"

Q_LOGGING_CATEGORY(lcVyapp, "vyapp")

void Log::MemoAdd(const QString &text)
{
    qCDebug(lcVyapp).noquote() << "MemoAdd> " + text;
    append(text.left(MemoWidth));
}

void Log::appendWhole(const QString &text)
{
    append(text);
}

void Log::debug(const QString &text)
{
    qCDebug(lcVyapp).noquote() << text;
}

void Log::append(const QString &line)
{
    m_lines.append(line);
    // One line comes in and at most one goes out, so the list never grows past MemoLines.
    if (m_lines.size() > MemoLines)
        m_lines.removeFirst();
    Q_EMIT lineAdded(line);
}
