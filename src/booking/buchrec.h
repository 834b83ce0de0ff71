#pragma once

#include "base/daytime.h"

#include <QString>

// One punch: a clock-in or -out, a cost-centre, project or absence booking, or a correction.
// A plain value; whoever sends it gets a copy.
struct Buchrec {
    DayTime Zeit; // when; not set (0) means the punch cannot be sent
    int Art = 0; // punch kind, see PunchKind
    int Stat = 0; // absence reason (kind 9: project), 0 none
    int KostSt = 0; // cost centre (kind 9: work type), 0 none
    double Lon = 0; // 0 when no position is known, -1 for a correction
    double Lat = 0;
};

namespace PunchKind {
inline constexpr int Automatik = 0; // "Kommen - Gehen": the server decides in or out
inline constexpr int Kostenstelle = 1;
inline constexpr int Abwesenheit = 5;
inline constexpr int Projekt = 9;
inline constexpr int Kommt = 1000; // display only
inline constexpr int Geht = 2000; // display only
} // namespace PunchKind

// The display word of a kind; "Kostenstelle " and "Geht " end with a blank.
[[nodiscard]] QString PunchKindText(int code);

// A coordinate as requests and the offline table carry it: at most 15 significant digits,
// no trailing zeros, "." as the separator whatever the locale, and scientific notation
// ("1E-6", "1.2345E-6") below 0.00001.
[[nodiscard]] QString FormatCoord(double value);
