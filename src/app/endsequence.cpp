#include "app/endsequence.h"

#include "app/appdialogs.h"
#include "app/tabbedform.h"
#include "base/ending.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/databaselock.h"
#include "widgets/waitindicator.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> EndSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe the signal handler writes to; the read end is watched by the event loop.
int g_signalPipe[2] = {-1, -1};
// What each signal did before it was watched, given back once the database is closed.
struct sigaction g_before[EndSignals.size()];
bool g_watching = false;

// Runs inside the signal: only async-signal-safe calls. A full pipe loses the byte, which is
// fine: one byte waiting is enough to begin the end.
void onEndSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = char(signal);
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void restoreSignals()
{
    if (!g_watching)
        return;
    for (std::size_t i = 0; i < EndSignals.size(); ++i)
        ::sigaction(EndSignals[i], &g_before[i], nullptr);
    g_watching = false;
}

} // namespace

EndSequence::EndSequence(Database &db, DatabaseLock *lock, QObject *parent)
    : QObject(parent), m_db(db), m_lock(lock)
{
}

EndSequence::~EndSequence()
{
    if (!m_signals)
        return;
    restoreSignals();
    delete m_signals;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

bool EndSequence::watchSignals()
{
    if (g_watching || g_signalPipe[0] >= 0)
        return false; // another end sequence has them
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return false;
    }
    m_signals = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_signals, &QSocketNotifier::activated, this, &EndSequence::signalled);
    for (std::size_t i = 0; i < EndSignals.size(); ++i) {
        ::sigaction(EndSignals[i], nullptr, &g_before[i]);
        // Started under nohup, or in the background of a shell: the signal was meant not to
        // end this process.
        if (g_before[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = &onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(EndSignals[i], &action, nullptr);
    }
    g_watching = true;
    return true;
}

void EndSequence::signalled()
{
    char bytes[16];
    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) { }
    begin(0);
}

void EndSequence::watch(TabbedForm &window)
{
    connect(&window, &TabbedForm::endRequested, this, [this] { begin(0); });
}

void EndSequence::begin(int code)
{
    if (m_begun)
        return;
    m_begun = true;
    Ending::begin();
    Q_EMIT begun();
    QCoreApplication::exit(code);
}

bool EndSequence::handlerUnderWay()
{
    if (ServerLink::awaitedCalls() > 0 || MessageBoxDialogs::openBoxes() > 0)
        return true;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        const auto indicators = window->findChildren<WaitIndicator *>();
        for (const WaitIndicator *indicator : indicators) {
            if (indicator->isWaiting())
                return true;
        }
    }
    return false;
}

int EndSequence::complete(int code)
{
    // However the loop ended (through begin(), or a quit from elsewhere): nothing new starts
    // from here.
    m_begun = true;
    Ending::begin();
    m_db.close();
    if (m_lock)
        m_lock->release();
    // Nothing is left to save: a signal from here on ends the process at once.
    restoreSignals();
    std::fflush(nullptr);
    if (handlerUnderWay()) {
        // A handler is suspended for good (see the class comment): no destructor, no exit
        // handler runs after this point.
        ::_exit(code);
    }
    return code;
}
