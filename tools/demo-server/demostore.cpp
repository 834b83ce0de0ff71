/*
 * Keeps the demo server's data in a SQLite file reached through a Qt connection named per
 * instance, so two stores never share one. open must come first: it creates the folder and file,
 * sets the journal, optionally drops the tables, creates the schema and seeds the built-in
 * employees and master data when the employee table is empty. The other methods each run one
 * prepared query on that connection, and readers answer empty or nullopt when the query fails, the
 * same as when nothing matches. Punch times are stored as fixed-width minute stamps, so text
 * comparison and ordering in SQL follow time order.
 */
#include "demostore.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Fixed width with the most significant field first, so comparing two stamps as text orders them
// by time; the range query in punches and the index on (kennung, zeit) rely on this.
const char *const kStamp = "yyyyMMddHHmm";

struct SeedEmployee {
    const char16_t *kennung;
    const char16_t *name;
};

// Names with letters beyond Latin-1 on purpose: the app must show them as the server sends them.
const SeedEmployee kEmployees[] = {
    {u"0001", u"Müller, Hans"},
    {u"0002", u"Wójcik, Łukasz"},
    {u"0003", u"Lefèvre, Éloïse"},
    {u"0004", u"Dąbrowska, Małgorzata"},
    {u"0005", u"Dubois, François"},
};

struct SeedItem {
    int kind;
    int lnr;
    const char16_t *kurz;
    const char16_t *text;
};

// seed numbers pos across the whole table in this order, and masterData lists each kind by pos, so
// this order is the order masterData returns.
const SeedItem kMasterData[] = {
    {DemoStore::AbsenceReason, 1, u"U", u"Urlaub"},
    {DemoStore::AbsenceReason, 2, u"K", u"Krank"},
    {DemoStore::AbsenceReason, 3, u"A", u"Arzt"},
    {DemoStore::AbsenceReason, 4, u"D", u"Dienstgang"},
    {DemoStore::AbsenceReason, 5, u"S", u"Schule"},
    {DemoStore::AbsenceReason, 6, u"F", u"Fortbildung"},
    {DemoStore::AbsenceReason, 7, u"ZA", u"Zeitausgleich"},
    {DemoStore::CostCentre, 1, u"4711", u"Lager"},
    {DemoStore::CostCentre, 2, u"0815", u"Verwaltung"},
    {DemoStore::CostCentre, 3, u"1200", u"Montage"},
    {DemoStore::CostCentre, 4, u"1300", u"Fertigung"},
    {DemoStore::CostCentre, 5, u"2100", u"Baustelle Nord"},
    {DemoStore::CostCentre, 6, u"2200", u"Baustelle West"},
    {DemoStore::CostCentre, 7, u"3000", u"Fuhrpark"},
    {DemoStore::Project, 100, u"P100", u"Neubau Halle"},
    {DemoStore::Project, 200, u"P200", u"Wartung"},
    {DemoStore::Project, 300, u"P300", u"Umbau Rathaus"},
    {DemoStore::Project, 400, u"P400", u"Sanierung Schule"},
    {DemoStore::Project, 500, u"P500", u"Tiefgarage Markt"},
    {DemoStore::WorkType, 1, u"MA", u"Maurerarbeiten"},
    {DemoStore::WorkType, 2, u"EL", u"Elektroinstallation"},
    {DemoStore::WorkType, 3, u"TR", u"Transport"},
    {DemoStore::WorkType, 4, u"AB", u"Abbruch"},
    {DemoStore::WorkType, 5, u"PL", u"Planung"},
    {DemoStore::WorkType, 6, u"RE", u"Regiearbeiten"},
};

QString lastError(const QSqlQuery &q)
{
    return q.lastError().text();
}

} // namespace

DemoStore::DemoStore()
{
    // Function-local and atomic so each store gets a distinct connection name even when stores are
    // made on different threads; addDatabase with a name already in use would replace another
    // store's connection.
    static QAtomicInteger<int> counter;
    m_connection = QStringLiteral("vydemo-%1").arg(counter.fetchAndAddRelaxed(1));
}

