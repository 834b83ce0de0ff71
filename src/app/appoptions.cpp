/*
 * Turns the command line into an AppOptions using QCommandLineParser, and supplies the usage, help
 * and version texts. parse declares every option and stops at a parser error, handing back the
 * parser's text. After --help or --version it returns at once, leaving the other fields at their
 * defaults. Otherwise it copies each option's value and checks --layout by hand.
 */
#include "app/appoptions.h"

#include <QCommandLineParser>

// error may be null; the result always comes back, so callers must look at error rather than the
// fields to detect failure.
AppOptions AppOptions::parse(const QStringList &arguments, QString *error)
{
    AppOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VY.app time recording client"));
    const QCommandLineOption documents(QStringLiteral("documents"),
        QStringLiteral("Folder of the settings file VYAPP.INI."), QStringLiteral("dir"));
    const QCommandLineOption workdir(QStringLiteral("workdir"),
        QStringLiteral("Folder of the database VYAPP.s3db."), QStringLiteral("dir"));
    const QCommandLineOption dataFolder(QStringLiteral("data-folder"),
        QStringLiteral("Keep the database in the user's data folder (~/.local/share/vyapp)."));
    const QCommandLineOption layout(QStringLiteral("layout"),
        QStringLiteral("Window layout: phone or desktop."), QStringLiteral("layout"));
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
        QStringLiteral("Run the start-up, print messages, log and window state, then exit."));
    const QCommandLineOption cameraImages(QStringLiteral("camera-images"),
        QStringLiteral("Show the images of this folder instead of the camera's frames."),
        QStringLiteral("dir"));
    const QCommandLineOption nmea(QStringLiteral("nmea"),
        QStringLiteral("Replay the positions of this NMEA file ($GPRMC lines) instead of "
                       "asking the platform."),
        QStringLiteral("file"));
    // Our own help and version options: the parser's would need an application object, and
    // with it a display.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and end."));
    const QCommandLineOption version(
        QStringLiteral("version"), QStringLiteral("Show the version and end."));
    parser.addOptions(
        {documents, workdir, dataFolder, layout, selfTest, cameraImages, nmea, help, version});
    // parse, not process: an unknown option or a missing value comes back as false instead of
    // ending the program.
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        // Every field is still at its default here, help and version included.
        return o;
    }
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    // Once help or version is asked for, no other option is read.
    if (o.help || o.version)
        return o;
    // value() of an option not given is an empty string, which the fields treat as the platform's
    // default.
    o.documentsDir = parser.value(documents);
    o.workDir = parser.value(workdir);
    o.dataFolder = parser.isSet(dataFolder);
    o.cameraImagesDir = parser.value(cameraImages);
    o.selfTest = parser.isSet(selfTest);
    o.nmeaFile = parser.value(nmea);
    // A bad value, such as "--layout tablet", sets the error text but keeps Auto, and the other
    // fields are already filled.
    if (parser.isSet(layout)) {
        const QString l = parser.value(layout);
        if (l == QLatin1String("phone"))
            o.layout = Layout::Phone;
        else if (l == QLatin1String("desktop"))
            o.layout = Layout::Desktop;
        else if (error)
            *error = QStringLiteral("--layout takes phone or desktop, not \"%1\"").arg(l);
    }
    return o;
}

// Plain text: an option added in parse must also be added here and in helpText.
QString AppOptions::usage()
{
    return QStringLiteral("usage: vyapp [--documents DIR] [--workdir DIR | --data-folder] "
                          "[--layout phone|desktop] "
                          "[--nmea FILE] [--self-test] [--camera-images DIR] [--help] [--version]");
}

QString AppOptions::helpText()
{
    return usage()
        + QStringLiteral(
            "\n\nVY.app time recording client.\n\n"
            "  --documents DIR   folder of the settings file VYAPP.INI (default: the documents "
            "folder)\n"
            "  --workdir DIR     folder of the database VYAPP.s3db (default: the working "
            "directory)\n"
            "  --data-folder     keep the database in the user's data folder "
            "(~/.local/share/vyapp);\n"
            "                    one left in the working directory moves there\n"
            "  --layout L        window layout: phone or desktop (default: by the screen)\n"
            "  --self-test       run the start-up, print messages, log and window state, then "
            "exit\n"
            "  --nmea FILE       replay the positions of this NMEA file ($GPRMC lines)\n"
            "  --camera-images DIR  show the images of DIR instead of the camera's frames\n"
            "  -h, --help        show this help and end\n"
            "  --version         show the version and end\n");
}

// A fixed string, independent of the build.
QString AppOptions::versionText()
{
    return QStringLiteral("vyapp 3.1");
}
