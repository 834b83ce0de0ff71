// The replies of the three report functions, taken apart: the time accounts (getKonten), the
// vacation accounts (getUrlaub) and the workflow applications (getAntrag).
#include "server/accountsreply.h"
#include "server/applicationsreply.h"
#include "server/vacationreply.h"
#include "support/warnings.h"

#include <QTest>

namespace {

// Each time account becomes its five fields joined by '|', with accounts separated by " ; ", so a
// whole reply compares as one string.
QString describe(const QList<TimeAccount> &accounts)
{
    QStringList out;
    for (const TimeAccount &a : accounts)
        out << QStringList{a.konto, a.tag, a.woche, a.abrech, a.jahr}.join(QLatin1Char('|'));
    return out.join(QLatin1String(" ; "));
}

// Each vacation account becomes its text and value joined by '|'.
QString describe(const QList<VacationAccount> &accounts)
{
    QStringList out;
    for (const VacationAccount &a : accounts)
        out << a.text + QLatin1Char('|') + a.wert;
    return out.join(QLatin1String(" ; "));
}

// Line breaks written as "/", so a row reads as one line.
QString describe(const QList<Application> &applications)
{
    QStringList out;
    for (const Application &a : applications)
        out << QStringList{QString::number(a.number), a.text, a.progress}.join(QLatin1Char('|'));
    // The replace runs on the joined string, so it reaches line breaks in both the text and the
    // progress.
    return out.join(QLatin1String(" ; ")).replace(QLatin1Char('\n'), QLatin1Char('/'));
}

} // namespace

