#pragma once

#include "store/database.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <limits>
#include <optional>

// The offline table VYAPPBUCH: every punch from its tap until the server has it.
//
// A tap writes its punch here first (writeOwned), in one commit, before anything is sent. The
// row then belongs to its tap, in memory only, until it settles: deleted when the server took
// or refused it (settleTaken), or released to wait (settleWaiting). Nothing is written to mark
// the ownership: one app works on a file at a time, and after an end, a kill or a crash every
// row simply waits for the next start. Owned rows are left out of everything that reads the
// waiting punches: the count, the list and the resend runs (ownedNow), so a punch on its way is
// neither shown as waiting nor sent twice.
//
// A row whose delete failed after the server took it stays owned (it must not be sent again by
// this life of the app); retryDeletes() tries again before each run and at the end.
//
// Every store and delete, whether it worked or not, is announced by changed(), so whatever
// shows the number of waiting punches reads it again after every booking path.
class PunchQueue : public QObject {
    Q_OBJECT
public:
    explicit PunchQueue(Database &db, QObject *parent = nullptr) : QObject(parent), m_db(db) { }

    // One waiting punch as the table holds it. ZEIT is "yyyy-mm-dd hh:nn:ss".
    struct Row {
        QString zeit;
        int art = 0;
        int stat = 0;
        int kostSt = 0;
        double lon = 0;
        double lat = 0;
    };

    // Stores one punch to wait; its values are bound.
    SqlResult insert(const Row &row);

    // Writes the punch of a tap, owned by that tap until it settles. Its row number, or
    // nothing (and the reason in error) when it could not be written.
    [[nodiscard]] std::optional<qint64> writeOwned(const Row &row, QString *error = nullptr);
    // The server took the punch (or refused its identifier): its row goes. When the delete
    // fails the row stays owned and its delete is retried (retryDeletes).
    SqlResult settleTaken(qint64 lnr);
    // The punch was not sent: its row waits from now on, with the time `zeit` when one is
    // given (the server's time, in the same commit that releases it). The row is released
    // even when the update fails: it then waits with the time of its tap.
    SqlResult settleWaiting(qint64 lnr, const std::optional<QString> &zeit = std::nullopt);
    // Deletes the rows whose delete failed; how many are still left.
    int retryDeletes();
    // The rows that taps own at this moment (punches on their way, and sent ones whose delete
    // failed).
    [[nodiscard]] QSet<qint64> ownedNow() const { return m_owned; }
    [[nodiscard]] bool isOwned(qint64 lnr) const { return m_owned.contains(lnr); }
    // The highest row number in the table, 0 when it is empty; nothing when it cannot be read.
    [[nodiscard]] std::optional<qint64> lastLnr(QString *error = nullptr);

    // A stored row with its number.
    struct Stored {
        qint64 lnr = 0;
        Row row;
    };

    // The oldest waiting row after the row `afterLnr` (the order of storing), up to the row
    // `upToLnr`, passing over owned rows and the rows in `passOver`; nothing when there is
    // none. A database failure sets error.
    [[nodiscard]] std::optional<Stored> oldestAfter(qint64 afterLnr, QString *error,
        qint64 upToLnr = std::numeric_limits<qint64>::max(), const QSet<qint64> &passOver = {});
    // Every waiting punch in the order of its time, for the list of waiting punches.
    [[nodiscard]] std::optional<QList<Stored>> byTime(QString *error);
    // Removes one row once the server has it.
    SqlResult remove(qint64 lnr);
    // How many punches wait (owned rows are on their way, not waiting); nothing (and the reason in
    // error) when the table cannot be read: an unknown count is never shown as "none wait".
    [[nodiscard]] std::optional<int> count(QString *error = nullptr);

Q_SIGNALS:
    void changed();

private:
    // " and LNR not in (?,…)" for the owned rows, with their numbers appended to values.
    [[nodiscard]] QString notOwned(QVariantList &values) const;

    Database &m_db;
    QSet<qint64> m_owned;
    QSet<qint64> m_undeleted; // owned rows the server has, whose delete failed
};
