#pragma once

#include <QString>
#include <functional>

// The settings of section "vyapp" in VYAPP.INI, as read at start and written by
// "Einstellungen sichern".
struct AppParams {
    QString kennung; // after reading: "LEER" already replaced by a random number
    bool location = true;
    QString name;
    QString conn;
    int timeout = 2; // already kept within 2..20
    QString sprache;
};

namespace AppParamsFile {

inline constexpr auto Section = "vyapp";
inline constexpr int TimeoutMin = 2;
inline constexpr int TimeoutMax = 20;

QString defaultServer();

// Outcome of reading: a missing file is no failure (every key takes its default);
// a file that exists but cannot be read is.
struct ReadResult {
    bool ok = true;
    AppParams params;
};

// Reads the file. randomKennung is asked for a new identifier when the file has none
// (key missing or "LEER").
ReadResult read(const QString &path, const std::function<QString()> &randomKennung);

// The pseudo-random identifier of an installation without one: 0..999998.
QString randomKennung();

// Writes kennung, name, conn, timeout, location in this order; keeps every other key,
// section and comment of the file. Returns false when the file cannot be written.
bool save(const QString &path, const AppParams &params, QString *error = nullptr);

// Writes only the language code.
bool saveSprache(const QString &path, const QString &code, QString *error = nullptr);

// Reading rules for single values, shared with the settings tab.
bool readBool(const char *value, bool defaultValue);
int clampTimeout(int seconds);

} // namespace AppParamsFile