class TestReportReplies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void accounts_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("accounts");

        // Each account is a name and four values, every field closed by '_'. Here "00:00" and the
        // empty field between two '_' both become ".".
        QTest::newRow("empty values and 00:00 are dots") << "Konto1_01:30_00:00__12:45_"
                                                         << "Konto1|01:30|.|.|12:45";
        // "Konto2_01:00_" stops after two fields; the account is kept and its last three values
        // are filled with dots.
        QTest::newRow("a short last account is kept, its missing values dots")
            << "Konto2_01:00_"
            << "Konto2|01:00|.|.|.";
        // "B" has no closing '_', so it does not start an account.
        QTest::newRow("text after the last terminator is no account") << "A_1_2_3_4_B"
                                                                      << "A|1|2|3|4";
        // Only the name's escape is decoded; the same escape in a value is kept as it arrived.
        QTest::newRow("an escape is decoded in the name, kept in a value")
            << "Gr\\u00fcn_\\u00fc_1_2_3_"
            << "Grün|\\u00fc|1|2|3";
        // Five fields per account: after "-120:00_" the next field starts the second account.
        QTest::newRow("two accounts one after the other")
            << "Saldo_-01:30_02:00_10:00_-120:00_Gleitzeit_00:00_00:00_01:00_00:00_"
            << "Saldo|-01:30|02:00|10:00|-120:00 ; Gleitzeit|.|.|01:00|.";
        QTest::newRow("values are text: decimals and leading zeros stay")
            << "Urlaub_4.50_1.000_0815_1,5_"
            << "Urlaub|4.50|1.000|0815|1,5";
        // Quotes, parentheses and ';' pass through the name untouched, and the three empty values
        // after "01:00" become dots.
        QTest::newRow("a quote is a character like any other")
            << "O'Brien'); drop table VYAPPKONTO;--_01:00____"
            << "O'Brien'); drop table VYAPPKONTO;--|01:00|.|.|.";
        QTest::newRow("empty payload") << ""
                                       << "";
        // Without any '_' no field is closed, so there is no account.
        QTest::newRow("no terminator at all") << "Saldo"
                                              << "";
    }
    void accounts()
    {
        QFETCH(QString, payload);
        QTEST(describe(ParseAccountsReply(payload)), "accounts");
    }

    void vacation_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("accounts");

        // Each account is a name and a value, each closed by ';'.
        QTest::newRow("two accounts") << "Urlaub1;12,5;Urlaub2;30;"
                                      << "Urlaub1|12,5 ; Urlaub2|30";
        // "Urlaub2;" ends the payload before its value; the account is still kept with a dot, like
        // the empty value of Urlaub1.
        QTest::newRow("empty values are dots") << "Urlaub1;;Urlaub2;"
                                               << "Urlaub1|. ; Urlaub2|.";
        QTest::newRow("text after the last terminator is no account") << "Urlaub1;1;B"
                                                                      << "Urlaub1|1";
        QTest::newRow("an escape is decoded in the name, kept in the value")
            << "Erholungsurlaub \\u00e4;\\u00e4;"
            << "Erholungsurlaub ä|\\u00e4";
        QTest::newRow("values are text") << "Rest;4.50;Anspruch;1.000;"
                                         << "Rest|4.50 ; Anspruch|1.000";
        QTest::newRow("empty payload") << ""
                                       << "";
    }
    void vacation()
    {
        QFETCH(QString, payload);
        QTEST(describe(ParseVacationReply(payload)), "accounts");
    }

    void applications_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("applications");

        // A record ends with "1|", and its fields are split by "0|".
        // "10410|Urlaubsantrag0|genehmigt1|" gives the number 1041, because the last 0 of "10410|"
        // belongs to the separator.
        QTest::newRow("two records")
            << "10410|Urlaubsantrag0|genehmigt1|10420|Korrektur0|in Bearbeitung1|"
            << "1041|Urlaubsantrag|genehmigt ; 1042|Korrektur|in Bearbeitung";
        // Without a closing "1|" the text is not a record.
        QTest::newRow("no 1|: no record, even with text") << "10410|Urlaubsantrag0|genehmigt"
                                                          << "";
        QTest::newRow("text after the last 1| is ignored") << "10410|a0|b1|10420|c0|d"
                                                           << "1041|a|b";
        QTest::newRow("<b> goes, <br> is a line break")
            << "10410|<b>Urlaubsantrag</b><br>5 Tage0|genehmigt<br>am 06.12.2024</b>1|"
            << "1041|Urlaubsantrag/5 Tage|genehmigt/am 06.12.2024";
        QTest::newRow("every other tag and entity stays as received")
            << "10410|a<BR>b <i>x</i> &amp; <img src=x>0|<B>ok</B> <br/>1|"
            << "1041|a<BR>b <i>x</i> &amp; <img src=x>|<B>ok</B> <br/>";
        // A number that does not parse counts as 0, and the record is kept.
        QTest::newRow("a number that is none counts 0") << "abc0|Text0|Fortschritt1|"
                                                        << "0|Text|Fortschritt";
        // With no "0|" the number is 0, the text is empty and the whole record is the progress.
        QTest::newRow("no 0|: the whole record is the progress") << "Ganzer Satz1|"
                                                                 << "0||Ganzer Satz";
        QTest::newRow("one 0|: the number goes, the rest is the progress")
            << "12340|nur Fortschritt1|"
            << "1234||nur Fortschritt";
        // Only the first two "0|" split: "70|a0|b0|c1|" gives 7, "a" and the progress "b0|c".
        QTest::newRow("the progress takes the rest, 0| and all") << "70|a0|b0|c1|"
                                                                 << "7|a|b0|c";
        // Escapes are decoded only after the tags have been handled, so an escaped "<br>" stays
        // literal text.
        QTest::newRow("escapes decoded after the split: never a tag")
            << "10410|f\\u00fcr \\u00dcberstunden0|\\u003cbr\\u003e\\u003cb\\u003e1|"
            << "1041|für Überstunden|<br><b>";
        // "1|" alone closes an empty record: the number 0 and two empty fields.
        QTest::newRow("an empty record") << "1|"
                                         << "0||";
        QTest::newRow("empty payload") << ""
                                       << "";
    }
    void applications()
    {
        QFETCH(QString, payload);
        QTEST(describe(ParseApplicationsReply(payload)), "applications");
    }
};

// The parsers need no application object, so QTEST_APPLESS_MAIN runs the slots without one.
QTEST_APPLESS_MAIN(TestReportReplies)
#include "tst_reportreplies.moc"
