#pragma once

#include <QString>

// The live settings: the fields of the settings tab, read at every use, so an edited field
// counts for the very next request whether it was saved or not.
class LiveSettings
{
public:
    virtual ~LiveSettings() = default;
    [[nodiscard]] virtual QString kennung() const = 0;      // EdtKennung
    [[nodiscard]] virtual QString serverText() const = 0;   // EdtServer
    [[nodiscard]] virtual int timeoutSeconds() const = 0;   // EdTimeout, 2..20
    [[nodiscard]] virtual bool locationEnabled() const = 0; // CkbLocation
};

// Plain values, for tests and for code that runs without the settings tab.
class StaticSettings final : public LiveSettings
{
public:
    QString kennungValue = QStringLiteral("0001");
    QString server;
    int timeout = 2;
    bool location = false;

    QString kennung() const override { return kennungValue; }
    QString serverText() const override { return server; }
    int timeoutSeconds() const override { return timeout; }
    bool locationEnabled() const override { return location; }
};