DemoStore::~DemoStore()
{
    // m_db must be emptied before removeDatabase, because Qt only releases a connection once no
    // QSqlDatabase object refers to it. A store that was never opened has no connection to remove.
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool DemoStore::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

bool DemoStore::open(const QString &file, bool reset, QString *error)
{
    const QFileInfo info(file);
    // The parent folder is created first because SQLite creates a missing file but not a missing
    // folder.
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    // The connection is added once per store and reused by a later open; the close before
    // setDatabaseName lets it switch to another file.
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.close();
    m_db.setDatabaseName(info.absoluteFilePath());
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    {
        // A write-ahead log, as the app's own file: one disk sync a commit. Where SQLite
        // refuses it the server keeps the rollback journal, which works the same, slower.
        QSqlQuery pragma(m_db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // FULL syncs at each commit, so a stored punch also survives a crash of the machine, not
        // only of the process.
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    // Dropping comes before createSchema, so a reset rebuilds the tables empty and the count below
    // then seeds them.
    if (reset && !dropAll(error))
        return false;
    if (!createSchema(error))
        return false;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select count(*) from demo_employee")) || !q.next()) {
        *error = lastError(q);
        return false;
    }
    // Only the employee count decides seeding. A new or reset file is seeded, while a file that
    // already has employees keeps its data, including employees added by enroll.
    if (q.value(0).toInt() == 0)
        return seed(error);
    return true;
}

bool DemoStore::exec(const QString &sql, QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql)) {
        *error = lastError(q);
        return false;
    }
    return true;
}

bool DemoStore::dropAll(QString *error)
{
    // Stops at the first failing drop, leaving the later tables in place and that error in *error.
    for (const char *table : {"demo_employee", "demo_master", "demo_punch"}) {
        if (!exec(QStringLiteral("drop table if exists %1").arg(QLatin1String(table)), error))
            return false;
    }
    return true;
}

bool DemoStore::createSchema(QString *error)
{
    // The && chain stops at the first failing statement and leaves its error text in *error. The
    // if-not-exists clauses make this a no-op on a file that already has the schema.
    return exec(QStringLiteral("create table if not exists demo_employee ("
                               "kennung TEXT primary key, name TEXT not null, enrolled TEXT)"),
               error)
        && exec(QStringLiteral("create table if not exists demo_master ("
                               "typ INTEGER not null, lnr INTEGER not null, kurz TEXT, text TEXT, "
                               "pos INTEGER, primary key (typ, lnr))"),
            error)
        && exec(QStringLiteral("create table if not exists demo_punch ("
                               "id INTEGER primary key autoincrement, kennung TEXT not null, "
                               "terminal TEXT, zeit TEXT not null, art INTEGER, stat INTEGER, "
                               "kostst INTEGER, lon REAL, lat REAL, received TEXT)"),
            error)
        && exec(QStringLiteral(
                    "create index if not exists demo_punch_by_day on demo_punch (kennung, zeit)"),
            error);
}

bool DemoStore::seed(QString *error)
{
    // One transaction covers both tables. A failed insert rolls everything back, so the employee
    // count checked in open stays zero and the next open seeds again.
    if (!m_db.transaction()) {
        *error = m_db.lastError().text();
        return false;
    }
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("insert into demo_employee (kennung, name, enrolled) values (?, ?, ?)"));
    // All seeded employees share this one enrolment time.
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    for (const auto &e : kEmployees) {
        q.addBindValue(QString::fromUtf16(e.kennung));
        q.addBindValue(QString::fromUtf16(e.name));
        q.addBindValue(now);
        if (!q.exec()) {
            *error = lastError(q);
            m_db.rollback();
            return false;
        }
    }
    q.prepare(QStringLiteral(
        "insert into demo_master (typ, lnr, kurz, text, pos) values (?, ?, ?, ?, ?)"));
    // pos runs across all kinds: the seven absence reasons get 0 to 6, the first cost centre gets
    // 7, and so on, so each kind keeps its table order.
    int pos = 0;
    for (const auto &m : kMasterData) {
        q.addBindValue(m.kind);
        q.addBindValue(m.lnr);
        q.addBindValue(QString::fromUtf16(m.kurz));
        q.addBindValue(QString::fromUtf16(m.text));
        q.addBindValue(pos++);
        if (!q.exec()) {
            *error = lastError(q);
            m_db.rollback();
            return false;
        }
    }
    if (!m_db.commit()) {
        *error = m_db.lastError().text();
        return false;
    }
    return true;
}

std::optional<QString> DemoStore::employeeName(const QString &kennung) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select name from demo_employee where kennung = ?"));
    q.addBindValue(kennung);
    // An unknown identifier and a failed query both give nullopt.
    if (q.exec() && q.next())
        return q.value(0).toString();
    return std::nullopt;
}

