#pragma once

#include "app/appoptions.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "support/dialogrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

// A window started on a folder of its own: VYAPP.INI and VYAPP.s3db in a temporary
// directory, messages recorded, the clock fixed.
struct FormFixture {
    QTemporaryDir dir;
    DialogRecorder dialogs;
    FixedClock clock{QDateTime(QDate(2024, 12, 9), QTime(8, 15, 42))};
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
        form.reset();
        AppOptions o;
        o.documentsDir = dir.path();
        o.workDir = dir.path();
        o.layout = layout;
        o.cameraImagesDir = cameraImagesDir;
        form = std::make_unique<TabbedForm>(o, dialogs, clock);
        form->FormCreate();
        return *form;
    }
};
