#pragma once

#include "base/livesettings.h"
#include "base/log.h"
#include "booking/offlinequeue.h"
#include "booking/positiontracker.h"
#include "booking/punchmessages.h"
#include "booking/punchroad.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "server/masterdata.h"
#include "server/networkwatch.h"
#include "server/serverlink.h"
#include "server/servertime.h"
#include "store/database.h"
#include "store/punchqueue.h"

class Clock;
class Dialogs;

// Everything of the app that is not a widget, built once and handed to the window, which
// hands each tab exactly the services it uses. Built in main() and in the tests' fixture,
// with the clock and the dialogs of each.
class AppServices {
public:
    AppServices(Clock &clock, Dialogs &dialogs);
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    Clock &clock;
    Dialogs &dialogs;
    Log log;
    Database db;
    Translator translator{db, log};
    LiveSettings settings;
    ServerLink link{settings, log};
    ServerTime serverTime{link, clock, log};
    PunchQueue queue{db};
    // Words what happens to a punch; the sender and the offline queue only report it.
    PunchMessages punchMessages{translator, dialogs, log};
    PunchSender sender{link, queue, punchMessages, log};
    MasterDataDownload masterData{link, db};
    OfflineQueue offline{queue, sender, punchMessages, log};
    NetworkWatch network;
    PositionTracker position{log};
    // The road of a tapped punch: written first, then sent and settled.
    PunchRoad road{queue, sender, serverTime, position, clock};
};
