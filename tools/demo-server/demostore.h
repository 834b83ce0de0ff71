#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// One punch as a terminal sends it.
struct DemoPunch {
    QString kennung;
    QString terminal; // the second field of the request, "0" from the app
    QDateTime zeit; // minute precision
    int art = 0;
    int stat = 0;
    int kostSt = 0;
    double lon = 0;
    double lat = 0;
};

// An absence reason, cost centre, project or work type.
struct DemoMasterItem {
    int lnr = 0;
    QString kurz;
    QString text;
};

// The demo server's own SQLite file: employees, master data and the punches it has taken.
// Opened on one thread and used only there.
class DemoStore {
public:
    enum MasterKind { AbsenceReason = 0, CostCentre = 1, Project = 2, WorkType = 3 };

    DemoStore();
    ~DemoStore();
    DemoStore(const DemoStore &) = delete;
    DemoStore &operator=(const DemoStore &) = delete;

    // Opens (creating when needed) the file; reset or an empty file gets the demo data afresh.
    [[nodiscard]] bool open(const QString &file, bool reset, QString *error);
    [[nodiscard]] bool isOpen() const;

    [[nodiscard]] std::optional<QString> employeeName(const QString &kennung) const;
    // Adds an employee with a made-up name and returns the name (the existing one if known).
    QString enroll(const QString &kennung);

    [[nodiscard]] QList<DemoMasterItem> masterData(MasterKind kind) const;
    [[nodiscard]] std::optional<DemoMasterItem> masterItem(MasterKind kind, int lnr) const;

    [[nodiscard]] bool savePunch(const DemoPunch &punch, QString *error);
    // Stored punches of one employee from the first to the last day, both included, oldest first.
    [[nodiscard]] QList<DemoPunch> punches(const QString &kennung, QDate first, QDate last) const;

    // A made-up "surname, first name" for an identifier, the same each time.
    [[nodiscard]] static QString generatedName(const QString &kennung);

private:
    bool createSchema(QString *error);
    bool seed(QString *error);
    bool dropAll(QString *error);
    bool exec(const QString &sql, QString *error);

    QString m_connection;
    QSqlDatabase m_db;
};
