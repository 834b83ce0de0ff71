#pragma once

#include "server/reportrefresh.h"
#include "store/reportcache.h"
#include "widgets/tabpage.h"

#include <QWidget>

class Translator;

class Database;
class Log;
class QDateTime;
class QFont;
class QLocale;
class QTableWidget;
class QToolButton;
class ServerLink;

// The frame of a report tab: a refresh button above a grid (time accounts, vacation accounts,
// applications). The tabs themselves fill the grid.
class ReportTab : public QWidget, public TabPage {
    Q_OBJECT
public:
    ReportTab(const QString &objectName, const QString &buttonName, const QString &buttonText,
        const QString &gridName, const QString &gridText, QWidget *parent = nullptr);

    // The report grids share one font, the time accounts' (set at start).
    void setGridFont(const QFont &font);
    [[nodiscard]] QFont gridFont() const;

    // The tab's captions in the language of this run; the grid's headers are translated
    // apart (translateHeaders), after the captions of every tab.
    void retranslate(Translator &translator) override;
    // The grid's headers in the language of this run.
    virtual void translateHeaders() { }

protected:
    [[nodiscard]] QTableWidget *grid() const { return m_grid; }
    // The tab connects its refresh handler to it; nobody else taps it but the user.
    [[nodiscard]] QToolButton *refreshButton() const { return m_refresh; }
    // While the server is asked the refresh button waits: the link would refuse a second
    // request anyway, with nothing but a "busy@" line to show for the tap.
    void waitWhileBusy(ServerLink &link);
    // Shows a refresh that takes long as under way.
    [[nodiscard]] class WaitIndicator *refreshWait() const { return m_refreshWait; }
    // Redraws the grid from a cache table, one grid row a stored row (the stamp row first), in
    // the grid's language. Nothing is drawn when the table does not exist; when it cannot be
    // read, "error@<handler>" and the reason go to the log and the grid stays as it is. Whether
    // the grid was redrawn.
    bool drawCache(Database &db, Log &log, ReportCache::Table table, const QString &handler);

private:
    QToolButton *m_refresh = nullptr;
    class WaitIndicator *m_refreshWait = nullptr;
    QTableWidget *m_grid = nullptr;
};

// The stamp of a cached report, "Stand: 09.12. 08:15": the label, a blank, day and month, and
// the time with the device's time separator.
// One report refresh for a tab: the tab's wait ends quietly when the tab went away during it
// (nothing is touched then), and a device without network is said in the log
// ("kein Internet"); every other outcome is the tab's to draw.
QCoro::Task<ReportOutcome> RefreshForTab(QObject *tab, ServerLink &link, Database *db, Log &log,
    Translator &translator, ReportRequest request);

[[nodiscard]] QString FetchStamp(const QString &label, const QDateTime &at, const QLocale &locale);
