#pragma once

#include "server/replyparsing.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

class Database;
class ServerLink;

// The four kinds of master data in VYAPPAWG and where each comes from.
namespace MasterData {

enum Kind { AbsenceReasons = 0, CostCentres = 1, Projects = 2, WorkTypes = 3 };

struct Record {
    QString text; // display name, unescaped
    QString kurz; // short code, as received
    int lnr = 0;
};

struct Parsed {
    QList<Record> records;
    ReplyCut cut; // skipped: records without a whole-number LNR; dropped: beyond the limit
};

// The server function of a kind ("getAWG/", ...).
[[nodiscard]] QString functionOf(Kind kind);

// Splits a reply into records of three ";"-terminated fields: name;code;number for absence
// reasons and cost centres, code;name;number for projects and work types. Text left at the
// end without a ";" is ignored; a record whose number is empty or not a whole number is
// skipped. The name's "\u" escapes are decoded, the code is kept as received. At most
// `limit` records are kept (and as many skipped); the rest is only counted.
[[nodiscard]] Parsed parse(
    Kind kind, const QString &payload, qsizetype limit = RecordLimit::MasterData);

// Replaces the rows of one kind in one transaction: on any failure the kind keeps its old
// rows and error holds the database's message.
[[nodiscard]] bool store(
    Database &db, Kind kind, const QList<Record> &records, QString *error = nullptr);

} // namespace MasterData

// The download behind "Aktualisieren (AWG+KostSt)" and "Projekte aktualisieren". It says
// what happened; the settings controller that asked words it.
class MasterDataDownload {
public:
    MasterDataDownload(ServerLink &link, Database &db) : m_link(link), m_db(db) { }

    enum class Outcome { Stored, NotFetched, StoreFailed };
    struct Result {
        Outcome outcome = Outcome::NotFetched;
        QString function; // "getAWG", for the log
        ReplyCut cut; // records skipped and records beyond the limit
        QString error; // StoreFailed: the database's message
        bool gone = false; // the link went away during the wait: the caller returns at once
    };

    // Fetches one kind for the identifier of the settings and, when the server answered,
    // replaces the kind's rows. NotFetched: the request layer's log line says why, and the
    // kind keeps its rows.
    QCoro::Task<Result> fetchAndStore(MasterData::Kind kind);

private:
    ServerLink &m_link;
    Database &m_db;
};
