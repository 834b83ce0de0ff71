#include "views/reporttab.h"

#include "base/log.h"
#include "base/timeformat.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "views/journalperiod.h"
#include "widgets/gridhelpers.h"
#include "widgets/icons.h"
#include "widgets/translatecaptions.h"
#include "widgets/waitindicator.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

ReportTab::ReportTab(const QString &objectName, const QString &buttonName,
    const QString &buttonText, const QString &gridName, const QString &gridText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(buttonName);
    m_refresh->setAccessibleName(buttonText);
    m_refreshWait = new WaitIndicator(m_refresh);
    m_refresh->setIcon(Icons::reload());
    m_refresh->setFixedHeight(48);
    m_refresh->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_refresh);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(gridName);
    m_grid->setAccessibleName(gridText);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_grid, 1);
}

void ReportTab::waitWhileBusy(ServerLink &link)
{
    connect(&link, &ServerLink::busyChanged, m_refresh, &QWidget::setDisabled);
}

QString FetchStamp(const QString &label, const QDateTime &at, const QLocale &locale)
{
    return label + QLatin1Char(' ') + at.toString(QStringLiteral("dd.MM. HH"))
        + TimeSeparator(locale) + at.toString(QStringLiteral("mm"));
}

void ReportTab::setGridFont(const QFont &font)
{
    m_grid->setFont(font);
}

QFont ReportTab::gridFont() const
{
    return m_grid->font();
}

bool ReportTab::drawCache(Database &db, Log &log, ReportCache::Table table, const QString &handler)
{
    ReportCache cache(db);
    QString error;
    const std::optional<bool> there = cache.exists(table, &error);
    if (!there) {
        log.MemoAdd(QStringLiteral("error@") + handler + QLatin1Char(' ') + error);
        return false;
    }
    if (!*there)
        return false;
    const ReportCache::Rows rows = cache.allRows(table);
    if (!rows.ok) {
        log.MemoAdd(QStringLiteral("error@") + handler + QLatin1Char(' ') + rows.error);
        return false;
    }
    translateHeaders();
    m_grid->setUpdatesEnabled(false);
    m_grid->setRowCount(0);
    for (const ReportCache::Row &row : rows.rows) {
        const int r = AddGridRow(m_grid);
        for (int c = 0; c < m_grid->columnCount() && c < row.size(); ++c)
            setCellText(m_grid, r, c, row.value(c));
    }
    m_grid->setUpdatesEnabled(true);
    return true;
}

QCoro::Task<ReportOutcome> RefreshForTab(QObject *tab, ServerLink &link, Database *db, Log &log,
    Translator &translator, ReportRequest request)
{
    const QPointer<QObject> self(tab);
    // Named, not a temporary of the awaited call: GCC 12 destroys a lambda converted to a
    // coroutine's std::function parameter twice when it is made inside the co_await.
    std::function<bool()> alive = [self] { return !self.isNull(); };
    ReportOutcome outcome
        = co_await RefreshReport(link, db, log, std::move(request), std::move(alive));
    if (outcome.kind == ReportOutcome::Kind::Offline)
        log.MemoAdd(translator.getSprache(QStringLiteral("kein Internet")));
    co_return outcome;
}

void ReportTab::retranslate(Translator &translator)
{
    TranslateCaptions(this, [&translator](const QString &t) { return translator.getSprache(t); });
}
