#pragma once

#include "app/appoptions.h"
#include "settings/appparams.h"

#include <QString>
#include <functional>

class AppServices;

// The start-up sequence TimStart: the settings file into the settings fields, the database
// opened, its tables created or upgraded, the captions translated, the pickers filled, the
// journal's reference day set, the stored punches sent, the booking-reset timer hooked up.
// The window does its part at each place through the steps it hands in. A step that fails
// ends the sequence; what went wrong comes back instead of being thrown.
class Startup {
public:
    struct Steps {
        std::function<void(const AppParams &)> applyParams; // fields, name label, language
        std::function<void()> databaseOpened; // the window's size and grid fonts
        std::function<void()> applyLanguage;
        std::function<void()> fillPickers;
        std::function<void()> initJournal;
        std::function<void()> sendOfflinePunches;
        std::function<void()> attachTimer;
    };

    struct Result {
        bool ok = true;
        QString step; // "getAppParams", "CheckTables"
        QString error; // the database's message
    };

    Startup(AppServices &services, const AppOptions &options)
        : m_s(services), m_options(options) { }

    Result TimStart(const Steps &steps);

    [[nodiscard]] QString settingsPath() const { return m_sINIP; }
    [[nodiscard]] QString databasePath() const { return databasePathFor(m_options); }
    // VYAPP.s3db in the working folder of the options (--workdir), else in the process's.
    [[nodiscard]] static QString databasePathFor(const AppOptions &options);

private:
    [[nodiscard]] bool getAppParams(const Steps &steps, QString *error);
    [[nodiscard]] bool CheckTables(const Steps &steps, QString *error);
    void noteMissingTable(const QString &text);

    AppServices &m_s;
    AppOptions m_options;
    QString m_sINIP;
};
