#pragma once

#include "server/reportrefresh.h"
#include "store/reportcache.h"
#include "views/reportmodel.h"
#include "widgets/tabpage.h"
#include "widgets/waitindicator.h"

#include <QPointer>
#include <QWidget>

class Database;
class Log;
class QFont;
class QTableView;
class QToolButton;
class QVBoxLayout;
class ServerLink;
class Translator;

// One report refresh for a tab: the tab's wait ends quietly when the tab went away during it
// (nothing is touched then), and a device without network is said in the log
// ("kein Internet"); every other outcome is the tab's to draw. The translator is the window's,
// owned with the link (see ReportServices): the wait ends with Gone when the link went away.
template <class Record>
QCoro::Task<ReportResult<Record>> RefreshForTab(
    QObject *tab, ReportServices services, Translator &translator, ReportRequest<Record> request);

// The frame of a report tab: a refresh button above a grid (the journal, the time accounts,
// the vacation accounts, the applications), the grid a view of the tab's report model. The
// tabs wire their report's description to it.
class ReportTab : public QWidget, public TabPage {
    Q_OBJECT
public:
    ReportTab(const QString &objectName, const QString &buttonName, const QString &buttonText,
        const QString &gridName, const QString &gridText, ReportModel *model, ServerLink &link,
        Translator &translator, QWidget *parent = nullptr);

    // The report grids share one font, the time accounts' (set at start).
    void setGridFont(const QFont &font);
    [[nodiscard]] QFont gridFont() const;

    // The tab's captions in the language of this run; the grid's headers are translated
    // apart (translateHeaders), after the captions of every tab.
    void retranslate(Translator &translator) override;
    // The grid's headers in the language of this run.
    virtual void translateHeaders();

protected:
    [[nodiscard]] QTableView *grid() const { return m_grid; }
    [[nodiscard]] ReportModel *model() const { return m_model; }
    [[nodiscard]] QVBoxLayout *frameLayout() const;
    // The tab connects its refresh handler to it; nobody else taps it but the user.
    [[nodiscard]] QToolButton *refreshButton() const { return m_refresh; }
    // Fits a column to its cells (FitColumnWidth), read from the model's rows.
    void fitColumn(int column);
    // The first column grows, never shrinks, to show the first row's text whole: a cached
    // report's stamp ("Stand: 09.12. 08:15"), whose label is longer in other languages
    // ("Aggiornato al:") than the column's design width.
    void widenToStamp();
    // Shows a refresh that takes long as under way.
    [[nodiscard]] WaitIndicator *refreshWait() const { return m_refreshWait; }

    // Redraws the grid from the report's cache table, one grid row a stored row (the stamp row
    // first), in the grid's language. Nothing is drawn when the table does not exist; when it
    // cannot be read, "error@<handler>" and the reason go to the log and the grid stays as it
    // is. Whether the grid was redrawn.
    template <class Record>
    bool drawCache(Database &db, Log &log, const ReportRequest<Record> &report,
        RowModel<Record> *rows, const QString &handler)
    {
        const std::optional<QList<ReportCache::Row>> stored
            = readCacheRows(db, log, *report.cache, handler);
        if (!stored)
            return false;
        QList<Record> records;
        records.reserve(stored->size());
        for (const ReportCache::Row &row : *stored)
            records.append(report.fromCache(row));
        translateHeaders();
        rows->setRows(std::move(records));
        widenToStamp();
        return true;
    }

    // A refresh of a cached report from the tap: the wait is shown, and `redraw` runs when
    // the outcome asks for it and the tab is still there.
    template <class Record>
    QCoro::Task<> refreshCached(
        ReportServices services, ReportRequest<Record> request, std::function<void()> redraw)
    {
        const WaitShown wait(m_refreshWait);
        const QPointer<ReportTab> self(this);
        const ReportResult<Record> outcome
            = co_await RefreshForTab(this, services, m_translator, std::move(request));
        // The tab may have gone during the wait (the outcome is Gone then): touch nothing.
        if (!self)
            co_return;
        if (outcome.redraw)
            redraw();
    }

private:
    std::optional<QList<ReportCache::Row>> readCacheRows(
        Database &db, Log &log, ReportCache::Table table, const QString &handler);

    QToolButton *m_refresh = nullptr;
    WaitIndicator *m_refreshWait = nullptr;
    QTableView *m_grid = nullptr;
    ReportModel *m_model = nullptr;
    Translator &m_translator;
};

// "kein Internet" in the log, in the language of this run.
void LogOffline(Log &log, Translator &translator);

template <class Record>
QCoro::Task<ReportResult<Record>> RefreshForTab(
    QObject *tab, ReportServices services, Translator &translator, ReportRequest<Record> request)
{
    const QPointer<QObject> self(tab);
    // Named, not a temporary of the awaited call: GCC 12 destroys a lambda converted to a
    // coroutine's std::function parameter twice when it is made inside the co_await.
    std::function<bool()> alive = [self] { return !self.isNull(); };
    ReportResult<Record> outcome
        = co_await RefreshReport(services, std::move(request), std::move(alive));
    // Offline is said while the tab is there to have asked; Gone never reaches here alive.
    if (outcome.kind == ReportOutcome::Kind::Offline && self)
        LogOffline(services.log, translator);
    co_return outcome;
}
