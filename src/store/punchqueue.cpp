#include "store/punchqueue.h"

SqlResult PunchQueue::insert(const Row &row)
{
    const SqlResult r = m_db.run(
            QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) values (?,?,?,?,?,?)"),
            {row.zeit, row.art, row.stat, row.kostSt, row.lon, row.lat});
    if (r.ok)
        Q_EMIT changed();
    return r;
}
