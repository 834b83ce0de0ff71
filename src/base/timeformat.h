#pragma once

#include <QLocale>
#include <QString>

// The separator between hours and minutes of the locale's short time format (":" in most,
// "." in Finnish); ":" when the format shows none. A quoted literal ("HH 'h' mm") is given
// without its quotes.
[[nodiscard]] QString TimeSeparator(const QLocale &locale);
