/*
 * Finds the separator as the text between the run of hour letters and the next "m" of the locale's
 * short time pattern.
 */
#include "base/timeformat.h"

QString TimeSeparator(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (i < 0)
        return QStringLiteral(":");
    // Skips the whole run of hour letters: "HH.mm" leaves i at 2 and m at 3, giving ".".
    while (i < format.size() && format.at(i).toLower() == u'h')
        ++i;
    const qsizetype m = format.indexOf(QLatin1Char('m'), i);
    if (m <= i)
        return QStringLiteral(":");
    return format.mid(i, m - i).remove(QLatin1Char('\''));
}
