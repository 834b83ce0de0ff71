#pragma once

#include "server/serverlink.h"
#include "widgets/waitindicator.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// A tap starts a handler that awaits the server (and the flash) while the window goes on;
// a test that looks at what the tap did waits until it has ended: no control shows a wait
// and no server call is awaited anywhere (a resend the punch started included).
[[nodiscard]] inline bool settled(int timeoutMs = 60000)
{
    return QTest::qWaitFor(
        [] {
            if (ServerLink::awaitedCalls() > 0)
                return false;
            const auto widgets = QApplication::topLevelWidgets();
            for (const QWidget *top : widgets) {
                const auto indicators = top->findChildren<WaitIndicator *>();
                for (const WaitIndicator *i : indicators) {
                    if (i->isWaiting())
                        return false;
                }
            }
            return true;
        },
        timeoutMs);
}

#define VY_SETTLE() QVERIFY2(settled(), "the handlers started by the test did not end")
