/*
 * Builds the report strings the demo server returns for an employee, from bookings that merge
 * stored punches with a generated history. The history is derived from hashes of the identifier
 * and the date, so repeated requests for the same identifier and day yield the same punches.
 * journal formats each booking, accounts folds per-day figures into four running totals, vacation
 * counts leave days of the current year, and applications lists fixed records whose dates sit
 * relative to today. Every notion of the current time comes from the caller's now or today
 * argument.
 */
#include "demoreports.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace {

// Status codes stored in stat; figures treats kUrlaub, kKrank, kSchule and kFortbildung on art-5
// punches as paid whole-day absences, while kArzt marks the art-0 punch that leaves at midday.
constexpr int kUrlaub = 1;
constexpr int kKrank = 2;
constexpr int kArzt = 3;
constexpr int kSchule = 5;
constexpr int kFortbildung = 6;
// Both in minutes: the daily target, and the daily net above which minutes count as overtime, so a
// net of 570 gives 30 overtime minutes.
constexpr int kDailyTarget = 8 * 60;
constexpr int kOvertimeFrom = 9 * 60;

// FNV-1a: a hash that is the same in every run (qHash is seeded per process).
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const QChar c : text)
        h = (h ^ c.unicode()) * 16777619u;
    return h;
}

// Qt numbers Monday as 1 through Sunday as 7, so 1 to 5 are Monday to Friday.
bool isWeekday(QDate day)
{
    return day.dayOfWeek() <= 5;
}

// ';' ends a journal booking and ',' separates its fields; the cost-centre field is last, so
// commas may stay in it.
QString clean(QString text, bool allowComma)
{
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (!allowComma)
        text.replace(QLatin1Char(','), QLatin1Char(' '));
    return text;
}

// One decimal with a decimal comma, e.g. 24.5 becomes "24,5" and 30 becomes "30,0".
QString days(double value)
{
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString dayText(QDate day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// Splits the minute of the day into hour and minute, e.g. 432 becomes 07:12; generated punches
// always carry terminal "0".
DemoPunch punchAt(
    const QString &kennung, QDate day, int minuteOfDay, int art, int stat = 0, int kostSt = 0)
{
    DemoPunch p;
    p.kennung = kennung;
    p.terminal = QStringLiteral("0");
    p.zeit = QDateTime(day, QTime(minuteOfDay / 60, minuteOfDay % 60));
    p.art = art;
    p.stat = stat;
    p.kostSt = kostSt;
    return p;
}

} // namespace

DemoReports::DemoReports(const DemoStore &store) : m_store(store)
{
}

QDate DemoReports::historyStart(QDate today)
{
    return today.addMonths(-3);
}

QList<DemoPunch> DemoReports::history(
    const QString &kennung, QDate first, QDate last, QDate today) const
{
    QList<DemoPunch> result;
    // Clamped from historyStart(today) to yesterday, so today's punches come only from the store;
    // an empty or inverted range returns nothing.
    const QDate from = std::max(first, historyStart(today));
    const QDate to = std::min(last, today.addDays(-1));
    if (!from.isValid() || !to.isValid() || from > to)
        return result;
    const QList<DemoMasterItem> costCentres = m_store.masterData(DemoStore::CostCentre);
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        if (!isWeekday(day))
            continue;
        // h changes per day and drives every per-day choice through different bit slices; week is
        // equal for all days sharing year and week number, so a vacation covers the whole week.
        const quint32 h = stableHash(kennung + day.toString(Qt::ISODate));
        const quint32 week
            = stableHash(kennung + QString::number(day.year()) + QString::number(day.weekNumber()));
        if (week % 11 == 0) { // a week of vacation now and then
            result.append(punchAt(kennung, day, 8 * 60, 5, kUrlaub));
            continue;
        }
        // Tested only outside vacation weeks, sickness before the other absence; such a day holds
        // one art-5 punch at 08:00 and nothing else.
        if (h % 50 == 0) {
            result.append(punchAt(kennung, day, 8 * 60, 5, kKrank));
            continue;
        }
        if (h % 47 == 1) {
            result.append(punchAt(kennung, day, 8 * 60, 5, kSchule));
            continue;
        }
        // A normal day comes between 07:00 and 07:39 (h % 40 = 12 gives 07:12) and leaves between
        // 15:45 and 16:59.
        result.append(punchAt(kennung, day, 7 * 60 + int(h % 40), 0));
        // About one day in six also gets an art-1 punch between 10:00 and 10:49 carrying the lnr
        // of a cost centre picked from the master data.
        if ((h >> 8) % 6 == 0 && !costCentres.isEmpty()) {
            const DemoMasterItem &cc = costCentres.at(int((h >> 12) % costCentres.size()));
            result.append(punchAt(kennung, day, 10 * 60 + int((h >> 4) % 50), 1, 0, cc.lnr));
        }
        if ((h >> 16) % 17 == 3) { // out to the doctor over midday
            // The 12:00 punch carries kArzt and the 13:30 one comes back, so that day has four
            // art-0 punches forming two stays.
            result.append(punchAt(kennung, day, 12 * 60, 0, kArzt));
            result.append(punchAt(kennung, day, 13 * 60 + 30, 0));
        }
        result.append(punchAt(kennung, day, 15 * 60 + 45 + int((h >> 20) % 75), 0));
    }
    return result;
}

