#include "app/appoptions.h"

#include <QCommandLineParser>

AppOptions AppOptions::parse(const QStringList &arguments, QString *error)
{
    AppOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VY.app time recording client"));
    const QCommandLineOption documents(QStringLiteral("documents"),
                                       QStringLiteral("Folder of the settings file VYAPP.INI."),
                                       QStringLiteral("dir"));
    const QCommandLineOption workdir(QStringLiteral("workdir"),
                                     QStringLiteral("Folder of the database VYAPP.s3db."),
                                     QStringLiteral("dir"));
    const QCommandLineOption layout(QStringLiteral("layout"),
                                    QStringLiteral("Window layout: phone or desktop."),
                                    QStringLiteral("layout"));
    const QCommandLineOption selfTest(
            QStringLiteral("self-test"),
            QStringLiteral("Run the start-up, print messages, log and window state, then exit."));
    const QCommandLineOption nmea(
            QStringLiteral("nmea"),
            QStringLiteral("Replay the positions of this NMEA file ($GPRMC lines) instead of "
                           "asking the platform."),
            QStringLiteral("file"));
    parser.addOptions({documents, workdir, layout, selfTest, nmea});
    parser.addHelpOption();
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        return o;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        if (error)
            *error = parser.helpText();
        return o;
    }
    o.documentsDir = parser.value(documents);
    o.workDir = parser.value(workdir);
    o.selfTest = parser.isSet(selfTest);
    o.nmeaFile = parser.value(nmea);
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

QString AppOptions::usage()
{
    return QStringLiteral("usage: vyapp [--documents DIR] [--workdir DIR] [--layout phone|desktop] "
                          "[--nmea FILE] [--self-test]");
}
