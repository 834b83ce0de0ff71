/*
 * Wires the vacation accounts report into the shared report frame: a two-column grid over a
 * RowModel built from the report's columns and vacationCell. A refresh fetches the accounts into
 * the cache and then redraws the grid from it. A tap on the tab only reads the cache. m_rows and
 * model() are one object, cast back to its row type.
 */
#include "views/vacationtab.h"

#include "base/clock.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "widgets/gridhelpers.h"

#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

namespace {

constexpr int NameColumnWidth = 150;
// The value column keeps the grid's default width, grown with the type like the name column.
constexpr int ValueColumnWidth = 100;

} // namespace

VacationTab::VacationTab(const VacationTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIUrlaub"), QStringLiteral("BtbGetUrlaub"),
        QStringLiteral("Urlaubskonten aktualisieren"), QStringLiteral("SGUrlaub"),
        QStringLiteral("Urlaubskonten"),
        new RowModel<VacationAccount>(Reports::vacationAccounts().columns, vacationCell),
        services.link, services.translator, parent),
      m_s(services), m_rows(static_cast<RowModel<VacationAccount> *>(model()))
{
    QTableView *SGUrlaub = grid();
    setUpReportGrid(SGUrlaub);
    SGUrlaub->horizontalHeader()->setSectionsMovable(true);
    keepDesignColumnWidth(SGUrlaub, 0, NameColumnWidth);
    keepDesignColumnWidth(SGUrlaub, 1, ValueColumnWidth);
    keepHeadersWhole(SGUrlaub);
    // Translated once here for the empty grid; drawCache translates again on every redraw.
    translateHeaders();

    connect(refreshButton(), &QToolButton::clicked, this, &VacationTab::BtbGetUrlaubClick);
}

QCoro::Task<> VacationTab::BtbGetUrlaubClick()
{
    // The stamp text is asked only once the answer is there. refreshCached runs the redraw only
    // when the outcome asks for it and the tab still exists.
    return refreshCached({m_s.link, m_s.log, &m_s.db},
        Reports::vacationAccounts(m_s.link.kennungArg(), StandStampText(m_s.translator, m_s.clock)),
        [this] { TIUrlaubClick(); });
}

void VacationTab::TIUrlaubClick()
{
    (void)drawCache(
        m_s.db, m_s.log, Reports::vacationAccounts(), m_rows, QStringLiteral("TIUrlaubClick"));
}
