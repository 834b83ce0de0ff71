#pragma once

#include <QString>

// The settings every request and punch reads at its moment: identifier, server, time-out and
// the position switch. A plain object: the settings tab writes into it on every edit, so a
// typed identifier or server counts for the very next request, saved or not, and the core
// never needs to know the tab.
struct LiveSettings {
    QString kennungValue = QStringLiteral("0001");
    QString server;
    int timeout = 2; // seconds
    bool location = false;

    [[nodiscard]] QString kennung() const { return kennungValue; }
    [[nodiscard]] QString serverText() const { return server; }
    [[nodiscard]] int timeoutSeconds() const { return timeout; }
    [[nodiscard]] bool locationEnabled() const { return location; }
};
