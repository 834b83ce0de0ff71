/*
 * Parses the times people type into the correction field, locates the minutes in such a text and
 * words each refusal. parseTypedTime trims the text, splits it into hour and minute digits by
 * separator or by length, checks that both are ASCII digits and then checks their ranges.
 * typedMinutesStart applies the same splitting to tell where the minutes begin.
 */
#include "base/typedtime.h"

namespace {

bool allDigits(QStringView s)
{
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false; // ASCII digits only: what a keyboard's number row types
    }
    // An empty part counts as no digits, so ":30" (no hours) is refused as NotATime.
    return !s.isEmpty();
}

int number(QStringView digits)
{
    int n = 0;
    for (const QChar c : digits)
        n = n * 10 + (c.unicode() - u'0');
    return n;
}

qsizetype separatorIn(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u':' || s[i] == u'.')
            return i;
    }
    return -1;
}

} // namespace

TypedTime parseTypedTime(QStringView typed)
{
    const QStringView s = typed.trimmed();
    if (s.isEmpty())
        return {};
    QStringView hours;
    QStringView minutes;
    if (const qsizetype sep = separatorIn(s); sep >= 0) {
        hours = s.first(sep);
        minutes = s.sliced(sep + 1);
        // A lone minute digit could be "7:3" on its way to "7:30": never read as 07:03.
        if (hours.size() > 2 || minutes.size() != 2)
            return {QTime(), TypedTime::Refusal::NotATime};
    } else if (s.size() <= 2) {
        hours = s;
    } else if (s.size() <= 4) {
        // Three or four digits: the last two are minutes, so "730" gives hours "7" and minutes
        // "30".
        hours = s.first(s.size() - 2);
        minutes = s.last(2);
    } else {
        return {QTime(), TypedTime::Refusal::NotATime};
    }
    if (!allDigits(hours) || (!minutes.isEmpty() && !allDigits(minutes)))
        return {QTime(), TypedTime::Refusal::NotATime};
    const int h = number(hours);
    // With no minutes, the empty view gives 0, so "7" reads as 07:00.
    const int m = number(minutes);
    if (h > 23)
        return {QTime(), TypedTime::Refusal::HourTooLarge};
    if (m > 59)
        return {QTime(), TypedTime::Refusal::MinuteTooLarge};
    return {QTime(h, m), TypedTime::Refusal::None};
}

QString typedTimeText(QTime time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

qsizetype typedMinutesStart(QStringView typed)
{
    // The separator is searched in the untrimmed text, so its offset is already relative to typed.
    if (const qsizetype sep = separatorIn(typed); sep >= 0)
        return sep + 1;
    const QStringView s = typed.trimmed();
    if (s.size() < 3 || s.size() > 4 || !allDigits(s))
        return -1;
    // Offset of the trimmed view within typed, plus its length, minus two: " 0730" gives 1 + 4 - 2
    // = 3.
    return (s.data() - typed.data()) + s.size() - 2;
}

QString refusalText(TypedTime::Refusal refusal)
{
    switch (refusal) {
    case TypedTime::Refusal::None:
        return {};
    case TypedTime::Refusal::Empty:
        return QStringLiteral("Bitte Uhrzeit angeben");
    case TypedTime::Refusal::NotATime:
        return QStringLiteral("Uhrzeit als hh:mm eingeben");
    case TypedTime::Refusal::HourTooLarge:
        return QStringLiteral("Stunden nur von 0 bis 23");
    case TypedTime::Refusal::MinuteTooLarge:
        return QStringLiteral("Minuten nur von 0 bis 59");
    }
    // Reached only for a value that matches none of the named refusals.
    return {};
}
