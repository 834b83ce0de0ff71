#include "views/journaltab.h"

#include "base/clock.h"
#include "base/daytime.h"
#include "base/log.h"
#include "base/timeformat.h"
#include "i18n/translator.h"
#include "server/journalreply.h"
#include "server/replyparsing.h"
#include "server/reportrefresh.h"
#include "server/serverlink.h"
#include "store/reportcache.h"
#include "views/reporttab.h"
#include "widgets/cornerbutton.h"
#include "widgets/gridhelpers.h"
#include "widgets/icons.h"
#include "widgets/translatecaptions.h"
#include "widgets/waitindicator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ColumnCount = 5;

// The grid's columns: day (or the fetch stamp), time, kind, status, cost centre.
const QStringList &germanHeaders()
{
    static const QStringList headers{QStringLiteral("Tag"), QStringLiteral("Zeit"),
        QStringLiteral("Art"), QStringLiteral("Status"), QStringLiteral("Kostenstelle")};
    return headers;
}

} // namespace

JournalTab::JournalTab(const JournalTabServices &services, QWidget *parent)
    : QWidget(parent), m_s(services)
{
    setObjectName(QStringLiteral("TIBuchungen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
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
    BtnBuchTag->setProperty("tag", 0);
    BtnBuchWoche->setProperty("tag", 1);
    BtnBuchMonat->setProperty("tag", 2);
    // The three periods share the row's width, so a longer word ("Semaine", "Tydzień") is read
    // whole; the two arrows keep the design's size.
    for (CornerButton *b : {BtnBuchTag, BtnBuchWoche, BtnBuchMonat}) {
        b->setMinimumSize(60, 48);
        b->setMaximumHeight(48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        barLayout->addWidget(b, 1);
    }
    for (CornerButton *b : {BtnBuchMin, BtnBuchplus}) {
        b->setFixedSize(60, 48);
        barLayout->addWidget(b);
    }
    layout->addWidget(bar);

    BtnGetBuch = new QToolButton(this);
    BtnGetBuch->setObjectName(QStringLiteral("BtnGetBuch"));
    BtnGetBuch->setAccessibleName(QStringLiteral("Buchungen aktualisieren"));
    BtnGetBuch->setIcon(Icons::reload());
    BtnGetBuch->setFixedHeight(48);
    m_refreshWait = new WaitIndicator(BtnGetBuch);
    BtnGetBuch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(BtnGetBuch);

    SGBuch = new QTableWidget(this);
    SGBuch->setObjectName(QStringLiteral("SGBuch"));
    SGBuch->setAccessibleName(QStringLiteral("Buchungsjournal"));
    setUpReportGrid(SGBuch);
    SGBuch->setColumnCount(ColumnCount);
    keepHeadersWhole(SGBuch);
    SGBuch->setHorizontalHeaderLabels(germanHeaders());
    setColumnAlignment(SGBuch, 0, Qt::AlignRight);
    setColumnAlignment(SGBuch, 1, Qt::AlignRight);
    layout->addWidget(SGBuch, 1);

    // Not a control: it carries the reference day into the state dump.
    m_datBuchState = new QWidget(this);
    m_datBuchState->setObjectName(QStringLiteral("DatBuch"));
    m_datBuchState->hide();

    for (CornerButton *b : {BtnBuchTag, BtnBuchWoche, BtnBuchMonat}) {
        connect(b, &QPushButton::clicked, this,
            [this, b] { BtnBuchTagClick(b->property("tag").toInt()); });
    }
    connect(BtnBuchMin, &QPushButton::clicked, this, &JournalTab::BtnBuchMinClick);
    connect(BtnBuchplus, &QPushButton::clicked, this, &JournalTab::BtnBuchplusClick);
    connect(BtnGetBuch, &QToolButton::clicked, this, &JournalTab::BtnGetBuchClick);
    // While the server is asked, the refresh waits too (the link refuses a second request).
    connect(&m_s.link, &ServerLink::busyChanged, BtnGetBuch, &QWidget::setDisabled);

    // A day and the week view from the start, so the views work even when the start-up stops
    // before it sets them (a database that cannot be checked).
    setDatBuch(m_s.clock.now().date());
    setPeriodButton(1);
}

void JournalTab::setCorrectionPanel(QFrame *panel)
{
    if (RectBuchKorr || !panel)
        return;
    RectBuchKorr = panel;
    panel->setObjectName(QStringLiteral("RectBuchKorr"));
    layout()->addWidget(panel);
    panel->setVisible(BtnBuchTag->isChecked());
}

void JournalTab::setGridFont(const QFont &font)
{
    SGBuch->setFont(font);
}

void JournalTab::startAt(QDate today)
{
    setDatBuch(today);
    setPeriodButton(1);
    setHeaders();
}

void JournalTab::setPeriodButton(int tag)
{
    BtnBuchTag->setChecked(tag != 1 && tag != 2);
    BtnBuchWoche->setChecked(tag == 1);
    BtnBuchMonat->setChecked(tag == 2);
}

JournalPeriod::Mode JournalTab::mode() const
{
    if (BtnBuchWoche->isChecked())
        return JournalPeriod::Mode::Week;
    if (BtnBuchMonat->isChecked())
        return JournalPeriod::Mode::Month;
    return JournalPeriod::Mode::Day;
}

void JournalTab::setDatBuch(QDate day)
{
    m_DatBuch = day;
    m_datBuchState->setProperty("stateText", day.toString(Qt::ISODate));
}

void JournalTab::setHeaders()
{
    QStringList headers;
    for (const QString &text : germanHeaders())
        headers.append(m_s.translator.getSprache(text));
    SGBuch->setColumnCount(ColumnCount);
    SGBuch->setHorizontalHeaderLabels(headers);
    setColumnAlignment(SGBuch, 0, Qt::AlignRight);
    setColumnAlignment(SGBuch, 1, Qt::AlignRight);
    for (int c = 2; c < ColumnCount; ++c)
        setColumnAlignment(SGBuch, c, Qt::AlignLeft);
}

QCoro::Task<> JournalTab::BtnGetBuchClick()
{
    const WaitShown wait(m_refreshWait);
    ReportRequest request;
    request.function = QString::fromLatin1(ServerFunction::GetZeitBuch);
    request.arguments = JournalPeriod::fetchArguments(
        m_s.link.kennungArg(), JournalPeriod::fetchWindow(m_s.clock.now().date()));
    request.handler = QStringLiteral("BtnGetBuchClick");
    request.parse = [](const QString &payload, ReplyCut *cut) {
        QList<ReportCache::Row> rows;
        for (const JournalBooking &b : ParseJournalReply(payload, cut))
            rows.append({b.zeit, b.art, b.stat, b.kostSt});
        return rows;
    };
    request.cache = ReportCache::Table::Journal;
    request.stampRow = [this] {
        const QString dot = QStringLiteral(".");
        return ReportCache::Row{
            m_s.clock.now().toString(QStringLiteral("yyyyMMddHHmm")), dot, dot, dot};
    };
    request.redrawAfterFailure = true; // the copy stays as it was, and is shown
    // Offline: nothing was asked, and whatever the grid shows (the offline list, too) stays.
    const ReportOutcome outcome
        = co_await RefreshForTab(this, m_s.link, &m_s.db, m_s.log, m_s.translator, request);
    if (outcome.redraw)
        ShowJournal();
}

void JournalTab::BtnBuchTagClick(int tag)
{
    setPeriodButton(tag);
    if (RectBuchKorr)
        RectBuchKorr->setVisible(BtnBuchTag->isChecked());
    ShowJournal();
}

void JournalTab::BtnBuchMinClick()
{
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
    const auto waiting = m_s.queue.byTime(&error);
    if (!waiting) {
        m_s.log.MemoAdd(QStringLiteral("error@ShowOfflinePunches ") + error);
        return;
    }
    ShowOfflinePunches(*waiting);
}

void JournalTab::ShowJournal()
{
    setHeaders();
    SGBuch->setUpdatesEnabled(false);
    SGBuch->setRowCount(0);

    const QLocale locale;
    const QString separator = TimeSeparator(locale);
    ReportCache cache(m_s.db);

    QString error;
    if (const auto stamp = cache.stampRow(ReportCache::Table::Journal, &error)) {
        const int row = AddGridRow(SGBuch);
        const DayTime fetched = ParseStamp(QStringLiteral("yyyymmddhhnn"), stamp->value(0));
        SGBuch->item(row, 0)->setText(m_s.translator.getSprache(QStringLiteral("Stand: "))
            + fetched.format(QStringLiteral("dd.MM.")));
        SGBuch->item(row, 1)->setText(fetched.format(QStringLiteral("HH")) + separator
            + fetched.format(QStringLiteral("mm")));
    } else if (!error.isEmpty()) {
        m_s.log.MemoAdd(QStringLiteral("error@ShowJournal ") + error);
    }

    // The bookings of the whole period in one query, by time; each day takes its own.
    const QList<QDate> days = JournalPeriod::daysOf(JournalPeriod::periodDays(m_DatBuch, mode()));
    if (days.isEmpty()) {
        m_s.log.MemoAdd(QStringLiteral("error@ShowJournal no day"));
        SGBuch->setUpdatesEnabled(true);
        return;
    }
    const ReportCache::Rows bookings
        = cache.journalBetween(JournalPeriod::dayStartStamp(days.first()),
            JournalPeriod::dayStartStamp(days.last().addDays(1)));
    if (!bookings.ok)
        m_s.log.MemoAdd(QStringLiteral("error@ShowJournal ") + bookings.error);

    qsizetype next = 0;
    for (const QDate day : days) {
        int row = AddGridRow(SGBuch);
        SGBuch->item(row, 0)->setText(JournalPeriod::dayLabel(day, locale));
        const QString key = day.toString(QStringLiteral("yyyyMMdd"));
        while (next < bookings.rows.size() && bookings.rows.at(next).value(0).left(8) < key)
            ++next;
        bool first = true;
        for (; next < bookings.rows.size() && bookings.rows.at(next).value(0).left(8) == key;
             ++next) {
            const ReportCache::Row &b = bookings.rows.at(next);
            if (!first)
                row = AddGridRow(SGBuch); // its day column keeps "."
            first = false;
            const QString zeit = b.value(0);
            SGBuch->item(row, 1)->setText(zeit.mid(8, 2) + separator + zeit.mid(10, 2));
            setCellText(SGBuch, row, 2, b.value(1));
            setCellText(SGBuch, row, 3, b.value(2));
            setCellText(SGBuch, row, 4, b.value(3));
        }
    }

    for (int c = 0; c < SGBuch->columnCount(); ++c)
        FitColumnWidth(SGBuch, c);
    WidenToHeaders(SGBuch);
    SGBuch->setUpdatesEnabled(true);
}

void JournalTab::ShowOfflinePunches(const QList<PunchQueue::Stored> &waiting)
{
    setHeaders();
    setColumnAlignment(SGBuch, 0, Qt::AlignLeft);
    SGBuch->setColumnWidth(0, DesignColumnWidth(SGBuch, 85));
    SGBuch->setColumnWidth(1, DesignColumnWidth(SGBuch, 50));
    WidenToHeaders(SGBuch);
    SGBuch->setRowCount(0);
    const int title = AddGridRow(SGBuch);
    SGBuch->item(title, 0)->setText(m_s.translator.getSprache(
        waiting.isEmpty() ? QStringLiteral("Alle Buchungen gesendet") : QStringLiteral("Offline")));
    const QString separator = TimeSeparator(QLocale());
    for (const PunchQueue::Stored &s : waiting) {
        const int row = AddGridRow(SGBuch);
        // The stored digits as they are, also for a time in the daylight-saving gap.
        const DayTime t = DayTime::fromSqlText(s.row.zeit);
        // A time that does not read back is shown as it is stored, so it is not hidden.
        setCellText(SGBuch, row, 0, t.isValid() ? t.format(QStringLiteral("dd.MM.")) : s.row.zeit);
        if (t.isValid())
            SGBuch->item(row, 1)->setText(t.format(QStringLiteral("HH")) + separator
                + t.format(QStringLiteral("mm")) + QLatin1Char('.'));
        SGBuch->item(row, 2)->setText(QString::number(s.row.art));
        SGBuch->item(row, 3)->setText(QString::number(s.row.stat));
        SGBuch->item(row, 4)->setText(QString::number(s.row.kostSt));
    }
}

void JournalTab::retranslate(Translator &translator)
{
    TranslateCaptions(this, [&translator](const QString &t) { return translator.getSprache(t); });
}
