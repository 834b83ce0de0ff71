/*
 * Fetches and stores the four master-data kinds: functionOf names the server function, parse
 * splits its reply into records, and store swaps the kind's rows in one transaction;
 * MasterDataDownload::fetchAndStore chains the three and stores only when the link's reply is ok.
 */
#include "server/masterdata.h"

#include "server/replyparsing.h"
#include "server/serverlink.h"
#include "store/database.h"
#include "store/masterdatastore.h"

namespace MasterData {

QString functionOf(Kind kind)
{
    switch (kind) {
    case AbsenceReasons:
        return QString::fromLatin1(ServerFunction::GetAWG);
    case CostCentres:
        return QString::fromLatin1(ServerFunction::GetKostST);
    case Projects:
        return QString::fromLatin1(ServerFunction::GetProjekt);
    case WorkTypes:
        return QString::fromLatin1(ServerFunction::GetArbeit);
    }
    // Reached only for a Kind outside the four enumerators, which yields an empty function name.
    return {};
}

Parsed parse(Kind kind, const QString &payload, qsizetype limit)
{
    Parsed parsed;
    RecordBudget budget(limit);
    const bool kurzFirst = kind == Projects || kind == WorkTypes;
    const QString semi = QStringLiteral(";");
    FieldCursor cursor(payload);
    while (!budget.spent() && cursor.hasField(semi)) {
        const QString first = cursor.take(semi);
        const QString second = cursor.take(semi);
        const QString third = cursor.take(semi);
        bool ok = false;
        // Spaces around the number are allowed, so " 42 " gives 42; an empty or non-numeric third
        // field skips the record after its three fields are already consumed.
        const int lnr = third.trimmed().toInt(&ok);
        if (!ok) {
            budget.skip();
            continue;
        }
        Record r;
        r.text = UnescapeReply(kurzFirst ? second : first);
        r.kurz = kurzFirst ? first : second;
        r.lnr = lnr;
        parsed.records << r;
        budget.keep();
    }
    // Three fields a record; a last one cut short is no record.
    parsed.cut = budget.cut(cursor.rest().count(u';') / 3);
    return parsed;
}

bool store(Database &db, Kind kind, const QList<Record> &records, QString *error)
{
    // Every early return below leaves the guard uncommitted; only commit() keeps the new rows.
    Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    QList<MasterDataStore::Entry> entries;
    entries.reserve(records.size());
    for (const Record &rec : records)
        entries << MasterDataStore::Entry{rec.text, rec.kurz, rec.lnr};
    if (!MasterDataStore::replaceKind(db, transaction, int(kind), entries, error))
        return false; // the guard rolls back: the kind keeps its old rows
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace MasterData

QCoro::Task<MasterDataDownload::Result> MasterDataDownload::fetchAndStore(MasterData::Kind kind)
{
    Result result;
    const QString function = MasterData::functionOf(kind);
    result.function = function.chopped(1); // "getAWG/" -> "getAWG"
    const ServerLink::Result reply = co_await m_link.call(function, m_link.kennungArg());
    // On a failed call the outcome stays NotFetched and nothing is stored, so the kind keeps its
    // rows; gone is passed on so the caller leaves the link alone.
    if (!reply.ok()) {
        result.gone = reply.gone();
        co_return result;
    }
    MasterData::Parsed parsed = MasterData::parse(kind, reply.reply);
    result.cut = parsed.cut;
    result.outcome = MasterData::store(m_db, kind, parsed.records, &result.error)
        ? Outcome::Stored
        : Outcome::StoreFailed;
    co_return result;
}
