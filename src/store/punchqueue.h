#pragma once

#include "store/database.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The offline table VYAPPBUCH: punches the server could not take, waiting to be sent.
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

    // Stores one punch; its values are bound.
    SqlResult insert(const Row &row);

    // A stored row with its number.
    struct Stored {
        qint64 lnr = 0;
        Row row;
    };

    // The oldest row stored after the row `afterLnr` (the order of storing), or nothing when
    // there is none. A database failure sets error.
    [[nodiscard]] std::optional<Stored> oldestAfter(qint64 afterLnr, QString *error);
    // Every waiting punch in the order of its time, for the list of waiting punches.
    [[nodiscard]] std::optional<QList<Stored>> byTime(QString *error);
    // Removes one row once the server has it.
    SqlResult remove(qint64 lnr);
    // How many punches wait; nothing (and the reason in error) when the table cannot be read:
    // an unknown count is never shown as "none wait".
    [[nodiscard]] std::optional<int> count(QString *error = nullptr);

Q_SIGNALS:
    void changed();

private:
    Database &m_db;
};
