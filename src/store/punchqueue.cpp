#include "store/punchqueue.h"

#include <QSqlRecord>

namespace {

PunchQueue::Stored storedFrom(const QSqlRecord &r)
{
    PunchQueue::Stored s;
    s.lnr = r.value(0).toLongLong();
    s.row.zeit = r.value(1).toString();
    s.row.art = r.value(2).toInt();
    s.row.stat = r.value(3).toInt();
    s.row.kostSt = r.value(4).toInt();
    s.row.lon = r.value(5).toDouble();
    s.row.lat = r.value(6).toDouble();
    return s;
}

} // namespace

SqlResult PunchQueue::insert(const Row &row)
{
    const SqlResult r = m_db.run(
        QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) values (?,?,?,?,?,?)"),
        {row.zeit, row.art, row.stat, row.kostSt, row.lon, row.lat});
    Q_EMIT changed();
    return r;
}

std::optional<PunchQueue::Stored> PunchQueue::oldestAfter(qint64 afterLnr, QString *error)
{
    const SqlResult r
        = m_db.run(QStringLiteral("select LNR,ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"
                                  " where LNR>? order by LNR limit 1"),
            {afterLnr});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    if (r.rows.isEmpty())
        return std::nullopt;
    return storedFrom(r.rows.first());
}

std::optional<QList<PunchQueue::Stored>> PunchQueue::byTime(QString *error)
{
    const SqlResult r
        = m_db.run(QStringLiteral("select LNR,ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"
                                  " where LNR>=0 order by ZEIT, LNR"));
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    QList<Stored> out;
    out.reserve(r.rows.size());
    for (const QSqlRecord &rec : r.rows)
        out << storedFrom(rec);
    return out;
}

SqlResult PunchQueue::remove(qint64 lnr)
{
    SqlResult r = m_db.run(QStringLiteral("delete from VYAPPBUCH where LNR=?"), {lnr});
    if (r.ok && r.rowsAffected != 1) {
        r.ok = false;
        r.error = QStringLiteral("row %1 not deleted").arg(lnr);
    }
    Q_EMIT changed();
    return r;
}

std::optional<int> PunchQueue::count(QString *error)
{
    const SqlResult r = m_db.run(QStringLiteral("select count(*) from VYAPPBUCH"));
    if (!r.ok || r.rows.isEmpty()) {
        if (error)
            *error = r.ok ? QStringLiteral("no row") : r.error;
        return std::nullopt;
    }
    return r.rows.first().value(0).toInt();
}
