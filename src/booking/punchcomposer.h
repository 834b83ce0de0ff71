#pragma once

#include "booking/buchrec.h"
#include "booking/positiontracker.h"

#include <QString>
#include <QTime>
#include <variant>

class Database;
class QLocale;
class Translator;

// What the employee asks to book, before a tap gives it its time and position. Each booking
// area turns its buttons and pickers into one of these and lets composePunch make the punch;
// a new kind is one PunchKind value plus the cases the compiler then asks for here.
namespace PunchIntent {
// "Kommen - Gehen": no reason, no cost centre.
struct ComingGoing { };
// An absence reason picked on the first tab (0, the header: none): always a plain kind-0
// punch without a cost centre.
struct Absence {
    int reason = 0;
};
// "Kostenstelle buchen": a cost-centre punch whose cost centre is still to be picked.
struct CostCentreBooking { };
// A cost centre picked or typed on the first tab (0: none). The kind stays: on a cost-centre
// punch it is the booking, on a kind-0 punch it rides along.
struct CostCentre {
    int centre = 0;
};
// A project with a work type ("------" is 0), taking the position of the first tab's punch.
struct Project {
    int project = 0;
    int workType = 0;
    Location at;
};
// A correction of a past punch: its type ("Ko/Ge", "Status", "Kostst."), the day and time,
// and the number of the entry chosen beside the type (0 for the header).
struct Correction {
    PunchKind type = PunchKind::Automatik;
    DayTime at;
    int chosen = 0;
};
} // namespace PunchIntent

using Intent
    = std::variant<PunchIntent::ComingGoing, PunchIntent::Absence, PunchIntent::CostCentreBooking,
        PunchIntent::CostCentre, PunchIntent::Project, PunchIntent::Correction>;

// The punch an intent makes of the pending one. What the intent does not name stays as it
// was; a punch of the first tab is not set in time until its tap, a correction carries no
// position (-1, -1).
[[nodiscard]] Buchrec composePunch(const Buchrec &pending, const Intent &intent);

// Why a correction cannot be booked as it stands: its message (untranslated), or a null text.
// An absence needs a reason chosen (`chosenIndex` > 0, the header being 0) and takes any time,
// midnight and days ahead included; every other type needs a time other than 00:00 that lies
// before `now`.
[[nodiscard]] QString correctionProblem(
    PunchKind type, QTime time, int chosenIndex, DayTime at, DayTime now);

// What the first tab's booking area shows for its pending punch, without the position line.
struct PunchPreview {
    QString text;
    // Whether a tap may book it: a cost-centre punch only once it has its cost centre.
    bool bookable = false;
};
// The kind's line (translated), then the reason's TEXT and the cost centre's "KURZ - TEXT"
// where the master data holds them.
[[nodiscard]] PunchPreview punchPreview(const Buchrec &punch, Database &db, Translator &translator);

// The last line of a preview: " Lon: " and " Lat: " with five decimals and the device's
// separator ("8,68245" on German settings).
[[nodiscard]] QString positionLine(const Location &here);

// The project tab's preview: the project's entry, the work type's, the position line.
[[nodiscard]] QString projectPreview(
    const QString &project, const QString &workType, const Location &here);

// The question before a correction is sent: "dddd dd.mm.yyyy hh:nn", the kind's word, an
// empty line, the chosen entry's text when one is chosen, an empty line, the question.
[[nodiscard]] QString correctionQuestion(
    DayTime at, PunchKind kind, const QString &chosen, const QLocale &locale);
