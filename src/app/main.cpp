#include "app/appdialogs.h"
#include "app/appoptions.h"
#include "app/datafolder.h"
#include "app/endsequence.h"
#include "app/privatefiles.h"
#include "app/qttranslation.h"
#include "app/services.h"
#include "app/startfiles.h"
#include "app/statedump.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "store/databaselock.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

// The command line read. Help, version and a bad argument are answered here, before anything
// needs a display: the exit code then.
std::optional<int> readOptions(int argc, char *argv[], AppOptions *options)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString error;
    *options = AppOptions::parse(args, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(error), qPrintable(AppOptions::usage()));
        return 2;
    }
    if (options->help || options->version) {
        std::fputs(qPrintable((options->help ? AppOptions::helpText() : AppOptions::versionText())
                       + QLatin1Char('\n')),
            stdout);
        return 0;
    }
    // A diagnostic run needs no screen: without a display it draws offscreen.
    if (options->selfTest && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::nullopt;
}

// The folder of the database, when the platform or the menu entry chooses it. Returns the
// folder a database from before may wait in (empty: none to look for).
QString chooseDatabaseFolder(AppOptions &options)
{
#ifdef Q_OS_ANDROID
    // An Android app cannot write to its working directory: the database goes to its data folder.
    if (options.workDir.isEmpty())
        options.workDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
    // The menu entry keeps the database in the user's data folder. One that a start from a
    // shell left in the working directory moves along (under the lock): no waiting punch is
    // stranded there.
    if (!options.dataFolder || !options.workDir.isEmpty())
        return {};
    options.workDir = DataFolder::path();
    return QDir::currentPath();
}

// Another app holds the database: a box says so and is the whole app; it ends when the box is
// closed.
int refuseSecondApp(Dialogs &dialogs, const QString &databasePath, const DatabaseLock &lock)
{
    QCoro::Task<> shown = dialogs.showMessage(
        QStringLiteral("VY.app läuft schon mit dieser Datenbank:\n%1\n(%2)")
            .arg(QDir::toNativeSeparators(QFileInfo(databasePath).path()), lock.holder()));
    if (shown.isReady())
        return 1;
    QCoro::connect(std::move(shown), qApp, [] { QApplication::exit(1); });
    return QApplication::exec();
}

// When the network comes back, waiting punches go without anybody tapping. The platform's
// network state is watched from the first waiting punch on: its backends load GLib's GIO and
// talk to D-Bus, which a start with nothing waiting does not need. A count that cannot be read
// counts as something waiting.
void watchNetworkOnceWaiting(AppServices &services)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    const auto watchIfWaiting = [&services, once] {
        if (const std::optional<int> waiting = services.queue.count(); waiting && *waiting == 0)
            return;
        QObject::disconnect(*once);
        services.network.watchPlatform();
    };
    *once = QObject::connect(
        &services.queue, &PunchQueue::changed, &services.network, watchIfWaiting);
    watchIfWaiting();
}

// The self-test prints the log as it grows and, a moment after the event loop has started,
// the window's state; then the app ends.
class SelfTest {
public:
    explicit SelfTest(TabbedForm &form) : m_form(form)
    {
        QObject::connect(&form.log(), &Log::lineAdded, &form,
            [this](const QString &line) { m_out << "MEMO> " << line << Qt::endl; });
    }
    void endSoon(EndSequence &end)
    {
        QTimer::singleShot(300, &m_form, [this, &end] {
            for (const QString &line : dumpState(&m_form))
                m_out << "STATE> " << line << Qt::endl;
            end.begin(0);
        });
    }

private:
    TabbedForm &m_form;
    QTextStream m_out{stdout};
};

// What an older version made readable by others is made private.
void tightenFiles(TabbedForm &form, const QString &databasePath)
{
    for (const QString &path : PrivateFiles::tighten(
             {form.settingsPath(), databasePath, databasePath + QStringLiteral("-wal"),
                 databasePath + QStringLiteral("-shm"), databasePath + QStringLiteral(".lock")}))
        form.log().debug(QStringLiteral("chmod@start ") + path);
}

// The app on its database, the lock held: the services, the end, the window, the event loop.
int runApp(const AppOptions &options, Dialogs &dialogs, MessageBoxDialogs &boxes,
    DatabaseLock &lock, const QString &databasePath, const QString &moved)
{
    Clock clock;
    AppServices services(clock, dialogs);
    // The one end: the end button, the window closed, SIGTERM (a logout, a shutdown), SIGINT
    // and SIGHUP. Watched from here on, before the start-up opens the database.
    EndSequence end(services.db, &lock);
    end.watchSignals();
    // The position sensor's source: the NMEA file of the command line, or the platform's,
    // made when the sensor is first switched on.
    services.position.setSourceFactory(
        [nmea = options.nmeaFile] { return PositionTracker::createSource(nmea); });
    std::optional<SelfTest> selfTest; // goes after the window
    TabbedForm form(options, services);
    end.watch(form);
    boxes.setParent(&form);
    if (options.selfTest)
        selfTest.emplace(form);
    form.FormCreate();
    if (!moved.isEmpty())
        form.log().MemoAdd(moved);
    tightenFiles(form, databasePath);
    form.show();
    watchNetworkOnceWaiting(services);
    if (selfTest)
        selfTest->endSoon(end);

    // The database closes (the write-ahead log goes back into the file, -wal and -shm are
    // removed), then the app ends. A handler still waiting is not resumed: what it carries is
    // on disk and waits for the next start. With one left suspended, the process ends inside
    // complete() (see EndSequence).
    const int code = QApplication::exec();
    // A punch the server took whose row could not be deleted goes now, so the next start does
    // not send it again (when this fails too, it is sent again: a copy, nothing lost).
    services.queue.retryDeletes();
    return end.complete(code);
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the app makes (the settings file, the database, its log, the lock) is for
    // its user alone.
    PrivateFiles::restrictNewFiles();
    AppOptions options;
    if (const std::optional<int> answered = readOptions(argc, argv, &options))
        return *answered;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VY.app"));
    // Qt's own buttons (Yes, No, OK) in the device's language.
    installQtTranslation(app);

    MessageBoxDialogs boxes;
    PrintingDialogs printing;
    Dialogs &dialogs = options.selfTest ? static_cast<Dialogs &>(printing) : boxes;

    // One app per database: a second app on the same folder would send the same waiting
    // punches. It says so and ends before it reads or writes anything. A folder where no lock
    // file can be made takes no database either; the start-up says why.
    const QString oldDatabaseDir = chooseDatabaseFolder(options);
    if (!options.workDir.isEmpty())
        QDir().mkpath(options.workDir);
    const QString databasePath = StartFiles::databasePathFor(options);
    DatabaseLock lock(databasePath);
    const DatabaseLock::Outcome held = lock.tryLock();
    if (held == DatabaseLock::Outcome::HeldByAnother)
        return refuseSecondApp(dialogs, databasePath, lock);
    const QString moved = oldDatabaseDir.isEmpty() || held != DatabaseLock::Outcome::Taken
        ? QString()
        : DataFolder::moveOldDatabase(oldDatabaseDir, options.workDir);

    return runApp(options, dialogs, boxes, lock, databasePath, moved);
}
