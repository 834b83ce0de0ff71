#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class Log;

// The start-up sequence TimStart: its steps in their order, each handed in by whoever owns it
// (the window composes them). The sequence writes each step's debug line and runs it; a step
// that fails ends the sequence, and what went wrong comes back instead of being thrown.
namespace Startup {

struct Steps {
    // The settings file into the settings fields, the database opened.
    std::function<bool(QString *error)> getAppParams;
    // The tables created or upgraded, then the captions translated.
    std::function<bool(QString *error)> CheckTables;
    // The pickers filled from the master data.
    std::function<void()> SetCbo;
    // The journal's reference day: today, in week mode.
    std::function<void()> startJournal;
    // Is the table of waiting punches there? It says why when it is not.
    std::function<bool()> offlineTableThere;
    // The stored punches sent, while the server accepts them.
    std::function<QCoro::Task<>()> SendOfflinePunches;
    // The booking-reset timer hooked up; runs after the stored punches are through, when the
    // window may have gone meanwhile.
    std::function<void()> attachTimer;
};

struct Result {
    bool ok = true;
    QString step; // "getAppParams", "CheckTables"
    QString error; // the database's message
};

Result TimStart(Log &log, Steps steps);

} // namespace Startup
