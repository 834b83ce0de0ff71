/*
 * Builds the journal tab: a bar of three period buttons and two step buttons above the shared
 * report grid, and the logic that fills that grid. The checked period button is the mode. The mode
 * and the reference day m_DatBuch together give the period through JournalPeriod. A period change,
 * a step and a finished refresh all end in ShowJournal, which reads that period from the local
 * cache and replaces the model's rows. The offline list replaces the same rows and shifts the day
 * column to the left. The next setHeaders puts that column back.
 */
#include "views/journaltab.h"

#include "base/clock.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "store/reportcache.h"
#include "views/reports.h"
#include "widgets/cornerbutton.h"
#include "widgets/gridhelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// m_rows is model() cast to the RowModel<JournalRow> type that this same initializer list creates.
JournalTab::JournalTab(const JournalTabServices &services, QWidget *parent)
    : ReportTab(QStringLiteral("TIBuchungen"), QStringLiteral("BtnGetBuch"),
        QStringLiteral("Buchungen aktualisieren"), QStringLiteral("SGBuch"),
        QStringLiteral("Buchungsjournal"), new RowModel<JournalRow>(journalColumns(), journalCell),
        services.link, services.translator, parent),
      m_s(services), m_rows(static_cast<RowModel<JournalRow> *>(model()))
{
    QVBoxLayout *layout = frameLayout();
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    // First among the tab's controls, as it is first on the screen (the state dump lists the
    // controls in this order).
    bar->lower();
    // The bar's height matches the 48-pixel buttons it holds.
    bar->setFixedHeight(48);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    BtnBuchTag = new CornerButton(QStringLiteral("BtnBuchTag"), QStringLiteral("Tag"), true, bar);
    BtnBuchWoche
        = new CornerButton(QStringLiteral("BtnBuchWoche"), QStringLiteral("Woche"), true, bar);
    BtnBuchMonat
        = new CornerButton(QStringLiteral("BtnBuchMonat"), QStringLiteral("Monat"), true, bar);
    BtnBuchMin = new CornerButton(QStringLiteral("BtnBuchMin"), QStringLiteral("<<"), false, bar);
    BtnBuchplus = new CornerButton(QStringLiteral("BtnBuchplus"), QStringLiteral(">>"), false, bar);
    // The clicked lambda reads this tag back, and the values match JournalPeriod::Mode and
    // modeFromTag.
    BtnBuchTag->setProperty("tag", 0);
    BtnBuchWoche->setProperty("tag", 1);
    BtnBuchMonat->setProperty("tag", 2);
    // The three periods share the row's width, so a longer word ("Semaine", "Tydzień") is read
    // whole; the two arrows keep the design's size.
    for (CornerButton *b : {BtnBuchTag, BtnBuchWoche, BtnBuchMonat}) {
        b->setMinimumSize(60, 48);
        b->setMaximumHeight(48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // An equal stretch of 1 splits the free width evenly among the three period buttons.
        barLayout->addWidget(b, 1);
    }
    for (CornerButton *b : {BtnBuchMin, BtnBuchplus}) {
        b->setFixedSize(60, 48);
        barLayout->addWidget(b);
    }
    // Index 0 puts the bar above everything already in the frame, including the grid.
    layout->insertWidget(0, bar);

    QTableView *SGBuch = grid();
    setUpReportGrid(SGBuch);
    keepHeadersWhole(SGBuch);

    // Not a control: it carries the reference day into the state dump.
    m_datBuchState = new QWidget(this);
    m_datBuchState->setObjectName(QStringLiteral("DatBuch"));
    // The widget stays hidden because only its "stateText" property is read.
    m_datBuchState->hide();

    for (CornerButton *b : {BtnBuchTag, BtnBuchWoche, BtnBuchMonat}) {
        connect(b, &QPushButton::clicked, this,
            [this, b] { BtnBuchTagClick(b->property("tag").toInt()); });
    }
    connect(BtnBuchMin, &QPushButton::clicked, this, &JournalTab::BtnBuchMinClick);
    connect(BtnBuchplus, &QPushButton::clicked, this, &JournalTab::BtnBuchplusClick);
    // Each click starts a new refresh coroutine.
    connect(refreshButton(), &QToolButton::clicked, this, &JournalTab::BtnGetBuchClick);

    // A day and the week view from the start, so the views work even when the start-up stops
    // before it sets them (a database that cannot be checked).
    setDatBuch(m_s.clock.now().date());
    setPeriodButton(1);
}

void JournalTab::setCorrectionPanel(QFrame *panel)
{
    // Only the first non-null panel is taken; later calls and null are ignored.
    if (RectBuchKorr || !panel)
        return;
    RectBuchKorr = panel;
    panel->setObjectName(QStringLiteral("RectBuchKorr"));
    layout()->addWidget(panel);
    // The panel starts visible only when the day button is checked.
    panel->setVisible(BtnBuchTag->isChecked());
}

void JournalTab::startAt(QDate today)
{
    setDatBuch(today);
    // The start sets the day, the mode and the headers but draws no rows.
    setPeriodButton(1);
    setHeaders();
}

void JournalTab::setPeriodButton(int tag)
{
    // Exactly one button ends up checked. Any tag other than 1 or 2 checks the day button, as in
    // modeFromTag.
    BtnBuchTag->setChecked(tag != 1 && tag != 2);
    BtnBuchWoche->setChecked(tag == 1);
    BtnBuchMonat->setChecked(tag == 2);
}

JournalPeriod::Mode JournalTab::mode() const
{
    // If more than one button were checked, week would win over month.
    if (BtnBuchWoche->isChecked())
        return JournalPeriod::Mode::Week;
    if (BtnBuchMonat->isChecked())
        return JournalPeriod::Mode::Month;
    return JournalPeriod::Mode::Day;
}

void JournalTab::setDatBuch(QDate day)
{
    m_DatBuch = day;
    // The day is written as an ISO date, such as "2024-05-20".
    m_datBuchState->setProperty("stateText", day.toString(Qt::ISODate));
}

void JournalTab::setHeaders()
{
    // Resetting the alignments undoes the left-aligned day column of the offline list.
    ReportTab::translateHeaders();
    m_rows->resetAlignments();
}

// The fetch window is taken from today's date, not from m_DatBuch, so stepping never changes what
// a refresh asks for. The stamp text is "yyyyMMddHHmm", the form journalRows parses back.
QCoro::Task<> JournalTab::BtnGetBuchClick()
{
    // Offline: nothing was asked, and whatever the grid shows (the offline list, too) stays.
    return refreshCached({m_s.link, m_s.log, &m_s.db},
        Reports::journal(m_s.link.kennungArg(), m_s.clock.now().date(),
            [&clock = m_s.clock] { return clock.now().toString(QStringLiteral("yyyyMMddHHmm")); }),
        [this] { ShowJournal(); });
}

void JournalTab::BtnBuchTagClick(int tag)
{
    setPeriodButton(tag);
    // The correction panel follows the day button.
    if (RectBuchKorr)
        RectBuchKorr->setVisible(BtnBuchTag->isChecked());
    ShowJournal();
}

void JournalTab::BtnBuchMinClick()
{
    // The step size follows the current mode; in week mode, 20 May 2024 steps back to 13 May.
    setDatBuch(JournalPeriod::step(m_DatBuch, mode(), -1));
    ShowJournal();
}

void JournalTab::BtnBuchplusClick()
{
    setDatBuch(JournalPeriod::step(m_DatBuch, mode(), +1));
    ShowJournal();
}

void JournalTab::TIBuchungenClick()
{
    ShowOfflinePunches();
}

void JournalTab::ShowOfflinePunches()
{
    QString error;
    // When the queue cannot be read, the error is logged and the grid keeps what it shows.
    const auto waiting = m_s.queue.byTime(&error);
    if (!waiting) {
        m_s.log.MemoAdd(QStringLiteral("error@ShowOfflinePunches ") + error);
        return;
    }
    ShowOfflinePunches(*waiting);
}

JournalCopy JournalTab::readPeriod(JournalPeriod::DayRange period)
{
    ReportCache cache(m_s.db);
    JournalCopy copy;
    QString error;
    // A missing stamp with no error means the table was never filled, so it is not logged and no
    // stamp row is drawn.
    if (const auto stamp = cache.stampRow(ReportCache::Table::Journal, &error))
        copy.stamp = stamp->value(0);
    else if (!error.isEmpty())
        m_s.log.MemoAdd(QStringLiteral("error@ShowJournal ") + error);

    // The bookings of the whole period in one query, by time.
    const QList<QDate> days = JournalPeriod::daysOf(period);
    if (days.isEmpty()) {
        m_s.log.MemoAdd(QStringLiteral("error@ShowJournal no day"));
        return copy;
    }
    // The bounds are midnight of the first day and midnight of the day after the last one. The
    // week of 20 to 26 May 2024 gives "202405200000" and "202405270000".
    const ReportCache::Rows bookings
        = cache.journalBetween(JournalPeriod::dayStartStamp(days.first()),
            JournalPeriod::dayStartStamp(days.last().addDays(1)));
    // A failed query is logged, but whatever rows came back are still turned into bookings.
    if (!bookings.ok)
        m_s.log.MemoAdd(QStringLiteral("error@ShowJournal ") + bookings.error);
    // A request built only for its fromCache mapping, so cache rows become bookings exactly as a
    // refresh stores them.
    const auto fromCache = Reports::journal().fromCache;
    copy.bookings.reserve(bookings.rows.size());
    for (const ReportCache::Row &row : bookings.rows)
        copy.bookings.append(fromCache(row));
    return copy;
}

void JournalTab::ShowJournal()
{
    setHeaders();
    const JournalPeriod::DayRange period = JournalPeriod::periodDays(m_DatBuch, mode());
    const JournalCopy copy = readPeriod(period);
    // The label is translated only when a stamp row will be drawn.
    const QString stand
        = copy.stamp ? m_s.translator.getSprache(QStringLiteral("Stand: ")) : QString();
    m_rows->setRows(journalRows(period, copy, QLocale(), stand));
    // With no days, the rows are set but no column is fitted.
    if (JournalPeriod::daysOf(period).isEmpty())
        return;
    for (int c = 0; c < m_rows->columnCount(); ++c)
        fitColumn(c);
    WidenToHeaders(grid());
}

void JournalTab::ShowOfflinePunches(const QList<PunchQueue::Stored> &waiting)
{
    setHeaders();
    // This lasts only until the next setHeaders, which calls resetAlignments.
    m_rows->setAlignment(0, Qt::AlignLeft);
    QTableView *SGBuch = grid();
    SGBuch->setColumnWidth(0, DesignColumnWidth(SGBuch, 85));
    SGBuch->setColumnWidth(1, DesignColumnWidth(SGBuch, 50));
    WidenToHeaders(SGBuch);
    // The title is "Alle Buchungen gesendet" for an empty queue and "Offline" otherwise, each
    // translated.
    m_rows->setRows(waitingRows(waiting, QLocale(),
        m_s.translator.getSprache(waiting.isEmpty() ? QStringLiteral("Alle Buchungen gesendet")
                                                    : QStringLiteral("Offline"))));
}
