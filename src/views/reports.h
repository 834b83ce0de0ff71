#pragma once

#include "server/accountsreply.h"
#include "server/applicationsreply.h"
#include "server/journalreply.h"
#include "server/reportrefresh.h"
#include "server/vacationreply.h"
#include "views/reportmodel.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

class Clock;
class Translator;

// The four reports of the window, each described once: server function, parser, cache (or
// none), the columns of its grid, and whether a failed refresh draws the cache again. A tab
// wires its description to its view; the arguments and the stamp are the tab's at the tap.
//
// `kennungArg` is the identifier as the link prepares it for the path; `stampText` is asked
// once the answer is there, for the stamp row stored with the records.
namespace Reports {

// Time accounts "KO" (getKonten, VYAPPKONTO): name left, the four values right. A failed
// refresh draws the copy again.
[[nodiscard]] ReportRequest<TimeAccount> timeAccounts(
    const QString &kennungArg = {}, std::function<QString()> stampText = {});
// Vacation accounts "UR" (getUrlaub, VYAPPURL): name left, value right. A failed refresh
// leaves the grid as it is.
[[nodiscard]] ReportRequest<VacationAccount> vacationAccounts(
    const QString &kennungArg = {}, std::function<QString()> stampText = {});
// Applications "WF" (getAntrag for today, nothing kept): a check-box column, then text and
// progress, all left.
[[nodiscard]] ReportRequest<Application> applications(
    const QString &kennungArg = {}, QDate today = {});
// The journal "BU" (getZeitBuch over the fetch window of `today`, VYAPPBUCH2). The stamp is
// the fetch's "yyyymmddhhnn". A failed refresh draws the copy again.
[[nodiscard]] ReportRequest<JournalBooking> journal(
    const QString &kennungArg = {}, QDate today = {}, std::function<QString()> stampText = {});

} // namespace Reports

// The stamp of a cached report, "Stand: 09.12. 08:15": the label, a blank, day and month, and
// the time with the device's time separator.
[[nodiscard]] QString FetchStamp(const QString &label, const QDateTime &at, const QLocale &locale);

// The stamp text of a fetch at the clock's time, its label in the language of this run; the
// window's translator and clock, which outlive every refresh.
[[nodiscard]] std::function<QString()> StandStampText(Translator &translator, Clock &clock);

// The grids' rows.
[[nodiscard]] QString timeAccountCell(const TimeAccount &row, int column);
[[nodiscard]] QString vacationCell(const VacationAccount &row, int column);
// The check-box column shows "." beside nothing: the box is drawn alone.
[[nodiscard]] QString applicationCell(const Application &row, int column);

// The applications' grid: the rows of the other reports, and in the first column an unticked
// box nobody can tick.
class ApplicationsModel : public RowModel<Application> {
    Q_OBJECT
public:
    explicit ApplicationsModel(QObject *parent = nullptr);
    [[nodiscard]] QVariant data(
        const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
