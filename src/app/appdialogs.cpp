#include "app/appdialogs.h"

#include "base/drawntext.h"

#include <QMessageBox>
#include <QTextStream>

void MessageBoxDialogs::showMessage(const QString &text)
{
    // A message may carry a text from outside: the box lays out its bounded prefix.
    QMessageBox::information(m_parent, QStringLiteral("VY.app"), DrawPrefix(text));
}

bool MessageBoxDialogs::confirm(const QString &text)
{
    // No is the default: Enter or a stray tap must not book a correction.
    return QMessageBox::question(m_parent, QStringLiteral("VY.app"), DrawPrefix(text),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void PrintingDialogs::showMessage(const QString &text)
{
    QTextStream out(stdout);
    out << "MSG> " << QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n")) << Qt::endl;
}

bool PrintingDialogs::confirm(const QString &text)
{
    showMessage(text);
    return false;
}
