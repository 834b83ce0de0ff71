/*
 * Builds the time-accounts tab on top of ReportTab, which receives the tab's names and a RowModel
 * over the time-account columns. A click on the refresh button runs BtnGetKontenClick, which hands
 * the fetch to refreshCached and then redraws through TIKontoClick. TIKontoClick fills m_rows from
 * the local copy with drawCache and then sizes the columns. m_rows is the same model that
 * ReportTab holds, so filling it changes the grid.
 */
#include "views/accountstab.h"

#include "base/clock.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "widgets/gridhelpers.h"

#include <QScroller>
#include <QTableView>
#include <QToolButton>

namespace {

constexpr int NameColumnWidth = 150;
constexpr int FontPixelSize = 11;

} // namespace

// The cast of model() to RowModel<TimeAccount> holds because this constructor creates the model
// that ReportTab keeps.
AccountsTab::AccountsTab(const AccountsTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIKonto"), QStringLiteral("BtnGetKonten"),
        QStringLiteral("Zeitkonten aktualisieren"), QStringLiteral("SGKonto"),
        QStringLiteral("Zeitkonten"),
        new RowModel<TimeAccount>(Reports::timeAccounts().columns, timeAccountCell), services.link,
        services.translator, parent),
      m_s(services), m_rows(static_cast<RowModel<TimeAccount> *>(model()))
{
    QTableView *SGKonto = grid();
    setUpReportGrid(SGKonto);
    // No taps: nothing is selected, nothing takes the focus. Scrolling stays, by finger too.
    SGKonto->setSelectionMode(QAbstractItemView::NoSelection);
    SGKonto->setFocusPolicy(Qt::NoFocus);
    QScroller::grabGesture(SGKonto->viewport(), QScroller::TouchGesture);
    QFont font = SGKonto->font();
    font.setPixelSize(FontPixelSize);
    SGKonto->setFont(font);
    keepDesignColumnWidth(SGKonto, 0, NameColumnWidth);
    keepHeadersWhole(SGKonto);
    translateHeaders();

    connect(refreshButton(), &QToolButton::clicked, this, &AccountsTab::BtnGetKontenClick);
}

QCoro::Task<> AccountsTab::BtnGetKontenClick()
{
    // The stamp text is made at the click, so the stamp row carries the time of this fetch.
    return refreshCached({m_s.link, m_s.log, &m_s.db},
        Reports::timeAccounts(m_s.link.kennungArg(), StandStampText(m_s.translator, m_s.clock)),
        [this] { TIKontoClick(); });
}

void AccountsTab::TIKontoClick()
{
    if (!drawCache(
            m_s.db, m_s.log, Reports::timeAccounts(), m_rows, QStringLiteral("TIKontoClick")))
        return;
    // The loop starts at 1, so the name column keeps the 150-pixel width set in the constructor.
    for (int c = 1; c < m_rows->columnCount(); ++c)
        fitColumn(c);
    WidenToHeaders(grid());
}
