#include "app/appoptions.h"
#include "base/clock.h"
#include "app/appdialogs.h"
#include "app/statedump.h"
#include "app/services.h"
#include "app/tabbedform.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Help, version and a bad argument are answered before anything needs a display.
    QString error;
    AppOptions options = AppOptions::parse(args, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(error), qPrintable(AppOptions::usage()));
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(qPrintable((options.help ? AppOptions::helpText() : AppOptions::versionText())
                              + QLatin1Char('\n')),
                   stdout);
        return 0;
    }
    // A diagnostic run needs no screen: without a display it draws offscreen.
    if (args.contains(QStringLiteral("--self-test")) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VY.app"));


#ifdef Q_OS_ANDROID
    // An Android app cannot write to its working directory: the database goes to its data folder.
    if (options.workDir.isEmpty())
        options.workDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
    Clock clock;
    MessageBoxDialogs boxes;
    PrintingDialogs printing;
    Dialogs &dialogs = options.selfTest ? static_cast<Dialogs &>(printing) : boxes;

    AppServices services(clock, dialogs);
    // The position sensor's source: the NMEA file of the command line, or the platform's.
    services.position.setSource(PositionTracker::createSource(options.nmeaFile));
    // When the network comes back, waiting punches go without anybody tapping.
    services.network.watchPlatform();
    TabbedForm form(options, services);
    boxes.setParent(&form);
    QTextStream out(stdout);
    if (options.selfTest) {
        QObject::connect(&form.log(), &Log::lineAdded, &form, [&out](const QString &line) {
            out << "MEMO> " << line << Qt::endl;
        });
    }
    form.FormCreate();
    form.show();

    if (options.selfTest) {
        // A moment after the event loop has started, the window's state, then the end.
        QTimer::singleShot(300, &form, [&] {
            for (const QString &line : dumpState(&form))
                out << "STATE> " << line << Qt::endl;
            QApplication::exit(0);
        });
    }
    return QApplication::exec();
}
