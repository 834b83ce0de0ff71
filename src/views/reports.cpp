/*
 * Describes each report the app fetches as a ReportRequest: which server function to call and with
 * what arguments, how to parse the reply, and, for cached reports, which table to use and how a
 * row maps to a cache row and back. It also holds the cell functions the grids read and the
 * applications model. For time accounts, vacation and the journal, toCache and fromCache use the
 * same field order, so a row read back from the cache equals the row stored. When a stampText is
 * given, the stamp row carries that text in its first field and "." in every other field.
 */
#include "views/reports.h"

#include "base/clock.h"
#include "base/timeformat.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "views/journalperiod.h"
#include "views/journalrows.h"

namespace {

const QString &dot()
{
    static const QString text = QStringLiteral(".");
    return text;
}

const QList<ReportColumn> &timeAccountColumns()
{
    // The order of these columns is the order of the cases in timeAccountCell.
    static const QList<ReportColumn> columns{{QStringLiteral("Konto"), Qt::AlignLeft},
        {QStringLiteral("Tag"), Qt::AlignRight}, {QStringLiteral("Woche"), Qt::AlignRight},
        {QStringLiteral("Abrechnung"), Qt::AlignRight}, {QStringLiteral("Jahr"), Qt::AlignRight}};
    return columns;
}

} // namespace

namespace Reports {

ReportRequest<TimeAccount> timeAccounts(
    const QString &kennungArg, std::function<QString()> stampText)
{
    ReportRequest<TimeAccount> r;
    r.function = QString::fromLatin1(ServerFunction::GetKonten);
    r.arguments = kennungArg;
    r.handler = QStringLiteral("BtnGetKontenClick");
    r.parse
        = [](const QString &payload, ReplyCut *cut) { return ParseAccountsReply(payload, cut); };
    r.cache = ReportCache::Table::TimeAccounts;
    r.toCache = [](const TimeAccount &a) {
        // The field order here must stay the order fromCache reads back with value(0) to value(4).
        return ReportCache::Row{a.konto, a.tag, a.woche, a.abrech, a.jahr};
    };
    r.fromCache = [](const ReportCache::Row &row) {
        return TimeAccount{row.value(0), row.value(1), row.value(2), row.value(3), row.value(4)};
    };
    // An empty std::function tests false, so without a stampText the request has no stamp row.
    if (stampText)
        r.stamp = [stampText] { return TimeAccount{stampText(), dot(), dot(), dot(), dot()}; };
    r.redrawAfterFailure = true; // the copy stays and is drawn again
    r.columns = timeAccountColumns();
    return r;
}

ReportRequest<VacationAccount> vacationAccounts(
    const QString &kennungArg, std::function<QString()> stampText)
{
    ReportRequest<VacationAccount> r;
    r.function = QString::fromLatin1(ServerFunction::GetUrlaub);
    r.arguments = kennungArg;
    r.handler = QStringLiteral("BtbGetUrlaubClick");
    r.parse
        = [](const QString &payload, ReplyCut *cut) { return ParseVacationReply(payload, cut); };
    r.cache = ReportCache::Table::Vacation;
    r.toCache = [](const VacationAccount &a) { return ReportCache::Row{a.text, a.wert}; };
    r.fromCache = [](const ReportCache::Row &row) {
        return VacationAccount{row.value(0), row.value(1)};
    };
    if (stampText)
        r.stamp = [stampText] { return VacationAccount{stampText(), dot()}; };
    r.redrawAfterFailure = false; // copy and grid stay as they are
    r.columns = {
        {QStringLiteral("Urlaubskonten"), Qt::AlignLeft}, {QStringLiteral("Wert"), Qt::AlignRight}};
    return r;
}

ReportRequest<Application> applications(const QString &kennungArg, QDate today)
{
    // Both ends of the window are today, so 20 May 2024 appends "_20240520_20240520_".
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    const QString u = QStringLiteral("_");
    ReportRequest<Application> r;
    r.function = QString::fromLatin1(ServerFunction::GetAntrag);
    r.arguments = kennungArg + u + day + u + day + u;
    r.handler = QStringLiteral("BtnGetAntragClick");
    r.parse = [](const QString &payload, ReplyCut *cut) {
        return ParseApplicationsReply(payload, cut);
    };
    // No cache: the applications are shown from the answer and kept nowhere.
    r.columns = {{QString(), Qt::AlignLeft}, {QStringLiteral("Antrag"), Qt::AlignLeft},
        {QStringLiteral("Fortschritt"), Qt::AlignLeft}};
    return r;
}

ReportRequest<JournalBooking> journal(
    const QString &kennungArg, QDate today, std::function<QString()> stampText)
{
    ReportRequest<JournalBooking> r;
    r.function = QString::fromLatin1(ServerFunction::GetZeitBuch);
    // An invalid day leaves the arguments empty. readPeriod builds the request this way only to
    // use fromCache.
    if (today.isValid())
        r.arguments = JournalPeriod::fetchArguments(kennungArg, JournalPeriod::fetchWindow(today));
    r.handler = QStringLiteral("BtnGetBuchClick");
    r.parse = [](const QString &payload, ReplyCut *cut) { return ParseJournalReply(payload, cut); };
    r.cache = ReportCache::Table::Journal;
    r.toCache = [](const JournalBooking &b) {
        // Four fields, read back in the same order by fromCache.
        return ReportCache::Row{b.zeit, b.art, b.stat, b.kostSt};
    };
    r.fromCache = [](const ReportCache::Row &row) {
        return JournalBooking{row.value(0), row.value(1), row.value(2), row.value(3)};
    };
    if (stampText)
        r.stamp = [stampText] { return JournalBooking{stampText(), dot(), dot(), dot()}; };
    r.redrawAfterFailure = true; // the copy stays as it was, and is shown
    r.columns = journalColumns();
    return r;
}

} // namespace Reports

