/*
 * Keeps the VYAPPBUCH rows in step with two in-memory sets. m_owned holds the rows a tap holds
 * from writeOwned until settleTaken or settleWaiting. m_undeleted holds owned rows whose delete
 * failed, which retryDeletes tries again. count, byTime and oldestAfter add notOwned's "not in"
 * clause, so owned rows stay out of them. insert, settleWaiting and remove emit changed();
 * writeOwned and settleTaken do not.
 */
#include "store/punchqueue.h"

#include <QSqlRecord>

namespace {

// Columns are read by position, so each select must list LNR,ZEIT,ART,STAT,KOSTST,LON,LAT in that
// order.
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

namespace {

SqlResult insertRow(Database &db, const PunchQueue::Row &row)
{
    return db.run(
        QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) values (?,?,?,?,?,?)"),
        {row.zeit, row.art, row.stat, row.kostSt, row.lon, row.lat});
}

// The one value of a statement that gives one row; nothing (and the reason in error) when it
// cannot be read.
std::optional<QVariant> oneValue(
    Database &db, const QString &statement, const QVariantList &values, QString *error)
{
    const SqlResult r = db.run(statement, values);
    if (!r.ok || r.rows.isEmpty()) {
        if (error)
            *error = r.ok ? QStringLiteral("no row") : r.error;
        return std::nullopt;
    }
    return r.rows.first().value(0);
}

} // namespace

SqlResult PunchQueue::insert(const Row &row)
{
    const SqlResult r = insertRow(m_db, row);
    Q_EMIT changed();
    return r;
}

std::optional<qint64> PunchQueue::writeOwned(const Row &row, QString *error)
{
    // Not announced: an owned row is not waiting, so no count changes.
    const SqlResult r = insertRow(m_db, row);
    bool numbered = false;
    // The flag is false when the driver gave no usable insert id, so such a write fails even
    // though r.ok.
    const qint64 lnr = r.lastInsertId.toLongLong(&numbered);
    if (!r.ok || !numbered || lnr <= 0) {
        if (error)
            *error = r.ok ? QStringLiteral("no row number") : r.error;
        return std::nullopt;
    }
    m_owned.insert(lnr);
    return lnr;
}

SqlResult PunchQueue::settleTaken(qint64 lnr)
{
    SqlResult r = m_db.run(QStringLiteral("delete from VYAPPBUCH where LNR=?"), {lnr});
    if (r.ok) {
        // Gone, or already gone: either way nothing of it is left to send.
        m_owned.remove(lnr);
        m_undeleted.remove(lnr);
    } else {
        // The row also stays in m_owned, so it is neither counted nor resent.
        m_undeleted.insert(lnr);
    }
    return r;
}

SqlResult PunchQueue::settleWaiting(qint64 lnr, const std::optional<QString> &zeit)
{
    SqlResult r;
    // With no zeit nothing runs, and the row is only released.
    r.ok = true;
    if (zeit)
        r = m_db.run(QStringLiteral("update VYAPPBUCH set ZEIT=? where LNR=?"), {*zeit, lnr});
    m_owned.remove(lnr);
    Q_EMIT changed();
    return r;
}

int PunchQueue::retryDeletes()
{
    // This loops over a copy because settleTaken removes numbers from m_undeleted as it goes. The
    // size returned counts only the deletes that failed again.
    const QSet<qint64> pending = m_undeleted;
    for (const qint64 lnr : pending)
        (void)settleTaken(lnr);
    return int(m_undeleted.size());
}

std::optional<qint64> PunchQueue::lastLnr(QString *error)
{
    const std::optional<QVariant> last
        = oneValue(m_db, QStringLiteral("select max(LNR) from VYAPPBUCH"), {}, error);
    // max() of an empty table gives one NULL row, which toLongLong reads as 0.
    return last ? std::optional(last->toLongLong()) : std::nullopt;
}

QString PunchQueue::notOwned(QVariantList &values) const
{
    if (m_owned.isEmpty())
        return {};
    QStringList marks;
    marks.reserve(m_owned.size());
    for (const qint64 lnr : m_owned) {
        marks << QStringLiteral("?");
        values << lnr;
    }
    // For example, owned rows 7 and 9 give " and LNR not in (?,?)" with 7 and 9 appended after the
    // values already there. The caller's own placeholders must therefore come first in the text.
    return QStringLiteral(" and LNR not in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

std::optional<PunchQueue::Stored> PunchQueue::oldestAfter(
    qint64 afterLnr, QString *error, qint64 upToLnr, const QSet<qint64> &passOver)
{
    // Each pass asks for the one next row past `after`, and a passed-over row becomes the new
    // `after`. For example, afterLnr 5, passOver {6} and rows 6 and 8 give row 8 after two
    // queries.
    qint64 after = afterLnr;
    for (;;) {
        QVariantList values{after, upToLnr};
        const QString owned = notOwned(values);
        const SqlResult r
            = m_db.run(QStringLiteral("select LNR,ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"
                                      " where LNR>? and LNR<=?")
                    + owned + QStringLiteral(" order by LNR limit 1"),
                values);
        if (!r.ok) {
            if (error)
                *error = r.error;
            return std::nullopt;
        }
        if (r.rows.isEmpty())
            return std::nullopt;
        Stored s = storedFrom(r.rows.first());
        if (!passOver.contains(s.lnr))
            return s;
        after = s.lnr;
    }
}

std::optional<QList<PunchQueue::Stored>> PunchQueue::byTime(QString *error)
{
    QVariantList values;
    const QString owned = notOwned(values);
    // LNR>=0 gives notOwned's " and …" clause a where to join. LNR keeps storing order among equal
    // times.
    const SqlResult r
        = m_db.run(QStringLiteral("select LNR,ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"
                                  " where LNR>=0")
                + owned + QStringLiteral(" order by ZEIT, LNR"),
            values);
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
    // A delete that ran but matched no row is turned into a failure, unlike settleTaken.
    if (r.ok && r.rowsAffected != 1) {
        r.ok = false;
        r.error = QStringLiteral("row %1 not deleted").arg(lnr);
    }
    Q_EMIT changed();
    return r;
}

std::optional<int> PunchQueue::count(QString *error)
{
    QVariantList values;
    const QString owned = notOwned(values);
    const std::optional<QVariant> n = oneValue(
        m_db, QStringLiteral("select count(*) from VYAPPBUCH where LNR>=0") + owned, values, error);
    return n ? std::optional(n->toInt()) : std::nullopt;
}
