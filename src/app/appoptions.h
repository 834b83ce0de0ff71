#pragma once

#include <QString>
#include <QStringList>

// What the command line can set. Empty folders mean the platform's defaults.
struct AppOptions {
    enum class Layout { Auto, Desktop, Phone };

    QString documentsDir; // where VYAPP.INI is read and written
    QString workDir; // where VYAPP.s3db lives
    // --data-folder: the database lives in the user's data folder ($XDG_DATA_HOME/vyapp), as
    // the menu entry starts the app; a --workdir given as well wins.
    bool dataFolder = false;
    QString cameraImagesDir; // images that stand in for the camera
    QString nmeaFile; // positions replayed from this NMEA file instead of the platform's
    Layout layout = Layout::Auto;
    bool selfTest = false;
    bool help = false; // --help: print the help and end
    bool version = false; // --version: print the version and end

    // Parses the arguments (argv[0] included). On a bad argument, error is set. Needs no
    // application object, so --help and --version work without a display.
    static AppOptions parse(const QStringList &arguments, QString *error);
    static QString usage();
    // The usage line and what each option does.
    static QString helpText();
    // "vyapp 3.1"
    static QString versionText();
};