QString FetchStamp(const QString &label, const QDateTime &at, const QLocale &locale)
{
    // The label "Stand:" at 20 May 2024, 07:45, with ":" gives "Stand: 20.05. 07:45".
    return label + QLatin1Char(' ') + at.toString(QStringLiteral("dd.MM. HH"))
        + TimeSeparator(locale) + at.toString(QStringLiteral("mm"));
}

std::function<QString()> StandStampText(Translator &translator, Clock &clock)
{
    // The translator and the clock are captured by reference and must outlive the function. The
    // text is built at each call, so it carries the time and the language of that moment.
    return [&translator, &clock] {
        return FetchStamp(translator.getSprache(QStringLiteral("Stand:")), clock.now(), QLocale());
    };
}

QString timeAccountCell(const TimeAccount &row, int column)
{
    switch (column) {
    case 0:
        return row.konto;
    case 1:
        return row.tag;
    case 2:
        return row.woche;
    case 3:
        return row.abrech;
    case 4:
        return row.jahr;
    default:
        return {};
    }
}

QString vacationCell(const VacationAccount &row, int column)
{
    // Column 0 is the text, column 1 is the value, and any other column is empty.
    return column == 0 ? row.text : column == 1 ? row.wert : QString();
}

QString applicationCell(const Application &row, int column)
{
    switch (column) {
    case 0:
        // The first column's text is always "."; its check box comes from ApplicationsModel::data.
        return dot();
    case 1:
        return row.text;
    case 2:
        return row.progress;
    default:
        return {};
    }
}

ApplicationsModel::ApplicationsModel(QObject *parent)
    : RowModel<Application>(Reports::applications().columns, applicationCell, parent)
{
}

QVariant ApplicationsModel::data(const QModelIndex &index, int role) const
{
    // Each valid cell in column 0 reports Unchecked, so the view draws an empty box. The flags
    // lack ItemIsUserCheckable, so the box cannot be ticked. Every other role goes to RowModel,
    // which answers only DisplayRole.
    if (role == Qt::CheckStateRole && index.column() == 0
        && checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant::fromValue(int(Qt::Unchecked));
    return RowModel<Application>::data(index, role);
}
