#include "views/vacationtab.h"

#include "base/clock.h"
#include "base/log.h"
#include "i18n/translator.h"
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
    retranslate();

    connect(refreshButton(), &QToolButton::clicked, this, &VacationTab::BtbGetUrlaubClick);
    waitWhileBusy(m_s.link);
}

void VacationTab::retranslate()
{
    grid()->setHorizontalHeaderLabels({m_s.translator.getSprache(QStringLiteral("Urlaubskonten")),
        m_s.translator.getSprache(QStringLiteral("Wert"))});
    setColumnAlignment(grid(), 0, Qt::AlignLeft);
    setColumnAlignment(grid(), 1, Qt::AlignRight);
}

void VacationTab::BtbGetUrlaubClick()
{
    const WaitShown wait(refreshWait());
    const QPointer<VacationTab> self(this);
    const ServerLink::Result reply
        = m_s.link.call(QString::fromLatin1(ServerFunction::GetUrlaub), m_s.link.kennungArg());
    if (!self)
        return; // the window went away during the wait
    switch (reply.status) {
    case ServerLink::Status::Offline:
        m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("kein Internet")));
        return;
    case ServerLink::Status::Busy:
    case ServerLink::Status::Failed:
        return; // the log says why; copy and grid stay as they are
    case ServerLink::Status::Ok:
        break;
    }

    QList<ReportCache::Row> rows;
    ReplyCut cut;
    const QList<VacationAccount> accounts = ParseVacationReply(reply.reply, &cut);
    LogReplyCut(m_s.log, QStringLiteral("BtbGetUrlaubClick"), cut);
    for (const VacationAccount &a : accounts)
        rows.append({a.text, a.wert});
    const ReportCache::Row stamp{
        FetchStamp(m_s.translator.getSprache(QStringLiteral("Stand:")), m_s.clock.now(), QLocale()),
        QStringLiteral(".")};
    QString error;
    if (!ReportCache(m_s.db).replace(ReportCache::Table::Vacation, stamp, rows, &error))
        m_s.log.MemoAdd(QStringLiteral("error@BtbGetUrlaubClick ") + error);
    TIUrlaubClick();
}

void VacationTab::TIUrlaubClick()
{
    (void)drawCache(m_s.db, m_s.log, ReportCache::Table::Vacation, QStringLiteral("TIUrlaubClick"));
}
