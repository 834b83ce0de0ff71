#pragma once

#include "app/applylanguage.h"
#include "app/appoptions.h"
#include "settings/appparams.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class AppServices;
class OfflineQueue;
class BookingReset;
class ElidedLabel;
class JournalTab;
class ProjectTab;
class PunchTab;
class QWidget;
class ReportTab;
class SettingsTab;

// The start-up sequence TimStart: the settings file into the settings fields, the database
// opened, its tables created or upgraded, the captions translated, the pickers filled, the
// journal's reference day set, the stored punches sent, the booking-reset timer hooked up.
// The window hands in the parts the sequence fills. A step that fails ends the sequence;
// what went wrong comes back instead of being thrown.
class Startup {
public:
    struct Parts {
        QWidget &window;
        AppOptions::Layout layout;
        ElidedLabel &nameLabel;
        SettingsTab &settingsTab;
        PunchTab &punchTab;
        ProjectTab &projectTab;
        JournalTab &journalTab;
        ReportTab &accountsTab; // its grid font is every report grid's
        ReportTab &vacationTab;
        BookingReset &reset;
        TranslatedParts captions;
    };

    struct Result {
        bool ok = true;
        QString step; // "getAppParams", "CheckTables"
        QString error; // the database's message
    };

    Startup(AppServices &services, const AppOptions &options)
        : m_s(services), m_options(options) { }

    Result TimStart(const Parts &parts);

    [[nodiscard]] QString settingsPath() const { return m_sINIP; }
    [[nodiscard]] QString databasePath() const { return databasePathFor(m_options); }
    // VYAPP.s3db in the working folder of the options (--workdir), else in the process's.
    [[nodiscard]] static QString databasePathFor(const AppOptions &options);

private:
    [[nodiscard]] bool getAppParams(const Parts &parts, QString *error);
    [[nodiscard]] bool CheckTables(const Parts &parts, QString *error);
    // What was read from the settings file: into the settings fields and the name label.
    static void applyParams(const Parts &parts, const AppParams &params);
    // The database is open: the window's width and the grids' font.
    static void databaseOpened(const Parts &parts);
    // The pickers of the first tab and the lists of the project tab from the master data.
    static void fillPickers(const Parts &parts);
    void noteMissingTable(const QString &text);
    // The stored punches are sent, then the booking-reset timer is hooked up. Touches nothing
    // of the start-up after the run: the window may have gone meanwhile.
    static QCoro::Task<> sendStoredThenAttach(OfflineQueue &offline, QPointer<BookingReset> reset);

    AppServices &m_s;
    AppOptions m_options;
    QString m_sINIP;
};
