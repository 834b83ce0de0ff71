/*
 * Builds the common frame of a report tab: a refresh button above a read-only grid that views the
 * tab's model, which the tab adopts as its child. The link's busy signal disables the button for
 * as long as a request runs. Cache reads go through readCacheRows, which the header's drawCache
 * turns into records. Captions and grid headers are translated apart, both through the window's
 * translator.
 */
#include "views/reporttab.h"

#include "base/log.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "widgets/gridhelpers.h"
#include "widgets/icons.h"
#include "widgets/translatecaptions.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

ReportTab::ReportTab(const QString &objectName, const QString &buttonName,
    const QString &buttonText, const QString &gridName, const QString &gridText, ReportModel *model,
    ServerLink &link, Translator &translator, QWidget *parent)
    : QWidget(parent), m_model(model), m_translator(translator)
{
    setObjectName(objectName);
    // The model arrives without a parent; as the tab's child it is deleted with the tab.
    m_model->setParent(this);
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
    m_grid = new QTableView(this);
    m_grid->setObjectName(gridName);
    m_grid->setAccessibleName(gridText);
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_grid, 1);
    // While the server is asked the refresh button waits: the link would refuse a second
    // request anyway, with nothing but a "busy@" line to show for the tap.
    connect(&link, &ServerLink::busyChanged, m_refresh, &QWidget::setDisabled);
}

QVBoxLayout *ReportTab::frameLayout() const
{
    // The constructor set a QVBoxLayout as the tab's layout, so this cast holds as long as nothing
    // replaces it.
    return static_cast<QVBoxLayout *>(layout());
}

void ReportTab::setGridFont(const QFont &font)
{
    m_grid->setFont(font);
}

QFont ReportTab::gridFont() const
{
    return m_grid->font();
}

void ReportTab::fitColumn(int column)
{
    FitColumnWidth(m_grid, column, m_model->columnTexts(column));
}

void ReportTab::widenToStamp()
{
    // An empty grid has no stamp row to fit, so the column is left as it is.
    if (m_model->rowCount() == 0)
        return;
    // After drawCache, row 0 column 0 holds the stamp row's text.
    const QString stamp = m_model->index(0, 0).data().toString();
    const int needed = FittedColumnWidth({stamp}, QFontMetricsF(m_grid->font()));
    // The width only grows: a wider column, from the design or the user, is kept.
    if (m_grid->columnWidth(0) < needed)
        m_grid->setColumnWidth(0, needed);
}

void ReportTab::translateHeaders()
{
    m_model->translateHeaders([this](const QString &t) { return m_translator.getSprache(t); });
}

std::optional<QList<ReportCache::Row>> ReportTab::readCacheRows(
    Database &db, Log &log, ReportCache::Table table, const QString &handler)
{
    ReportCache cache(db);
    QString error;
    // Three outcomes. No value means the check itself failed and is logged, e.g. handler
    // "TIUrlaubClick" with reason "x" gives "error@TIUrlaubClick x". False means the table is
    // missing; that is silent and nothing is drawn. True goes on to read the rows.
    const std::optional<bool> there = cache.exists(table, &error);
    if (!there) {
        log.MemoAdd(QStringLiteral("error@") + handler + QLatin1Char(' ') + error);
        return std::nullopt;
    }
    if (!*there)
        return std::nullopt;
    ReportCache::Rows rows = cache.allRows(table);
    // A failed read is logged the same way and draws nothing, so the grid keeps its old rows
    // rather than showing a partial table.
    if (!rows.ok) {
        log.MemoAdd(QStringLiteral("error@") + handler + QLatin1Char(' ') + rows.error);
        return std::nullopt;
    }
    return std::move(rows.rows);
}

void LogOffline(Log &log, Translator &translator)
{
    // The German text is the lookup key; the translated line is what goes to the log.
    log.MemoAdd(translator.getSprache(QStringLiteral("kein Internet")));
}

void ReportTab::retranslate(Translator &translator)
{
    TranslateCaptions(this, [&translator](const QString &t) { return translator.getSprache(t); });
}
