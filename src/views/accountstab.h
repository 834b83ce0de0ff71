#pragma once

#include "views/reports.h"
#include "views/reporttab.h"

class Clock;
class Database;
class Log;
class ServerLink;
class Translator;

// What a report tab with a local copy works with; the window owns all of it.
struct CachedReportServices {
    ServerLink &link;
    Database &db;
    Translator &translator;
    Log &log;
    Clock &clock;
};
using AccountsTabServices = CachedReportServices;

// The time-accounts tab "KO": the refresh button BtnGetKonten over the grid SGKonto.
//
// A refresh asks the server for the accounts and replaces the local copy (VYAPPKONTO) as a
// whole, headed by a stamp row with the time of the fetch, or not at all: a failed request
// or a failed write keeps the old copy, which is drawn again. Showing the tab reads only the
// copy. The grid takes no taps (nothing to select or edit) but scrolls, so the last account
// can be reached on a small screen.
class AccountsTab : public ReportTab {
    Q_OBJECT
public:
    explicit AccountsTab(const AccountsTabServices &services, QWidget *parent = nullptr);

public Q_SLOTS:
    // Fetches the accounts into the local copy, then shows it (also after a failed request;
    // offline, nothing is asked and the grid stays as it is).
    QCoro::Task<> BtnGetKontenClick();
    // Fills the grid from the local copy; nothing when the table is missing.
    void TIKontoClick();
    // A tap on the tab header.
    void tapped() override { TIKontoClick(); }

private:
    AccountsTabServices m_s;
    RowModel<TimeAccount> *m_rows;
};
