#pragma once

#include <QObject>

class Database;
class DatabaseLock;
class QSocketNotifier;
class TabbedForm;

// The one end of the app. The end button, the window's close and SIGTERM, SIGINT and SIGHUP all
// begin it; main() completes it once the event loop has returned:
//   1. begin(): Ending::begin() (from now on the server link refuses calls, no box opens, and no
//      handler whose wait ends is resumed), then the event loop ends;
//   2. complete(): the database closes (the write-ahead log goes back into the file, -wal and
//      -shm are removed), the lock file goes, standard output and error are flushed, then the
//      app ends.
// Nothing is brought to its outcome on the way: a punch a handler still carries is in the
// database already and waits for the next start. So the end never waits for a server, a box or
// a worker thread, and takes a few milliseconds whatever the server does.
//
// A handler still under way at the end (a server call awaited, a box open, a control showing a
// wait) stays suspended: its coroutine frame is never resumed nor freed. complete() then ends the
// process with _exit() instead of returning from main(): the destructors and exit handlers that
// would run after main() would free what those frames still point at (and a leak checker would
// report the frames). With nothing under way, main() returns as usual, and a leak checker sees
// the ordinary end.
//
// One per process: the signals are routed to the first one that watches them.
class EndSequence : public QObject {
    Q_OBJECT
public:
    // The lock may be null (no lock file could be made).
    EndSequence(Database &db, DatabaseLock *lock, QObject *parent = nullptr);
    ~EndSequence() override;

    // From now on SIGTERM, SIGINT and SIGHUP begin the end. Their handler only writes a byte to
    // a pipe the event loop watches: no Qt call, nothing that allocates, runs in it. A signal
    // the process was started with ignored (nohup) stays ignored. False when the pipe cannot
    // be made; the signals then keep their default and end the process at once.
    bool watchSignals();
    // The window's end button and its close begin the end.
    void watch(TabbedForm &window);

    // Begins the end, once: nothing new starts, and the event loop ends with `code`.
    void begin(int code = 0);
    [[nodiscard]] bool hasBegun() const { return m_begun; }

    // After the event loop: closes the database and the lock and flushes the output. Returns
    // `code` when no handler is under way; otherwise the process ends here with `code`.
    [[nodiscard]] int complete(int code);

    // Whether a handler is still under way: a server call awaited, a box open, or a control
    // showing a wait (every handler shows one for as long as it runs).
    [[nodiscard]] static bool handlerUnderWay();

Q_SIGNALS:
    // The end has begun (the event loop ends next).
    void begun();

private:
    void signalled();

    Database &m_db;
    DatabaseLock *m_lock;
    QSocketNotifier *m_signals = nullptr;
    bool m_begun = false;
};
