#pragma once

#include "store/database.h"

#include <QSqlRecord>
#include <QStringList>
#include <QTest>

// Rows of the offline table VYAPPBUCH written and read straight, as another life of the app
// left them.
namespace OfflineRows {

inline void store(Database &db, const QString &zeit, int art, int stat, int kostSt, double lon = 0,
    double lat = 0)
{
    QVERIFY(db.run(
        QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) values (?,?,?,?,?,?)"),
        {zeit, art, stat, kostSt, lon, lat}));
}

// The waiting punches as "ZEIT ART STAT KOSTST", in the order of storing.
inline QStringList waiting(Database &db)
{
    QStringList out;
    for (const QSqlRecord &r :
        db.run(QStringLiteral("select ZEIT,ART,STAT,KOSTST from VYAPPBUCH order by LNR")).rows)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                       r.value(3).toString());
    return out;
}

// The three punches the tests of the offline queue start from: a punch with its position, one
// with a cost centre, a correction.
inline void storeThree(Database &db)
{
    store(db, QStringLiteral("2024-12-09 07:58:00"), 0, 0, 0, 8.68245, 50.11092);
    store(db, QStringLiteral("2024-12-09 08:15:42"), 1, 0, 4711);
    store(db, QStringLiteral("2024-12-09 12:01:00"), 5, 3, 0);
}

} // namespace OfflineRows
