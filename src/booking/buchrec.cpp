#include "booking/buchrec.h"

#include <cmath>
#include <cstdio>

QString PunchKindText(int code)
{
    switch (code) {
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
    default:
        return QString::number(code);
    }
}

namespace {

QString stripZeros(QString digits)
{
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
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    const double magnitude = std::fabs(value);
    if (magnitude < 0.00001 || magnitude >= 1e15) {
        // Mantissa with 15 significant digits, then "E" and the exponent without a plus
        // sign or leading zeros.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14E", value);
        const QString text = QString::fromLatin1(buf);
        const qsizetype e = text.indexOf(QLatin1Char('E'));
        const QString mantissa = stripZeros(text.left(e));
        const int exponent = text.mid(e + 1).toInt();
        return mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    // Fixed notation with as many decimals as 15 significant digits leave.
    const int intDigits = int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::max(0, 15 - intDigits);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return stripZeros(QString::fromLatin1(buf));
}
