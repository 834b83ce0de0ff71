#include "views/accountstab.h"

#include "base/clock.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "server/accountsreply.h"
#include "server/reportrefresh.h"
#include "server/serverlink.h"
#include "store/reportcache.h"
#include "widgets/gridhelpers.h"
#include "widgets/waitindicator.h"

#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QScroller>
#include <QTableWidget>
#include <QToolButton>

namespace {

constexpr int ColumnCount = 5;
constexpr int NameColumnWidth = 150;
constexpr int FontPixelSize = 11;

const QStringList &germanHeaders()
{
    static const QStringList headers{QStringLiteral("Konto"), QStringLiteral("Tag"),
        QStringLiteral("Woche"), QStringLiteral("Abrechnung"), QStringLiteral("Jahr")};
    return headers;
}

} // namespace

AccountsTab::AccountsTab(const AccountsTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIKonto"), QStringLiteral("BtnGetKonten"),
        QStringLiteral("Zeitkonten aktualisieren"), QStringLiteral("SGKonto"),
        QStringLiteral("Zeitkonten"), parent),
      m_s(services)
{
    QTableWidget *SGKonto = grid();
    setUpReportGrid(SGKonto);
    // No taps: nothing is selected, nothing takes the focus. Scrolling stays, by finger too.
    SGKonto->setSelectionMode(QAbstractItemView::NoSelection);
    SGKonto->setFocusPolicy(Qt::NoFocus);
    QScroller::grabGesture(SGKonto->viewport(), QScroller::TouchGesture);
    QFont font = SGKonto->font();
    font.setPixelSize(FontPixelSize);
    SGKonto->setFont(font);
    SGKonto->setColumnCount(ColumnCount);
    keepDesignColumnWidth(SGKonto, 0, NameColumnWidth);
    keepHeadersWhole(SGKonto);
    translateHeaders();

    connect(refreshButton(), &QToolButton::clicked, this, &AccountsTab::BtnGetKontenClick);
    waitWhileBusy(m_s.link);
}

void AccountsTab::translateHeaders()
{
    QStringList headers;
    for (const QString &text : germanHeaders())
        headers.append(m_s.translator.getSprache(text));
    grid()->setHorizontalHeaderLabels(headers);
    setColumnAlignment(grid(), 0, Qt::AlignLeft);
    for (int c = 1; c < ColumnCount; ++c)
        setColumnAlignment(grid(), c, Qt::AlignRight);
}

QCoro::Task<> AccountsTab::BtnGetKontenClick()
{
    const WaitShown wait(refreshWait());
    ReportRequest request;
    request.function = QString::fromLatin1(ServerFunction::GetKonten);
    request.arguments = m_s.link.kennungArg();
    request.handler = QStringLiteral("BtnGetKontenClick");
    request.parse = [](const QString &payload, ReplyCut *cut) {
        QList<ReportCache::Row> rows;
        for (const TimeAccount &a : ParseAccountsReply(payload, cut))
            rows.append({a.konto, a.tag, a.woche, a.abrech, a.jahr});
        return rows;
    };
    request.cache = ReportCache::Table::TimeAccounts;
    request.stampRow = [this] {
        const QString dot = QStringLiteral(".");
        return ReportCache::Row{FetchStamp(m_s.translator.getSprache(QStringLiteral("Stand:")),
                                    m_s.clock.now(), QLocale()),
            dot, dot, dot, dot};
    };
    request.redrawAfterFailure = true; // the copy stays and is drawn again
    const ReportOutcome outcome
        = co_await RefreshForTab(this, m_s.link, &m_s.db, m_s.log, m_s.translator, request);
    if (outcome.redraw)
        TIKontoClick();
}

void AccountsTab::TIKontoClick()
{
    if (!drawCache(
            m_s.db, m_s.log, ReportCache::Table::TimeAccounts, QStringLiteral("TIKontoClick")))
        return;
    for (int c = 1; c < ColumnCount; ++c)
        FitColumnWidth(grid(), c);
    WidenToHeaders(grid());
}