QList<DemoPunch> DemoReports::bookings(
    const QString &kennung, QDate first, QDate last, QDate today) const
{
    // History first, then stored punches; stable_sort keeps that order among equal times, so a
    // generated punch precedes a stored one at the same minute.
    QList<DemoPunch> all = history(kennung, first, last, today);
    all.append(m_store.punches(kennung, first, last));
    std::stable_sort(all.begin(), all.end(),
        [](const DemoPunch &a, const DemoPunch &b) { return a.zeit < b.zeit; });
    return all;
}

QString DemoReports::journal(
    const QString &kennung, QDate first, QDate last, const QDateTime &now) const
{
    QString out;
    QDate day;
    int comings = 0; // kind-0 punches alternate between coming and going, afresh each day
    for (const DemoPunch &p : bookings(kennung, first, last, now.date())) {
        if (p.zeit.date() != day) {
            day = p.zeit.date();
            comings = 0;
        }
        QString kind;
        QString status;
        QString costCentre;
        switch (p.art) {
        case 0:
            // Only art-0 punches advance the counter, so 07:12, 12:00, 13:30 and 16:30 read Kommt,
            // Geht, Kommt, Geht even with a cost-centre punch between them.
            kind = (comings++ % 2 == 0) ? QStringLiteral("Kommt") : QStringLiteral("Geht");
            break;
        case 1:
            kind = QStringLiteral("Kostenstelle");
            break;
        case 5:
            kind = QStringLiteral("Abwesenheit");
            break;
        case 9:
            kind = QStringLiteral("Projekt");
            break;
        default:
            kind = QString::number(p.art);
        }
        // For art 9, stat and kostSt name a project and a work type, left empty when no item
        // exists; otherwise they name an absence reason and a cost centre, shown as the bare
        // number when not found, and 0 means none.
        if (p.art == 9) {
            if (const auto item = m_store.masterItem(DemoStore::Project, p.stat))
                status = item->kurz + QLatin1Char(' ') + item->text;
            if (const auto item = m_store.masterItem(DemoStore::WorkType, p.kostSt))
                costCentre = item->kurz + QLatin1Char(' ') + item->text;
        } else {
            if (p.stat > 0) {
                const auto item = m_store.masterItem(DemoStore::AbsenceReason, p.stat);
                status = item ? item->text : QString::number(p.stat);
            }
            if (p.kostSt > 0) {
                const auto item = m_store.masterItem(DemoStore::CostCentre, p.kostSt);
                costCentre
                    = item ? item->kurz + QLatin1Char(' ') + item->text : QString::number(p.kostSt);
            }
        }
        out += p.zeit.toString(QStringLiteral("yyyyMMddHHmm")) + QLatin1Char(',')
            + clean(kind, false) + QLatin1Char(',') + clean(status, false) + QLatin1Char(',')
            + clean(costCentre, true) + QLatin1Char(';');
    }
    return out;
}

