/*
 * Turns a getAntrag reply into applications. SplitApplications strips the server's markup and cuts
 * records at each "1|", ParseApplication splits one record at "0|", and ParseApplicationsReply
 * runs the two in that order.
 */
#include "server/applicationsreply.h"

#include "server/replyparsing.h"

QStringList SplitApplications(const QString &payload, ReplyCut *cut, qsizetype limit)
{
    QString text = payload;
    text.remove(QStringLiteral("<b>"), Qt::CaseSensitive);
    text.remove(QStringLiteral("</b>"), Qt::CaseSensitive);
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseSensitive);

    QStringList records;
    FieldCursor reply(std::move(text));
    RecordBudget budget(limit);
    while (!budget.spent() && reply.hasField(u"1|")) {
        records.append(reply.take(u"1|"));
        budget.keep();
    }
    // The "1|" still left in the rest are the records the limit cut off.
    if (cut)
        *cut = budget.cut(reply.rest().count(u"1|"));
    return records;
}

Application ParseApplication(const QString &record)
{
    Application a;
    FieldCursor fields(record);
    if (fields.hasField(u"0|")) {
        bool ok = false;
        // " 42 " trims to 42; "4a" fails and gives 0.
        const int number = fields.take(u"0|").trimmed().toInt(&ok);
        a.number = ok ? number : 0;
        if (fields.hasField(u"0|"))
            a.text = UnescapeReply(fields.take(u"0|"));
    }
    // With only one "0|", all that follows the number is progress and the text stays empty.
    a.progress = UnescapeReply(fields.rest().toString());
    return a;
}

QList<Application> ParseApplicationsReply(const QString &payload, ReplyCut *cut, qsizetype limit)
{
    QList<Application> applications;
    const QStringList records = SplitApplications(payload, cut, limit);
    applications.reserve(records.size());
    for (const QString &record : records)
        applications.append(ParseApplication(record));
    return applications;
}
