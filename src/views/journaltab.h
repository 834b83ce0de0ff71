#pragma once

#include "store/punchqueue.h"
#include "views/journalperiod.h"
#include "views/journalrows.h"
#include "views/reporttab.h"

#include <QCoroTask>
#include <QDate>

class Clock;
class CornerButton;
class Database;
class Log;
class QFrame;
class ServerLink;
class Translator;

// What the journal tab works with; the window owns all of it.
struct JournalTabServices {
    ServerLink &link;
    Database &db;
    Translator &translator;
    Log &log;
    Clock &clock;
    PunchQueue &queue; // the punches waiting offline, listed on a tap on the tab
};

// The journal tab "BU": the period buttons, the refresh button, the grid SGBuch and the
// correction panel of the day view.
//
// A refresh fetches the bookings of a fixed window of about four months around today in one
// request and replaces the local copy (VYAPPBUCH2) as a whole, or not at all. Every other
// change of the shown period (day, week, month; back, on) is drawn from that copy without
// asking the server. The grid is shared: a tap on the tab lists the punches still waiting
// offline in it (ShowOfflinePunches), and the journal takes it back when the user refreshes,
// picks a period mode or steps the period.
class JournalTab : public ReportTab {
    Q_OBJECT
public:
    explicit JournalTab(const JournalTabServices &services, QWidget *parent = nullptr);

    // Start-up: the reference day is today and the week is shown.
    void startAt(QDate today);

    // Presses one of the three period buttons (0 day, 1 week, 2 month) and releases the others.
    void setPeriodButton(int tag);

    [[nodiscard]] QDate DatBuch() const { return m_DatBuch; }
    // Week is asked first, then month; day is what remains.
    [[nodiscard]] JournalPeriod::Mode mode() const;
    // Lists the punches waiting offline, in the order of their time: a title row ("Offline",
    // or "Alle Buchungen gesendet" when none wait), then day "dd.mm.", time "hh:nn." and the
    // bare kind, status and cost-centre numbers. The list stays until the journal takes the
    // grid back.
    void ShowOfflinePunches(const QList<PunchQueue::Stored> &waiting);
    // The same, read from the offline table; a table that cannot be read is logged.
    void ShowOfflinePunches();

    // Places the correction panel at the bottom of the tab, as RectBuchKorr.
    void setCorrectionPanel(QFrame *panel);

public Q_SLOTS:
    // Fetches the journal window into the local copy, then shows the period.
    QCoro::Task<> BtnGetBuchClick();
    // A period button was tapped (its tag: 0 day, 1 week, 2 month).
    void BtnBuchTagClick(int tag);
    void BtnBuchMinClick();
    void BtnBuchplusClick();
    // Fills the grid from the local copy for the shown period.
    void ShowJournal();
    // A tap on the "BU" tab: the punches waiting offline are listed.
    void TIBuchungenClick();
    // A tap on the tab header.
    void tapped() override { TIBuchungenClick(); }
    // The journal's headers follow each drawing (setHeaders), not the change of language.
    void translateHeaders() override { }

private:
    void setDatBuch(QDate day);
    // The headers in the language of this run, each column on its side.
    void setHeaders();
    // The local copy as the shown period reads it; what cannot be read is logged.
    JournalCopy readPeriod(JournalPeriod::DayRange period);

    CornerButton *BtnBuchTag = nullptr;
    CornerButton *BtnBuchWoche = nullptr;
    CornerButton *BtnBuchMonat = nullptr;
    CornerButton *BtnBuchMin = nullptr;
    CornerButton *BtnBuchplus = nullptr;
    // The correction panel, shown exactly while a single day is shown; none until it is set.
    QFrame *RectBuchKorr = nullptr;

    JournalTabServices m_s;
    RowModel<JournalRow> *m_rows;
    QDate m_DatBuch;
    // Shows DatBuch in the state dump.
    QWidget *m_datBuchState = nullptr;
};