DemoReports::DayFigures DemoReports::figures(
    const QList<DemoPunch> &dayPunches, QDate day, const QDateTime &now) const
{
    DayFigures f;
    // The target is owed only on weekdays inside the history window, so earlier days never count
    // as owed time.
    if (isWeekday(day) && day >= historyStart(now.date()))
        f.soll = kDailyTarget;
    int gross = 0;
    QDateTime came;
    bool absent = false;
    for (const DemoPunch &p : dayPunches) {
        // A whole-day absence that the employer pays counts as a worked day.
        if (p.art == 5
            && (p.stat == kUrlaub || p.stat == kKrank || p.stat == kSchule
                || p.stat == kFortbildung))
            absent = true;
        if (p.art != 0)
            continue;
        // Art-0 punches pair up in order: the first opens a stay, the next closes it and adds its
        // whole minutes, e.g. 07:12 to 12:00 adds 288; an unpaired last punch adds nothing unless
        // the day is today.
        if (!came.isValid()) {
            came = p.zeit;
        } else {
            gross += int(came.secsTo(p.zeit) / 60);
            came = QDateTime();
        }
    }
    // Today's open stay counts until now, as a terminal's display would show it.
    if (came.isValid() && day == now.date() && now > came)
        gross += int(came.secsTo(now) / 60);
    // More than 540 gross minutes deduct 45, more than 360 deduct 30; 288 + 180 = 468 gives 30 and
    // a net of 438.
    f.pause = gross > 9 * 60 ? 45 : gross > 6 * 60 ? 30 : 0;
    f.net = std::max(0, gross - f.pause);
    // A paid absence credits the day's whole target, so an absence on a Saturday credits 0.
    if (absent)
        f.absence = f.soll;
    return f;
}

QString DemoReports::accounts(const QString &kennung, const QDateTime &now) const
{
    const QDate today = now.date();
    const QDate yearStart = std::max(QDate(today.year(), 1, 1), historyStart(today));
    // Starts of the day, week, month and year accounts; the week starts on Monday (on a Wednesday,
    // dayOfWeek 3 gives today minus 2) and the year not before the history window.
    const QDate starts[4] = {today, today.addDays(1 - today.dayOfWeek()),
        QDate(today.year(), today.month(), 1), yearStart};
    QMap<QDate, QList<DemoPunch>> byDay;
    const QDate earliest = *std::min_element(std::begin(starts), std::end(starts));
    // One pass loads bookings from the earliest start to today; days without punches still get
    // figures so that their target counts.
    for (const DemoPunch &p : bookings(kennung, earliest, today, today))
        byDay[p.zeit.date()].append(p);

    struct Sums {
        int soll = 0, ist = 0, pause = 0, overtime = 0, absence = 0;
    } sums[4];
    for (QDate day = earliest; day <= today; day = day.addDays(1)) {
        const DayFigures f = figures(byDay.value(day), day, now);
        // Each day adds to every account already started, so the year column includes the month,
        // week and day columns.
        for (int i = 0; i < 4; ++i) {
            if (day < starts[i])
                continue;
            sums[i].soll += f.soll;
            // Ist is net work plus absence credit; overtime takes only net beyond 540 minutes per
            // day.
            sums[i].ist += f.net + f.absence;
            sums[i].pause += f.pause;
            sums[i].overtime += std::max(0, f.net - kOvertimeFrom);
            sums[i].absence += f.absence;
        }
    }
    QString out;
    // A row writes its name, then the four account values in the order of starts, each followed by
    // '_'.
    const auto row = [&out](const QString &name, auto value) {
        out += name + QLatin1Char('_');
        for (int i = 0; i < 4; ++i)
            out += hoursMinutes(value(i)) + QLatin1Char('_');
    };
    // Gleitzeit is the balance with the overtime taken out, so Saldo equals Gleitzeit plus
    // Überstunden in every column.
    row(QStringLiteral("Saldo"), [&](int i) { return sums[i].ist - sums[i].soll; });
    row(QStringLiteral("Gleitzeit"),
        [&](int i) { return sums[i].ist - sums[i].soll - sums[i].overtime; });
    row(QStringLiteral("Überstunden"), [&](int i) { return sums[i].overtime; });
    row(QStringLiteral("Soll"), [&](int i) { return sums[i].soll; });
    row(QStringLiteral("Ist"), [&](int i) { return sums[i].ist; });
    row(QStringLiteral("Pause"), [&](int i) { return sums[i].pause; });
    row(QStringLiteral("Abwesenheit"), [&](int i) { return sums[i].absence; });
    return out;
}

QString DemoReports::hoursMinutes(int minutes)
{
    // The sign is written apart and hours are padded to at least two digits, e.g. 5 gives "00:05".
    const QString sign = minutes < 0 ? QStringLiteral("-") : QString();
    const int m = std::abs(minutes);
    return sign
        + QStringLiteral("%1:%2")
              .arg(m / 60, 2, 10, QLatin1Char('0'))
              .arg(m % 60, 2, 10, QLatin1Char('0'));
}

