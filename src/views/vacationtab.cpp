#include "views/vacationtab.h"

#include "base/clock.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "server/reportrefresh.h"
#include "server/serverlink.h"
#include "server/vacationreply.h"
#include "store/reportcache.h"
#include "widgets/gridhelpers.h"
#include "widgets/waitindicator.h"

#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>

namespace {

constexpr int ColumnCount = 2;
constexpr int NameColumnWidth = 150;
// The value column keeps the grid's default width, grown with the type like the name column.
constexpr int ValueColumnWidth = 100;

} // namespace

VacationTab::VacationTab(const VacationTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIUrlaub"), QStringLiteral("BtbGetUrlaub"),
        QStringLiteral("Urlaubskonten aktualisieren"), QStringLiteral("SGUrlaub"),
        QStringLiteral("Urlaubskonten"), parent),
      m_s(services)
{
    QTableWidget *SGUrlaub = grid();
    setUpReportGrid(SGUrlaub);
    SGUrlaub->horizontalHeader()->setSectionsMovable(true);
    SGUrlaub->setColumnCount(ColumnCount);
    keepDesignColumnWidth(SGUrlaub, 0, NameColumnWidth);
    keepDesignColumnWidth(SGUrlaub, 1, ValueColumnWidth);
    keepHeadersWhole(SGUrlaub);
    translateHeaders();

    connect(refreshButton(), &QToolButton::clicked, this, &VacationTab::BtbGetUrlaubClick);
    waitWhileBusy(m_s.link);
}

void VacationTab::translateHeaders()
{
    grid()->setHorizontalHeaderLabels({m_s.translator.getSprache(QStringLiteral("Urlaubskonten")),
        m_s.translator.getSprache(QStringLiteral("Wert"))});
    setColumnAlignment(grid(), 0, Qt::AlignLeft);
    setColumnAlignment(grid(), 1, Qt::AlignRight);
}

QCoro::Task<> VacationTab::BtbGetUrlaubClick()
{
    const WaitShown wait(refreshWait());
    ReportRequest request;
    request.function = QString::fromLatin1(ServerFunction::GetUrlaub);
    request.arguments = m_s.link.kennungArg();
    request.handler = QStringLiteral("BtbGetUrlaubClick");
    request.parse = [](const QString &payload, ReplyCut *cut) {
        QList<ReportCache::Row> rows;
        for (const VacationAccount &a : ParseVacationReply(payload, cut))
            rows.append({a.text, a.wert});
        return rows;
    };
    request.cache = ReportCache::Table::Vacation;
    request.stampRow = [this] {
        return ReportCache::Row{FetchStamp(m_s.translator.getSprache(QStringLiteral("Stand:")),
                                    m_s.clock.now(), QLocale()),
            QStringLiteral(".")};
    };
    request.redrawAfterFailure = false; // copy and grid stay as they are
    const ReportOutcome outcome
        = co_await RefreshForTab(this, m_s.link, &m_s.db, m_s.log, m_s.translator, request);
    if (outcome.redraw)
        TIUrlaubClick();
}

void VacationTab::TIUrlaubClick()
{
    (void)drawCache(m_s.db, m_s.log, ReportCache::Table::Vacation, QStringLiteral("TIUrlaubClick"));
}
