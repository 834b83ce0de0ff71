/*
 * Converts punches to and from offline-table rows, names punch kinds for display and writes
 * coordinates as text whatever the locale. queueRow and punchOf carry the fields one for one, the
 * time through DayTime's SQL text and the kind as its integer code. FormatCoord chooses scientific
 * or fixed notation by magnitude and then strips trailing zeros.
 */
#include "booking/buchrec.h"

#include <algorithm>
#include <charconv>
#include <cmath>

QString PunchKindText(PunchKind kind)
{
    switch (kind) {
    case PunchKind::Automatik:
        return QStringLiteral("Automatik");
    case PunchKind::Kostenstelle:
        return QStringLiteral("Kostenstelle ");
    case PunchKind::Abwesenheit:
        return QStringLiteral("Abwesenheit");
    case PunchKind::Projekt:
        return QStringLiteral("Projekt");
    case PunchKind::Kommt:
        return QStringLiteral("Kommt");
    case PunchKind::Geht:
        return QStringLiteral("Geht ");
    }
    // Only a code that matches no enumerator gets here; it is written as its number.
    return QString::number(kindCode(kind));
}

PunchQueue::Row queueRow(const Buchrec &punch)
{
    return {
        punch.Zeit.sqlText(), kindCode(punch.Art), punch.Stat, punch.KostSt, punch.Lon, punch.Lat};
}

Buchrec punchOf(const PunchQueue::Row &row)
{
    Buchrec b;
    b.Zeit = DayTime::fromSqlText(row.zeit);
    // Any stored integer becomes a PunchKind as it is, whether it names a kind or not.
    b.Art = PunchKind(row.art);
    b.Stat = row.stat;
    b.KostSt = row.kostSt;
    b.Lon = row.lon;
    b.Lat = row.lat;
    return b;
}

namespace {

QString stripZeros(QString digits)
{
    // Only a text with a decimal point loses trailing zeros, so "100" keeps its own.
    if (digits.contains(QLatin1Char('.'))) {
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    return digits;
}

} // namespace

QString FormatCoord(double value)
{
    // Zero is written as "0"; infinities and NaN are left to QString::number.
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    // std::to_chars writes "." whatever the process's locale says; snprintf would write the
    // C locale's separator ("8,68245" once a German locale is set).
    char buf[512];
    const double magnitude = std::fabs(value);
    // Precision 14 after the point gives 15 significant digits in total.
    if (magnitude < 0.00001 || magnitude >= 1e15) {
        // Mantissa with 15 significant digits, then "E" and the exponent without a plus
        // sign or leading zeros.
        const auto r
            = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
        const QString text = QString::fromLatin1(buf, r.ptr - buf);
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        const QString mantissa = stripZeros(text.left(e));
        // toInt drops the sign and leading zeros of "-06": 1e-6 comes out as mantissa "1" and
        // exponent -6, giving "1E-6".
        const int exponent = text.mid(e + 1).toInt();
        return mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    // Fixed notation with as many decimals as 15 significant digits leave.
    const int intDigits = int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::max(0, 15 - intDigits);
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return stripZeros(QString::fromLatin1(buf, r.ptr - buf));
}
