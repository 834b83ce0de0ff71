// A text of megabytes from outside, in every place that draws one: the four report grids, a
// picker and the project lists with the booking area. What a grid item, list entry, label or
// tooltip holds is its bounded prefix ending in "…"; the local copy keeps the whole text.
#include "base/drawntext.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/warnings.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/gridhelpers.h"
#include "widgets/picker.h"

#include <QCoroTask>
#include <QLabel>
#include <QListWidget>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>

namespace {

enum class Place { Journal, Accounts, Vacation, Applications, CostCentrePicker, ProjectList };

const QChar Ellipsis(0x2026);

// 4 M characters whose cut at 4,095 would fall between the two halves of an emoji.
QString hugeText()
{
    QString text(DrawnTextMaxLength - 2, QLatin1Char('W'));
    text += QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    text += QString(4 * 1024 * 1024 - text.size(), QLatin1Char('x'));
    return text;
}

// The text held (or drawn) for a text from outside: bounded, ending in "…", a whole-character
// beginning of the text.
bool isBoundedPrefix(const QString &held, const QString &whole, QByteArray *why)
{
    if (held.size() > DrawnTextMaxLength)
        *why = "holds " + QByteArray::number(held.size()) + " characters";
    else if (!held.endsWith(Ellipsis))
        *why = "does not end in the ellipsis";
    else if (!whole.startsWith(held.chopped(1)))
        *why = "is not the text's beginning";
    else if (held.size() > 1 && held.at(held.size() - 2).isHighSurrogate())
        *why = "cuts a character in two";
    else
        return true;
    return false;
}

// The longest text any cell of the grid holds.
QString longestCell(const QTableView *grid)
{
    QString longest;
    for (int r = 0; r < rowCount(grid); ++r) {
        for (int c = 0; c < columnCount(grid); ++c) {
            const QString text = cellText(grid, r, c);
            if (text.size() > longest.size())
                longest = text;
        }
    }
    return longest;
}

} // namespace

