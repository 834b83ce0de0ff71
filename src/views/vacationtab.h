#pragma once

#include "views/accountstab.h"

using VacationTabServices = CachedReportServices;

// The vacation tab "UR": the refresh button BtbGetUrlaub over the grid SGUrlaub.
//
// A refresh asks the server for the vacation accounts and replaces the local copy (VYAPPURL)
// as a whole, headed by a stamp row with the time of the fetch, or not at all. A failed
// request leaves the grid as it is; a failed write keeps the old copy, which is drawn again.
// Showing the tab reads only the copy.
class VacationTab : public ReportTab {
    Q_OBJECT
public:
    explicit VacationTab(const VacationTabServices &services, QWidget *parent = nullptr);

public Q_SLOTS:
    // Fetches the accounts into the local copy, then shows it.
    QCoro::Task<> BtbGetUrlaubClick();
    // Fills the grid from the local copy; nothing when the table is missing.
    void TIUrlaubClick();
    // A tap on the tab header.
    void tapped() override { TIUrlaubClick(); }

private:
    VacationTabServices m_s;
    RowModel<VacationAccount> *m_rows;
};
