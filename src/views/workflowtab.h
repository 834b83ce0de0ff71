#pragma once

#include "views/reports.h"
#include "views/reporttab.h"

#include <optional>

class Clock;
class Log;
class ServerLink;
class Translator;

// What the workflow tab works with; the window owns all of it.
struct WorkflowTabServices {
    ServerLink &link;
    Translator &translator;
    Log &log;
    Clock &clock;
};

// The workflow tab "WF": the refresh button BtnGetAntrag over the grid SGAntrag, which lists
// the employee's applications with their progress, as the last successful refresh found
// them. Nothing is kept locally.
//
// A successful refresh rebuilds the grid from scratch: a row "Stand: " with today's day and
// month, then one row per application. A failed one (offline, time-out, an answer without
// "OK_") leaves the list and its stamp as they were, so it never reads as "no applications".
// The texts are shown as plain text on tall rows that show their line breaks.
class WorkflowTab : public ReportTab {
    Q_OBJECT
public:
    explicit WorkflowTab(const WorkflowTabServices &services, QWidget *parent = nullptr);

    // A tap on the tab header changes nothing but the page.
    void tapped() override { }

    // Asks the server for today's applications; nothing when there is no usable answer (the
    // reason is in the log).
    QCoro::Task<std::optional<QList<Application>>> FetchApplications();

public Q_SLOTS:
    QCoro::Task<> BtnGetAntragClick();

private:
    void showApplications(const QList<Application> &applications);
    void giveRoomToTexts();

    WorkflowTabServices m_s;
    ApplicationsModel *m_rows;
};
