#pragma once

#include <QString>
#include <QStringList>

// What the command line can set. Empty folders mean the platform's defaults.
struct AppOptions
{
    enum class Layout { Auto, Desktop, Phone };

    QString documentsDir; // where VYAPP.INI is read and written
    QString workDir;      // where VYAPP.s3db lives
    QString nmeaFile;     // positions replayed from this NMEA file instead of the platform's
    Layout layout = Layout::Auto;
    bool selfTest = false;

    // Parses the arguments (argv[0] included). On a bad argument, error is set.
    static AppOptions parse(const QStringList &arguments, QString *error);
    static QString usage();
};
