#pragma once

#include <QLockFile>
#include <QString>

// One app per database: a lock file beside VYAPP.s3db (VYAPP.s3db.lock), held while the app
// runs, so two apps on the same folder never send the same waiting punches. A lock left by an
// app that was killed (its process is gone) is taken over; a lock of a running app is never
// taken, however old.
class DatabaseLock {
public:
    enum class Outcome {
        Taken, // this app holds the database
        HeldByAnother, // another running app holds it: this one must end
        Unavailable, // no lock file can be made here (a read-only folder): go on without
    };

    explicit DatabaseLock(const QString &databasePath);
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    // Takes the lock without waiting. Touches nothing else in the folder.
    [[nodiscard]] Outcome tryLock();
    [[nodiscard]] QString lockPath() const { return m_path; }
    // Who holds it after HeldByAnother: "process 1234 on host"; empty when unknown.
    [[nodiscard]] QString holder() const { return m_holder; }
    // Gives the lock up once the database is closed at the end, also when the process then
    // ends without running destructors; the lock file goes.
    void release() { m_lock.unlock(); }

private:
    QString m_path;
    QLockFile m_lock;
    QString m_holder;
};
