/*
 * Installs a process-wide message handler that keeps the messages of category "vyapp" in a global
 * list and passes every message on to the previous handler. The destructor restores that handler.
 */
#include "support/logcapture.h"

#include <QLoggingCategory>

namespace {
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (ctx.category && qstrcmp(ctx.category, "vyapp") == 0)
        g_lines.append(msg);
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

LogCapture::LogCapture()
{
    // Turns on vyapp debug messages, which would otherwise not reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("vyapp.debug=true"));
    g_lines.clear();
    m_previous = qInstallMessageHandler(handler);
    g_previous = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_previous = nullptr;
}

QStringList LogCapture::lines() const
{
    return g_lines;
}

void LogCapture::clear()
{
    g_lines.clear();
}
