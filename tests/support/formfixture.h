#pragma once

#include "app/appoptions.h"
#include "app/services.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "support/dialogrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

// A window started on a folder of its own: VYAPP.INI and VYAPP.s3db in a temporary
// directory, messages recorded, the clock fixed. Like main(), the fixture owns the services
// and hands them to the window; each start has new ones.
struct FormFixture {
    QTemporaryDir dir;
    DialogRecorder dialogs;
    FixedClock clock{QDateTime(QDate(2024, 12, 9), QTime(8, 15, 42))};
    std::unique_ptr<AppServices> appServices;
    std::unique_ptr<TabbedForm> form;
    QString cameraImagesDir; // --camera-images

    QString iniPath() const { return dir.filePath(QStringLiteral("VYAPP.INI")); }
    QString dbPath() const { return dir.filePath(QStringLiteral("VYAPP.s3db")); }

    void writeIni(const QByteArray &content) const
    {
        QFile f(iniPath());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    }

    // A window for identifier 0001 on the given server, time-out 2 s, no position.
    TabbedForm &startFor(
        const QString &server, AppOptions::Layout layout = AppOptions::Layout::Desktop)
    {
        writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=0\n")
                     .arg(server)
                     .toUtf8());
        return start(layout);
    }

    // Builds the window and runs its creation handler (the start-up sequence).
    TabbedForm &start(AppOptions::Layout layout = AppOptions::Layout::Desktop)
    {
        close();
        AppOptions o;
        o.documentsDir = dir.path();
        o.workDir = dir.path();
        o.layout = layout;
        o.cameraImagesDir = cameraImagesDir;
        appServices = std::make_unique<AppServices>(clock, dialogs);
        form = std::make_unique<TabbedForm>(o, *appServices);
        form->FormCreate();
        return *form;
    }

    // The window closed and its services gone: the database file is closed.
    void close()
    {
        form.reset();
        appServices.reset();
    }

    // The services of the window started last.
    [[nodiscard]] AppServices &services() { return *appServices; }
};