QString DemoStore::enroll(const QString &kennung)
{
    // An identifier already stored keeps its name. Only a new one gets a generated name and a row.
    if (auto known = employeeName(kennung))
        return *known;
    const QString name = generatedName(kennung);
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("insert into demo_employee (kennung, name, enrolled) values (?, ?, ?)"));
    q.addBindValue(kennung);
    q.addBindValue(name);
    q.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
    q.exec();
    return name;
}

QString DemoStore::generatedName(const QString &kennung)
{
    static const char16_t *const surnames[] = {u"Schmidt", u"Kowalski", u"Fischer", u"Weber",
        u"Nowak", u"Martin", u"Becker", u"Zieliński", u"Rossi", u"García"};
    static const char16_t *const firstNames[] = {u"Anna", u"Jörg", u"Marie", u"Paweł", u"Lena",
        u"Jan", u"Chloé", u"Luca", u"Sofía", u"Tomasz"};
    // Hashes the UTF-16 code units, xor-ing each one in and then multiplying with wrapping 32-bit
    // arithmetic, so the same identifier always yields the same pair.
    quint32 h = 2166136261u;
    for (const QChar c : kennung)
        h = (h ^ c.unicode()) * 16777619u;
    // The last decimal digit of h picks the surname and the next digit picks the first name. For
    // example, h = 1234567 gives 7, Zieliński, and 6, Chloé.
    return QString::fromUtf16(surnames[h % 10]) + QStringLiteral(", ")
        + QString::fromUtf16(firstNames[(h / 10) % 10]);
}

QList<DemoMasterItem> DemoStore::masterData(MasterKind kind) const
{
    QList<DemoMasterItem> items;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select lnr, kurz, text from demo_master where typ = ? order by pos"));
    q.addBindValue(int(kind));
    // A failed query returns an empty list, the same as a kind without items.
    if (!q.exec())
        return items;
    while (q.next())
        items.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return items;
}

std::optional<DemoMasterItem> DemoStore::masterItem(MasterKind kind, int lnr) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("select lnr, kurz, text from demo_master where typ = ? and lnr = ?"));
    q.addBindValue(int(kind));
    q.addBindValue(lnr);
    if (q.exec() && q.next())
        return DemoMasterItem{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
    return std::nullopt;
}

bool DemoStore::savePunch(const DemoPunch &punch, QString *error)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("insert into demo_punch (kennung, terminal, zeit, art, stat, kostst, "
                             "lon, lat, received) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(punch.kennung);
    q.addBindValue(punch.terminal);
    // Stored in the kStamp form at minute precision, so any seconds in punch.zeit are dropped.
    q.addBindValue(punch.zeit.toString(QLatin1String(kStamp)));
    q.addBindValue(punch.art);
    q.addBindValue(punch.stat);
    q.addBindValue(punch.kostSt);
    q.addBindValue(punch.lon);
    q.addBindValue(punch.lat);
    // received is the server's wall-clock time of storing, kept apart from the punch's own zeit.
    q.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!q.exec()) {
        *error = lastError(q);
        return false;
    }
    return true;
}

QList<DemoPunch> DemoStore::punches(const QString &kennung, QDate first, QDate last) const
{
    QList<DemoPunch> result;
    QSqlQuery q(m_db);
    // Ordering by zeit and then id keeps punches of the same minute in the order they were stored.
    q.prepare(QStringLiteral("select terminal, zeit, art, stat, kostst, lon, lat from demo_punch "
                             "where kennung = ? and zeit >= ? and zeit <= ? order by zeit, id"));
    q.addBindValue(kennung);
    // The bounds cover whole days as stamps: the first day from minute 0000 and the last day
    // through 2359. A punch at 07:45 on the last day ends in 0745, which sorts below 2359, so it
    // falls inside the range.
    q.addBindValue(first.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000"));
    q.addBindValue(last.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("2359"));
    if (!q.exec())
        return result;
    while (q.next()) {
        DemoPunch p;
        p.kennung = kennung;
        p.terminal = q.value(0).toString();
        // Parsed back with the same pattern, so the result carries the minute but no seconds.
        p.zeit = QDateTime::fromString(q.value(1).toString(), QLatin1String(kStamp));
        p.art = q.value(2).toInt();
        p.stat = q.value(3).toInt();
        p.kostSt = q.value(4).toInt();
        p.lon = q.value(5).toDouble();
        p.lat = q.value(6).toDouble();
        result.append(p);
    }
    return result;
}
