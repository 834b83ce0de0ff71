#include "booking/punchcomposer.h"

#include "base/timeformat.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "store/masterdatastore.h"

#include <QLocale>

namespace {

// What a kind asks of the composer, in the composer's one switch over the kinds: a new kind is
// refused by the compiler until it has its line here.
struct KindRules {
    // Its entry is a cost centre (else a status): a correction puts it there, and the first
    // tab books it only once it has one.
    bool costCentre = false;
    // A correction needs its reason chosen, and takes any time for it.
    bool reason = false;
};

KindRules rulesOf(PunchKind kind)
{
    switch (kind) {
    case PunchKind::Kostenstelle:
        return {.costCentre = true};
    case PunchKind::Abwesenheit:
        return {.reason = true};
    case PunchKind::Automatik:
    case PunchKind::Projekt:
    case PunchKind::Kommt:
    case PunchKind::Geht:
        return {};
    }
    return {}; // a code that names no kind is booked as it stands
}

// A correction keeps its entry where its kind reads it, and carries no position.
Buchrec correction(const PunchIntent::Correction &c)
{
    Buchrec b;
    b.Zeit = c.at;
    b.Art = c.type;
    (rulesOf(c.type).costCentre ? b.KostSt : b.Stat) = c.chosen;
    b.Lon = -1;
    b.Lat = -1;
    return b;
}

// A punch of the first tab starts afresh: no time until its tap.
Buchrec firstTab(Buchrec b, PunchKind kind, int stat, int kostSt)
{
    b.Zeit = DayTime();
    b.Art = kind;
    b.Stat = stat;
    b.KostSt = kostSt;
    return b;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// One overload per intent; std::visit refuses an intent without one.
struct Composer {
    const Buchrec &pending;

    Buchrec operator()(const PunchIntent::ComingGoing &) const
    {
        return firstTab(pending, PunchKind::Automatik, 0, 0);
    }
    Buchrec operator()(const PunchIntent::Absence &a) const
    {
        return firstTab(pending, PunchKind::Automatik, a.reason, 0);
    }
    Buchrec operator()(const PunchIntent::CostCentreBooking &) const
    {
        return firstTab(pending, PunchKind::Kostenstelle, 0, 0);
    }
    Buchrec operator()(const PunchIntent::CostCentre &c) const
    {
        Buchrec b = pending;
        b.KostSt = c.centre;
        return b;
    }
    Buchrec operator()(const PunchIntent::Project &p) const
    {
        Buchrec b = pending;
        b.Art = PunchKind::Projekt;
        b.setProject(p.project);
        b.setWorkType(p.workType);
        b.Lon = p.at.longitude;
        b.Lat = p.at.latitude;
        return b;
    }
    Buchrec operator()(const PunchIntent::Correction &c) const { return correction(c); }
};

} // namespace

Buchrec composePunch(const Buchrec &pending, const Intent &intent)
{
    return std::visit(Composer{pending}, intent);
}

QString correctionProblem(PunchKind type, QTime time, int chosenIndex, DayTime at, DayTime now)
{
    if (rulesOf(type).reason) {
        // Midnight and days ahead are fine for an absence.
        if (chosenIndex <= 0)
            return QStringLiteral("Bitte Status oder Kostenstelle angeben");
        return {};
    }
    if (time == QTime(0, 0))
        return QStringLiteral("Bitte Uhrzeit angeben");
    if (!(at < now))
        return QStringLiteral("Buchungzeit grösser aktuelle Uhrzeit, bitte korrigieren");
    return {};
}

PunchPreview punchPreview(const Buchrec &punch, Database &db, Translator &translator)
{
    // A cost-centre punch waits for its cost centre; every other kind, a code that names none
    // included, is booked as it stands.
    PunchPreview p;
    if (rulesOf(punch.Art).costCentre) {
        p.text = translator.getSprache(QStringLiteral("Kostenstelle"));
        p.bookable = punch.KostSt > 0;
    } else {
        p.text = translator.getSprache(QStringLiteral("Kommen-Gehen"));
        p.bookable = true;
    }
    // A number without a master-data row adds no line.
    if (punch.Stat > 0) {
        if (const auto reason = MasterDataStore::find(db, 0, punch.Stat))
            p.text += QLatin1Char('\n') + reason->text;
    }
    if (punch.KostSt > 0) {
        if (const auto centre = MasterDataStore::find(db, 1, punch.KostSt))
            p.text += QLatin1Char('\n') + centre->kurz + QStringLiteral(" - ") + centre->text;
    }
    return p;
}

QString positionLine(const Location &here)
{
    return QStringLiteral(" Lon: ") + PunchSender::localCoord(here.longitude)
        + QStringLiteral(" Lat: ") + PunchSender::localCoord(here.latitude);
}

QString projectPreview(const QString &project, const QString &workType, const Location &here)
{
    return project + QLatin1Char('\n') + workType + QLatin1Char('\n') + positionLine(here);
}

QString correctionQuestion(DayTime at, PunchKind kind, const QString &chosen, const QLocale &locale)
{
    const QDate d = at.date();
    const QTime t = at.time();
    QString text = locale.dayName(d.dayOfWeek(), QLocale::LongFormat) + QLatin1Char(' ')
        + twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char('.')
        + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ')
        + twoDigits(t.hour()) + TimeSeparator(locale) + twoDigits(t.minute()) + QLatin1Char('\n')
        + PunchKindText(kind) + QLatin1Char('\n');
    if (!chosen.isNull())
        text += QLatin1Char('\n') + chosen;
    return text + QStringLiteral("\n\nBuchung ausführen?");
}
