#pragma once

#include "base/daytime.h"
#include "store/punchqueue.h"

#include <QString>

// The kind of a punch, as the server and the offline table know it. A code read back that
// names none of these (a row of another version, a server's own kind) is carried as it is:
// stored, sent and shown with its number, so no switch over a kind has a default.
enum class PunchKind : int {
    Automatik = 0, // "Kommen - Gehen": the server decides in or out
    Kostenstelle = 1,
    Abwesenheit = 5,
    Projekt = 9, // the project in Stat, the work type in KostSt
    Kommt = 1000, // display only
    Geht = 2000, // display only
};

// The code of a kind as requests and the offline table carry it.
[[nodiscard]] constexpr int kindCode(PunchKind kind)
{
    return static_cast<int>(kind);
}

// One punch: a clock-in or -out, a cost-centre, project or absence booking, or a correction.
// A plain value; whoever sends it gets a copy.
struct Buchrec {
    DayTime Zeit; // when; not set (0) means the punch cannot be sent
    PunchKind Art = PunchKind::Automatik;
    int Stat = 0; // absence reason (a project punch: its project), 0 none
    int KostSt = 0; // cost centre (a project punch: its work type), 0 none
    double Lon = 0; // 0 when no position is known, -1 for a correction
    double Lat = 0;

    // A project punch keeps its project and work type in the columns and request fields of the
    // absence reason and the cost centre; these name what they hold there.
    [[nodiscard]] int project() const { return Stat; }
    [[nodiscard]] int workType() const { return KostSt; }
    void setProject(int lnr) { Stat = lnr; }
    void setWorkType(int lnr) { KostSt = lnr; }
};

// The display word of a kind; "Kostenstelle " and "Geht " end with a blank, a code that names
// no kind is written in decimal ("3", "-7").
[[nodiscard]] QString PunchKindText(PunchKind kind);

// A punch as the offline table holds it, and back (an invalid time when ZEIT does not read
// back).
[[nodiscard]] PunchQueue::Row queueRow(const Buchrec &punch);
[[nodiscard]] Buchrec punchOf(const PunchQueue::Row &row);

// A coordinate as requests and the offline table carry it: at most 15 significant digits,
// no trailing zeros, "." as the separator whatever the locale, and scientific notation
// ("1E-6", "1.2345E-6") below 0.00001.
[[nodiscard]] QString FormatCoord(double value);
