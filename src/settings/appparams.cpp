#include "settings/appparams.h"

#include "server/replyparsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <functional>
#include <string>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace AppParamsFile {

namespace {

// Case-insensitive keys, as INI files edited by hand on Windows expect.
using Ini = CSimpleIniA;

void prepare(Ini &ini)
{
    ini.SetUnicode(true);
    ini.SetSpaces(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
}

// Loads the file if it exists. Missing: empty ini, ok. Unreadable: false.
bool load(Ini &ini, const QString &path, QString *error)
{
    prepare(ini);
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (ini.LoadData(data.constData(), size_t(data.size())) < 0) {
        if (error)
            *error = QStringLiteral("cannot parse");
        return false;
    }
    return true;
}

// The last guard before the file: no value of any section may hold a control character; a
// line break in a value would start a line of its own, and a "kennung=" line smuggled in that
// way would win at the next start.
void flattenValues(Ini &ini)
{
    Ini::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto &section : sections) {
        Ini::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto &key : keys) {
            const char *value = ini.GetValue(section.pItem, key.pItem, nullptr);
            if (!value)
                continue;
            const QByteArray flat = OneLine(QString::fromUtf8(value)).toUtf8();
            if (flat != value)
                ini.SetValue(section.pItem, key.pItem, flat.constData());
        }
    }
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Writes the whole file or nothing: the old file is replaced only when every byte of the new
// one has reached the disk. QSaveFile alone is not enough here: a failed write is only noticed
// at the flush, and commit() still renames the short file over the old one.
bool store(Ini &ini, const QString &path, QString *error)
{
    // A new user's documents folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    flattenValues(ini);
    std::string out;
    if (ini.Save(out, false) < 0)
        return fail(error, QStringLiteral("cannot format"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, file.errorString());
    const qint64 size = qint64(out.size());
    const bool written = file.write(out.data(), size) == size && file.flush();
#ifdef Q_OS_UNIX
    const bool synced = written && ::fsync(file.handle()) == 0;
    const QString syncError = written && !synced ? qt_error_string(errno) : QString();
#else
    const bool synced = written;
    const QString syncError;
#endif
    if (!written || !synced) {
        const QString why = written ? syncError : file.errorString();
        file.cancelWriting();
        return fail(error, why);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

QString text(const Ini &ini, const char *key, const QString &defaultValue)
{
    const char *v = ini.GetValue(Section, key, nullptr);
    return v ? QString::fromUtf8(v) : defaultValue;
}

// A value as the file holds it: one line (a NUL would end it early, a line break add a key).
std::string utf8(const QString &s)
{
    return OneLine(s).toUtf8().toStdString();
}

} // namespace

QString defaultServer()
{
    return QStringLiteral("127.0.0.1:5001");
}

bool readBool(const char *value, bool defaultValue)
{
    if (!value)
        return defaultValue;
    bool ok = false;
    const int n = QString::fromUtf8(value).toInt(&ok);
    if (!ok)
        return defaultValue; // "true", "yes": any other text counts as missing
    return n != 0;
}

int clampTimeout(int seconds)
{
    return qBound(TimeoutMin, seconds, TimeoutMax);
}

QString randomKennung()
{
    return QString::number(QRandomGenerator::global()->bounded(999999));
}

ReadResult read(const QString &path, const std::function<QString()> &random)
{
    ReadResult result;
    AppParams &p = result.params;
    Ini ini;
    if (!load(ini, path, nullptr)) {
        result.ok = false;
        return result;
    }
    p.kennung = text(ini, "kennung", QStringLiteral("LEER"));
    if (p.kennung == QLatin1String("LEER"))
        p.kennung = random ? random() : randomKennung();
    p.location = readBool(ini.GetValue(Section, "location", nullptr), true);
    // A name is one short line, whatever the file holds.
    p.name = OneLine(text(ini, "name", QStringLiteral("name, vorname")), NameMaxLength);
    p.conn = text(ini, "conn", defaultServer());
    bool ok = false;
    int timeout = text(ini, "timeout", QString()).toInt(&ok);
    if (!ok)
        timeout = 1;
    p.timeout = clampTimeout(timeout);
    p.sprache = text(ini, "sprache", QStringLiteral("GER"));
    return result;
}

bool save(const QString &path, const AppParams &p, QString *error)
{
    Ini ini;
    if (!load(ini, path, error))
        return false; // never overwrite a file we could not read: its other keys would be lost
    ini.SetValue(Section, "kennung", utf8(p.kennung).c_str());
    ini.SetValue(Section, "name", utf8(p.name).c_str());
    ini.SetValue(Section, "conn", utf8(p.conn).c_str());
    ini.SetValue(Section, "timeout", std::to_string(p.timeout).c_str());
    ini.SetValue(Section, "location", p.location ? "1" : "0");
    return store(ini, path, error);
}

bool saveSprache(const QString &path, const QString &code, QString *error)
{
    Ini ini;
    if (!load(ini, path, error))
        return false;
    ini.SetValue(Section, "sprache", utf8(code).c_str());
    return store(ini, path, error);
}

} // namespace AppParamsFile
