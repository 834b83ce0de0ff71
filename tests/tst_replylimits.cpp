// Replies with more records than any real server sends: each list keeps its limit, the log
// says once how many were dropped or skipped, and the window is not buried under the rest.
#include "base/log.h"
#include "server/replyparsing.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/cornerbutton.h"

#include <QCoroTask>
#include <QTableView>
#include <QTest>
#include <functional>

using Reply = FakeServer::Reply;

namespace {

// How many records beyond the limit each reply carries.
constexpr int Extra = 7;

// Concatenates record the given number of times; reserving the final size first avoids a
// reallocation on each append, which matters for the longer replies. Zero times gives an empty
// string, so the reply is then the bare "OK_". For example, "Krank;K;3;" with a times of
// MasterData plus 7 gives that many back-to-back records.
QString repeated(const QString &record, qsizetype times)
{
    QString out;
    out.reserve(record.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += record;
    return out;
}

// Returns the first column of the first row of a count query. A failed query or an empty result
// gives -1, which can never equal the expected count, so a broken query fails the comparison.
int tableCount(Database &db, const QString &sql)
{
    const SqlResult r = db.run(sql);
    return r.ok && !r.rows.isEmpty() ? r.rows.first().value(0).toInt() : -1;
}

} // namespace

// Each case floods one server function with Extra records beyond its limit and then checks three
// things: the stored or shown rows, a single cut line in the log, and no skip lines.
class TestReplyLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void overTheLimit_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("countSql"); // empty: the rows of the tab's grid count

        // Each row names the server function, one well-formed record in that reply's own layout,
        // the limit from RecordLimit, and the handler that the cut line must name.
        QTest::newRow("time accounts") << "getKonten"
                                       << "Gleitzeit_1:00_2:00_3:00_4:00_"
                                       << int(RecordLimit::TimeAccounts) << "BtnGetKontenClick"
                                       << "";
        QTest::newRow("vacation accounts")
            << "getUrlaub"
            << "Resturlaub;12;" << int(RecordLimit::VacationAccounts) << "BtbGetUrlaubClick"
            << "";
        QTest::newRow("applications")
            << "getAntrag"
            << "1 0|Urlaub 0|genehmigt 1|" << int(RecordLimit::Applications) << "BtnGetAntragClick"
            << "";
        // The journal's row count is checked in the database, where limit + 1 rows are expected.
        QTest::newRow("journal") << "getZeitBuch"
                                 << "202412090800,Kommt,.,Lager;" << int(RecordLimit::Journal)
                                 << "BtnGetBuchClick"
                                 << "select count(*) from VYAPPBUCH2";
        // Absence reasons and projects share the VYAPPAWG table and differ only in TYP, 0 and 2.
        // Their handler is named after the function itself.
        QTest::newRow("absence reasons") << "getAWG"
                                         << "Krank;K;3;" << int(RecordLimit::MasterData) << "getAWG"
                                         << "select count(*) from VYAPPAWG where TYP=0";
        QTest::newRow("projects") << "getProjekt"
                                  << "P300;Neubau;3;" << int(RecordLimit::MasterData)
                                  << "getProjekt"
                                  << "select count(*) from VYAPPAWG where TYP=2";
    }

    void overTheLimit()
    {
        QFETCH(QString, function);
        QFETCH(QString, record);
        QFETCH(int, limit);
        QFETCH(QString, handler);
        QFETCH(QString, countSql);

        FakeServer fake;
        // The flooded reply is "OK_" followed by limit + Extra copies of the record, all inside
        // the reply envelope.
        fake.setDefault(
            function, Reply::envelope(QStringLiteral("OK_") + repeated(record, limit + Extra)));
        // Every other master-data function gets a one-record reply. The function under test is
        // skipped so that its flooded default is not overwritten.
        for (const char *other : {"getKostST", "getArbeit", "getAWG", "getProjekt"}) {
            if (function != QLatin1String(other))
                fake.setDefault(QLatin1String(other), Reply::envelope(QStringLiteral("OK_A;B;1;")));
        }
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());

        // For the journal and settings cases tab stays null. Those rows carry a countSql, so
        // gridOf(tab) is never reached with it.
        QWidget *tab = nullptr;
        if (function == QLatin1String("getKonten")) {
            tab = tabPage<AccountsTab>(form, "TIKonto");
            // The account, vacation and workflow handlers are coroutines awaited directly. The
            // journal and settings cases click a control and rely on VY_SETTLE instead.
            QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
        } else if (function == QLatin1String("getUrlaub")) {
            tab = tabPage<VacationTab>(form, "TIUrlaub");
            QCoro::waitFor(tabPage<VacationTab>(form, "TIUrlaub")->BtbGetUrlaubClick());
        } else if (function == QLatin1String("getAntrag")) {
            tab = tabPage<WorkflowTab>(form, "TIWorkFlow");
            QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        } else if (function == QLatin1String("getZeitBuch")) {
            control<QAbstractButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnGetBuch")
                ->click();
        } else if (function == QLatin1String("getAWG")) {
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        } else {
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
        }
        // Lets the work started by the click finish before the log and counts are read.
        VY_SETTLE();

        const QStringList log = form.log().lines();
        if (countSql.isEmpty())
            QCOMPARE(rowCount(gridOf(tab)), limit + 1); // the stamp row and the limit
        else
            QCOMPARE(tableCount(f.services().db, countSql),
                countSql.contains(QLatin1String("BUCH2")) ? limit + 1 : limit);
        // With time accounts this gives "cut@BtnGetKontenClick 7": the handler, then the number of
        // records dropped.
        const QString cutLine = QStringLiteral("cut@%1 %2").arg(handler).arg(Extra);
        QCOMPARE(log.filter(QStringLiteral("cut@")), QStringList{cutLine});
        // The flooded records are all well formed, so nothing may be reported as skipped.
        QVERIFY(log.filter(QStringLiteral("skip@")).isEmpty());
    }

    // Megabytes of bare separators: a few thousand lines of skipped records would bury the
    // log, so one line says how many; the list keeps what it had.
    void separatorsOnly()
    {
        // The reply is sixteen million separators and holds no record at all.
        FakeServer fake;
        fake.setDefault(QStringLiteral("getAWG"),
            Reply::envelope(QStringLiteral("OK_") + QString(16'000'000, QLatin1Char(';'))));
        fake.setDefault(QStringLiteral("getKostST"), Reply::envelope(QStringLiteral("OK_A;B;1;")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        VY_SETTLE();

        const QStringList log = form.log().lines();
        // The trailing blank keeps lines for other functions out of the match.
        const QStringList skipped = log.filter(QStringLiteral("skip@getAWG "));
        QCOMPARE(skipped.size(), 1);
        // The single skip line carries RecordLimit::MasterData as its number rather than the full
        // count of empty records. A cut line is expected as well.
        QCOMPARE(skipped.first(), QStringLiteral("skip@getAWG %1").arg(RecordLimit::MasterData));
        QCOMPARE(log.filter(QStringLiteral("cut@getAWG ")).size(), 1);
        // No absence reason (TYP 0) is stored from this reply.
        QCOMPARE(tableCount(
                     f.services().db, QStringLiteral("select count(*) from VYAPPAWG where TYP=0")),
            0);
        // However many records were skipped, the log stays within its memo size.
        QVERIFY(log.size() <= Log::MemoLines);
    }
};

// The full application macro is used here because the form and its widgets are built.
QTEST_MAIN(TestReplyLimits)
#include "tst_replylimits.moc"
