#pragma once

#include "store/database.h"

#include <QObject>
#include <QString>

// The offline table VYAPPBUCH: punches the server could not take, waiting to be sent.
// Every store and delete is announced by changed(), so whatever shows the number of waiting
// punches follows every booking path.
class PunchQueue : public QObject
{
    Q_OBJECT
public:
    explicit PunchQueue(Database &db, QObject *parent = nullptr) : QObject(parent), m_db(db) { }

    // One waiting punch as the table holds it. ZEIT is "yyyy-mm-dd hh:nn:ss".
    struct Row
    {
        QString zeit;
        int art = 0;
        int stat = 0;
        int kostSt = 0;
        double lon = 0;
        double lat = 0;
    };

    // Stores one punch; its values are bound.
    SqlResult insert(const Row &row);

Q_SIGNALS:
    void changed();

private:
    Database &m_db;
};