class TestDrawBounds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void prefixOfShortAndHugeTexts()
    {
        QCOMPARE(DrawPrefix(QStringLiteral("Kommt")), QStringLiteral("Kommt"));
        const QString exact(DrawnTextMaxLength, QLatin1Char('a'));
        QCOMPARE(DrawPrefix(exact), exact);
        const QString oneMore = exact + QLatin1Char('b');
        QCOMPARE(DrawPrefix(oneMore), exact.left(DrawnTextMaxLength - 1) + Ellipsis);
        // Line breaks stay: the applications' cells wrap at them.
        const QString lines = QString(5000, QLatin1Char('\n'));
        QCOMPARE(DrawPrefix(lines).count(QLatin1Char('\n')), DrawnTextMaxLength - 1);
        QByteArray why;
        QVERIFY2(isBoundedPrefix(DrawPrefix(hugeText()), hugeText(), &why), why.constData());
    }

    void closedPickerElidesAndTellsTheWholeEntry()
    {
        // A picker narrower than its entry cuts it with "…" instead of clipping it, and its
        // tooltip shows the entry whole.
        Picker picker(QStringLiteral("CboKostSt"));
        const QString entry = QStringLiteral("4711 - Kostenstelle Lager Nord, Halle 3, Regal 12");
        picker.fill(QStringLiteral("Kostenstellen"), {{entry, 12}});
        picker.resize(140, 40);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.toolTip(), QStringLiteral("Kostenstellen"));
        picker.setCurrentIndex(1);
        QCOMPARE(picker.toolTip(), entry);
        const QString shown = picker.shownText();
        QVERIFY2(shown.endsWith(Ellipsis) && shown.size() > 1, qPrintable(shown));
        QVERIFY(entry.startsWith(shown.chopped(1)));
        QVERIFY(picker.fontMetrics().horizontalAdvance(shown) < picker.width());
        // An entry that fits is shown whole.
        picker.resize(600, 40);
        QCOMPARE(picker.shownText(), entry);
    }

    void hugeTextIsHeldBounded_data()
    {
        QTest::addColumn<Place>("place");
        QTest::newRow("journal status (BU)") << Place::Journal;
        QTest::newRow("account name (KO)") << Place::Accounts;
        QTest::newRow("vacation account (UR)") << Place::Vacation;
        QTest::newRow("application text (WF)") << Place::Applications;
        QTest::newRow("cost-centre picker and its copy") << Place::CostCentrePicker;
        QTest::newRow("project list and booking area") << Place::ProjectList;
    }

    void hugeTextIsHeldBounded()
    {
        QFETCH(Place, place);
        const QString huge = hugeText();
        FakeServer fake;
        fake.setDefault(QStringLiteral("getAntrag"),
            FakeServer::Reply::envelope(
                QStringLiteral("OK_10000|") + huge + QStringLiteral("0|in Bearbeitung1|")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        Database &db = f.services().db;
        QByteArray why;
        // What each place holds, and where the local copy keeps the whole text.
        QStringList held;
        QString storedQuery;
        switch (place) {
        case Place::Journal:
            QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH2 (ZEIT,ART,STAT,KOSTST,LNR) "
                                          "values ('202412090700','Kommt',?,'4711',1)"),
                          {huge})
                        .ok);
            tabPage<JournalTab>(form, "TIBuchungen")->ShowJournal();
            held << longestCell(gridOf(tabPage<JournalTab>(form, "TIBuchungen")));
            storedQuery = QStringLiteral("select STAT from VYAPPBUCH2 where LNR=1");
            break;
        case Place::Accounts:
            QVERIFY(
                db.run(QStringLiteral("insert into VYAPPKONTO (KONTO,TAG,WOCHE,ABRECH,JAHR,LNR) "
                                      "values (?,'01:00','.','.','12:45',1)"),
                      {huge})
                    .ok);
            tabPage<AccountsTab>(form, "TIKonto")->TIKontoClick();
            held << longestCell(gridOf(tabPage<AccountsTab>(form, "TIKonto")));
            storedQuery = QStringLiteral("select KONTO from VYAPPKONTO where LNR=1");
            break;
        case Place::Vacation:
            QVERIFY(db.run(QStringLiteral("insert into VYAPPURL (TEXT,JAHR,LNR) values (?,'30',1)"),
                          {huge})
                        .ok);
            tabPage<VacationTab>(form, "TIUrlaub")->TIUrlaubClick();
            held << longestCell(gridOf(tabPage<VacationTab>(form, "TIUrlaub")));
            storedQuery = QStringLiteral("select TEXT from VYAPPURL where LNR=1");
            break;
        case Place::Applications:
            QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
            held << longestCell(gridOf(tabPage<WorkflowTab>(form, "TIWorkFlow")));
            break;
        case Place::CostCentrePicker: {
            QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) "
                                          "values (?,'4711',12,1)"),
                          {huge})
                        .ok);
            tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
            auto *picker = control<Picker>(control<QTabWidget>(form, "TC1"), "CboKostSt");
            QCOMPARE(picker->count(), 2);
            picker->setCurrentIndex(1);
            held << picker->itemText(1) << picker->toolTip() << picker->shownText();
            storedQuery = QStringLiteral("select TEXT from VYAPPAWG where LNR=12");
            break;
        }
        case Place::ProjectList: {
            QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) "
                                          "values (?,'P300',7,2)"),
                          {huge})
                        .ok);
            tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects();
            auto *list = control<QListWidget>(control<QTabWidget>(form, "TC1"), "LbxProjekte");
            QCOMPARE(list->count(), 1);
            held << list->item(0)->text();
            tabPage<ProjectTab>(form, "TIPROJEKT")->LbxProjekteItemClick();
            held << control<QLabel>(control<QTabWidget>(form, "TC1"), "LblPrBuch")->text();
            storedQuery = QStringLiteral("select TEXT from VYAPPAWG where LNR=7");
            break;
        }
        }

        for (const QString &text : held) {
            // A master-data entry starts with its code: "P300 - " + the text.
            const qsizetype start = text.indexOf(QLatin1Char('W'));
            QVERIFY2(start >= 0, qPrintable(text.left(40)));
            QVERIFY2(text.size() <= DrawnTextMaxLength, qPrintable(QString::number(text.size())));
            const QString tail = text.mid(start);
            // The booking area's preview goes on after the entry: it ends where it is cut.
            QVERIFY2(isBoundedPrefix(tail, huge, &why), why.constData());
            // What the report grids draw of it is bounded too.
            const QString drawn = SGDrawColumnCell::lineText(text, QFontMetrics(QFont()), 1 << 20);
            QVERIFY2(drawn.size() <= DrawnTextMaxLength, qPrintable(QString::number(drawn.size())));
        }
        if (!storedQuery.isEmpty()) {
            const SqlResult stored = db.run(storedQuery);
            QVERIFY(stored.ok && stored.rows.size() == 1);
            QCOMPARE(stored.rows.first().value(0).toString().size(), huge.size());
            QVERIFY(stored.rows.first().value(0).toString() == huge);
        }
    }
};

QTEST_MAIN(TestDrawBounds)
#include "tst_drawbounds.moc"
