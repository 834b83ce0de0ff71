#include "server/masterdata.h"

#include "app/dialogs.h"
#include "app/log.h"
#include "i18n/translator.h"
#include "server/replyparsing.h"
#include "server/serverlink.h"
#include "store/database.h"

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
    return {};
}

namespace {

// Cuts the text before the first ";" and the ";" itself; without a ";" the field is empty
// and the text stays as it is.
QString cutField(QStringView &rest)
{
    const qsizetype semi = rest.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return {};
    const QString field = rest.left(semi).toString();
    rest = rest.mid(semi + 1);
    return field;
}

} // namespace

Parsed parse(Kind kind, const QString &payload)
{
    Parsed parsed;
    const bool kurzFirst = kind == Projects || kind == WorkTypes;
    QStringView rest(payload);
    while (!rest.isEmpty() && rest.contains(QLatin1Char(';'))) {
        const QString first = cutField(rest);
        const QString second = cutField(rest);
        const QString third = cutField(rest);
        bool ok = false;
        const int lnr = third.trimmed().toInt(&ok);
        if (!ok) {
            parsed.skipped << first + QLatin1Char(';') + second + QLatin1Char(';') + third;
            continue;
        }
        Record r;
        r.text = UnescapeReply(kurzFirst ? second : first);
        r.kurz = kurzFirst ? first : second;
        r.lnr = lnr;
        parsed.records << r;
    }
    return parsed;
}

bool store(Database &db, Kind kind, const QList<Record> &records, QString *error)
{
    Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    SqlResult r = db.run(QStringLiteral("delete from VYAPPAWG where TYP=?"), {int(kind)});
    if (r.ok) {
        QList<QVariantList> rows;
        rows.reserve(records.size());
        for (const Record &rec : records)
            rows << QVariantList{rec.text, rec.kurz, rec.lnr, int(kind)};
        r = db.runMany({QStringLiteral("Insert into VYAPPAWG values ("), QStringLiteral("?,"),
                        QStringLiteral("?,"), QStringLiteral("?,"), QStringLiteral("?);")},
                       rows);
    }
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false; // the guard rolls back: the kind keeps its old rows
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace MasterData

MasterDataDownload::MasterDataDownload(ServerLink &link, Database &db, Translator &translator,
                                       Dialogs &dialogs, Log &log)
    : m_link(link), m_db(db), m_translator(translator), m_dialogs(dialogs), m_log(log)
{
}

MasterDataDownload::Outcome MasterDataDownload::fetchAndStore(MasterData::Kind kind)
{
    const QString function = MasterData::functionOf(kind);
    const ServerLink::Result reply = m_link.call(function, m_link.kennungArg());
    if (!reply.ok())
        return Outcome::NotFetched; // the log already says why; the kind keeps its rows
    const MasterData::Parsed parsed = MasterData::parse(kind, reply.reply);
    const QString name = function.chopped(1); // "getAWG/" -> "getAWG"
    for (const QString &record : parsed.skipped)
        m_log.MemoAdd(QStringLiteral("skip@") + name + QLatin1Char(' ') + record);
    QString error;
    if (!MasterData::store(m_db, kind, parsed.records, &error)) {
        const QString text =
                m_translator.getSprache(QStringLiteral("Stammdaten konnten nicht gespeichert werden"));
        m_log.MemoAdd(QStringLiteral("error@") + name + QLatin1Char(' ') + error);
        m_dialogs.showMessage(text + QLatin1Char('\n') + error);
        return Outcome::StoreFailed;
    }
    return Outcome::Stored;
}
