#pragma once

#include "base/livesettings.h"
#include "base/log.h"
#include "booking/offlinequeue.h"
#include "booking/punchmessages.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "store/schema.h"
#include "support/dialogrecorder.h"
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

// The road of a stored punch over a database, a log and a link: the offline table, the
// sender, the offline queue, and what happens to a punch worded in German and shown through a
// recorder.
struct PunchServices {
    DialogRecorder dialogs;
    Translator translator;
    PunchQueue queue;
    PunchMessages messages;
    PunchSender sender;
    OfflineQueue offline;

    PunchServices(Database &db, Log &log, ServerLink &link)
        : translator(db, log), queue(db), messages(translator, dialogs, log),
          sender(link, queue, messages, log), offline(queue, sender, messages, log)
    {
    }
};

// The same on top of the core.
struct PunchCore : CoreFixture, PunchServices {
    explicit PunchCore(const QString &connectionName)
        : CoreFixture(connectionName), PunchServices(db, log, link)
    {
    }
};
