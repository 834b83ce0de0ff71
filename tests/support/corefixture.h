#pragma once

#include "base/livesettings.h"
#include "base/log.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/schema.h"
#include "support/fakeserver.h"

#include <QTemporaryDir>
#include <QtGlobal>

// The services core logic needs, and no window: a fake server on loopback, the live settings
// pointing at it (identifier 0001, 2 s), a log, a link taken as online, and a database with
// every table in a folder of its own.
struct CoreFixture {
    QTemporaryDir dir;
    FakeServer fake;
    LiveSettings settings;
    Log log;
    Database db;
    ServerLink link{settings, log};

    explicit CoreFixture(const QString &connectionName) : db(connectionName)
    {
        settings.server = fake.address();
        settings.timeout = 2;
        link.setOnlineOverride(true);
        QString error;
        if (!db.open(dir.filePath(QStringLiteral("VYAPP.s3db")))
            || !Schema::checkTables(db, log, &error))
            qFatal("no database: %s", qPrintable(error));
    }
};