DemoReports::Leave DemoReports::approvedLeave(QDate today)
{
    // The Monday after today, a full week on when today is Monday (8 - 1 = 7), then three weeks
    // later; the leave runs Monday to Friday.
    const QDate monday = today.addDays(8 - today.dayOfWeek()).addDays(21);
    return {monday, monday.addDays(4)};
}

DemoReports::Leave DemoReports::pendingLeave(QDate today)
{
    // Five weeks and three days after the approved Monday lands on a Thursday; the leave runs
    // Thursday to Friday.
    const QDate thursday = approvedLeave(today).first.addDays(7 * 5 + 3);
    return {thursday, thursday.addDays(1)};
}

QString DemoReports::vacation(const QString &kennung, const QDateTime &now) const
{
    const QDate today = now.date();
    const QDate yearStart(today.year(), 1, 1);
    const QDate yearEnd(today.year(), 12, 31);
    QSet<QDate> taken;
    QSet<QDate> planned;
    for (const DemoPunch &p : bookings(kennung, yearStart, yearEnd, today)) {
        // A kUrlaub day counts as taken on or before today and as planned after it; the sets count
        // each date once however many punches it has.
        if ((p.art == 5 || p.art == 0) && p.stat == kUrlaub)
            (p.zeit.date() <= today ? taken : planned).insert(p.zeit.date());
    }
    const Leave approved = approvedLeave(today);
    // Approved weekdays inside this year join planned, deduplicated against days already booked.
    for (QDate d = approved.first; d <= approved.last; d = d.addDays(1)) {
        if (d.year() == today.year() && isWeekday(d))
            planned.insert(d);
    }
    const double entitlement = 30.0;
    const double carriedOver = 4.5;
    // Rest is 34.5 minus both counts, e.g. 10 taken and 5 planned leave 19.5, shown as "19,5".
    const double rest = entitlement + carriedOver - taken.size() - planned.size();
    return QStringLiteral("Anspruch;%1;Übertrag Vorjahr;%2;genommen;%3;geplant;%4;Rest;%5;")
        .arg(days(entitlement), days(carriedOver), days(taken.size()), days(planned.size()),
            days(rest));
}

QString DemoReports::applications(const QString &kennung, const QDateTime &now) const
{
    Q_UNUSED(kennung)
    const QDate today = now.date();
    const Leave approved = approvedLeave(today);
    const Leave pending = pendingLeave(today);
    // The most recent weekday before today, so a Monday gives the previous Friday.
    QDate lastWorkday = today.addDays(-1);
    while (!isWeekday(lastWorkday))
        lastWorkday = lastWorkday.addDays(-1);
    const QDate refused = historyStart(today).addDays(20);

    struct Record {
        int number;
        QString text;
        QString progress;
    };
    // The same four records for any identifier; the day counts in the texts match the five-day
    // approved and two-day pending leave.
    const Record records[] = {
        {1041,
            QStringLiteral("<b>Urlaubsantrag</b><br>%1 - %2<br>5 Tage")
                .arg(dayText(approved.first), dayText(approved.last)),
            QStringLiteral("genehmigt<br>am %1").arg(dayText(today.addDays(-3)))},
        {1042,
            QStringLiteral("<b>Urlaubsantrag</b><br>%1 - %2<br>2 Tage")
                .arg(dayText(pending.first), dayText(pending.last)),
            QStringLiteral("in Bearbeitung")},
        {1043,
            QStringLiteral("<b>Korrekturantrag</b><br>%1 Geht 16:45<br>Buchung vergessen")
                .arg(dayText(lastWorkday)),
            QStringLiteral("in Bearbeitung<br>beim Vorgesetzten")},
        {1038,
            QStringLiteral("<b>Zeitausgleich</b><br>%1<br>1 Tag für Überstunden")
                .arg(dayText(refused)),
            QStringLiteral("abgelehnt<br>Termin Baustelle")},
    };
    QString out;
    for (const Record &r : records) {
        // Number 1041 is written as "10410|".
        out += QString::number(r.number) + QStringLiteral("0|") + r.text + QStringLiteral("0|")
            + r.progress + QStringLiteral("1|");
    }
    return out;
}
