// The report grids' models without a window: the journal's rows of a period from the local
// copy, the list of waiting punches, and every model checked by QAbstractItemModelTester
// while it is filled, refreshed and emptied.
#include "support/warnings.h"
#include "views/journalrows.h"
#include "views/reports.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <functional>
#include <memory>

using Mode = JournalPeriod::Mode;

namespace {

// A fixed German locale, passed to journalRows and waitingRows and used for the February labels,
// so day names and date formats in the expected rows do not follow the machine that runs the test.
const QLocale German(QLocale::German, QLocale::Germany);

// Flattens each row to its five cells in the order day, time, art, stat, kostSt, joined by " | ",
// so a whole row compares as one string and a mismatch is readable in QCOMPARE's output; the
// waiting list's rows go through it too.
QStringList shown(const QList<JournalRow> &rows)
{
    QStringList out;
    for (const JournalRow &r : rows)
        out << QStringList{r.day, r.time, r.art, r.stat, r.kostSt}.join(QLatin1String(" | "));
    return out;
}

// "yyyymmddhhnn,kind,status,cost centre" each; the cost centre is all after the third ",".
QList<JournalBooking> bookings(const QStringList &lines)
{
    QList<JournalBooking> out;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(','));
        // value() gives an empty string for a missing field instead of failing, and section(',',
        // 3) keeps everything from the fourth field on, so "202410311200,Dienstgang,Kunde,12,5"
        // yields the cost centre "12,5" rather than "12".
        out.append({f.value(0), f.value(1), f.value(2), line.section(QLatin1Char(','), 3)});
    }
    return out;
}

// Only the four row fields that the waiting list shows are set; everything else in Stored keeps
// its default.
PunchQueue::Stored waiting(const QString &zeit, int art, int stat, int kostSt)
{
    PunchQueue::Stored s;
    s.row.zeit = zeit;
    s.row.art = art;
    s.row.stat = stat;
    s.row.kostSt = kostSt;
    return s;
}

// One of the report grids' models, with rows to fill it, to refresh it with and a change of
// language.
struct ModelCase {
    // Builds a new, empty model that the caller owns, so each run starts from scratch.
    std::function<std::unique_ptr<ReportModel>()> make;
    std::function<void(ReportModel *, int variant)> fill; // 0 filled, 1 refreshed, 2 emptied
};

// Binds a model factory to two row lists. fill casts the model back to RowModel<Row> because
// setRows is typed, and variant 2 sets an empty list. The lists are captured by value, so the
// lambda stays valid after the arguments are gone.
template <class Row>
ModelCase rowsCase(
    std::function<std::unique_ptr<ReportModel>()> make, QList<Row> filled, QList<Row> refreshed)
{
    return {std::move(make), [filled, refreshed](ReportModel *model, int variant) {
                auto *rows = dynamic_cast<RowModel<Row> *>(model);
                // A wrong cast fails the test, but QVERIFY returns only from this lambda, which is
                // why the caller checks QTest::currentTestFailed after each fill.
                QVERIFY(rows);
                rows->setRows(variant == 0 ? filled : variant == 1 ? refreshed : QList<Row>{});
            }};
}

} // namespace

// Lets QTest::addColumn<Mode> and QFETCH carry the period mode through the data table.
Q_DECLARE_METATYPE(JournalPeriod::Mode)

class TestReportModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function and before each of its data rows, so this runs
    // anew every time.
    void init() { failOnUnexpectedWarnings(); }

    void journalRows_data()
    {
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("stamp"); // empty: the copy was never filled
        QTest::addColumn<QStringList>("copy"); // the bookings the query gave, by time
        QTest::addColumn<QStringList>("rows");

        // Day mode: the stamp becomes its own first row with the "Stand: " prefix. The day's first
        // booking shares the day label's row, and the 16:00 booking gets "." in the day column.
        QTest::newRow("a day: the stamp, its bookings, the second on a row of its own")
            << QDate(2024, 12, 9) << Mode::Day << "202412090815"
            << QStringList{"202412090700,Kommt,.,.", "202412091600,Geht,.,4711 Lager"}
            << QStringList{"Stand: 09.12. | 08:15 | . | . | .", "Mo. 09.12 | 07:00 | Kommt | . | .",
                   ". | 16:00 | Geht | . | 4711 Lager"};
        // An empty stamp leaves the journal's stamp unset, so no stamp row appears, and a day
        // without bookings still gives one row of dots.
        QTest::newRow("a day without bookings and a copy never filled") << QDate(2024, 12,
            10) << Mode::Day << "" << QStringList{} << QStringList{"Di. 10.12 | . | . | . | ."};
        // 30.10.2024 is a Wednesday, so the week runs from Monday 28.10 to Sunday 03.11. The
        // bookings of 27.10 and 04.11 fall outside it and are dropped, and the cost centre "12,5"
        // shows that a comma inside it survives.
        QTest::newRow("a week across a month's end, bookings outside it left out")
            << QDate(2024, 10, 30) << Mode::Week << "202410301205"
            << QStringList{"202410271800,Geht,.,.", "202410310730,Kommt,.,.",
                   "202410311200,Dienstgang,Kunde,12,5", "202411010745,Kommt,OK,.",
                   "202411040700,Kommt,.,."}
            << QStringList{"Stand: 30.10. | 12:05 | . | . | .", "Mo. 28.10 | . | . | . | .",
                   "Di. 29.10 | . | . | . | .", "Mi. 30.10 | . | . | . | .",
                   "Do. 31.10 | 07:30 | Kommt | . | .", ". | 12:00 | Dienstgang | Kunde | 12,5",
                   "Fr. 01.11 | 07:45 | Kommt | OK | .", "Sa. 02.11 | . | . | . | .",
                   "So. 03.11 | . | . | . | ."};
        // The 29 day rows are generated with the same locale call whose result the code under test
        // must match; only the 29th carries the booking.
        QStringList february{"Stand: 29.02. | 23:59 | . | . | ."};
        for (int day = 1; day <= 29; ++day) {
            const QDate date(2024, 2, day);
            const QString label = German.dayName(date.dayOfWeek(), QLocale::ShortFormat)
                + date.toString(QStringLiteral(" dd.MM"));
            february << label
                    + (day == 29 ? QStringLiteral(" | 23:59 | Geht | . | .")
                                 : QStringLiteral(" | . | . | . | ."));
        }
        // Month mode from the 15th covers the whole month, including the 29th of a leap year, and
        // the booking at 00:00 on 1 March is left out.
        QTest::newRow("a leap February: 29 days, its last booking on the 29th")
            << QDate(2024, 2, 15) << Mode::Month << "202402292359"
            << QStringList{"202402292359,Geht,.,.", "202403010000,Kommt,.,."} << february;
    }

    void journalRows()
    {
        QFETCH(QDate, reference);
        QFETCH(Mode, mode);
        QFETCH(QString, stamp);
        QFETCH(QStringList, copy);
        QFETCH(QStringList, rows);
        JournalCopy journal;
        // Only a non-empty stamp is assigned, so the empty case leaves JournalCopy's stamp at its
        // default.
        if (!stamp.isEmpty())
            journal.stamp = stamp;
        journal.bookings = bookings(copy);
        // periodDays turns the reference date and mode into the list of days. The "Stand: " prefix
        // is passed in here, which is where the expected stamp row's text comes from.
        QCOMPARE(shown(::journalRows(JournalPeriod::periodDays(reference, mode), journal, German,
                     QStringLiteral("Stand: "))),
            rows);
    }

    void waitingRows_data()
    {
        QTest::addColumn<QList<PunchQueue::Stored>>("queue");
        QTest::addColumn<QStringList>("rows");
        // Even an empty queue gives the title row, here the caller's "Alle", as the first row.
        QTest::newRow("nothing waits: the title alone")
            << QList<PunchQueue::Stored>{} << QStringList{"Alle | . | . | . | ."};
        // A stored time "2024-12-09 07:05:00" is split into "09.12." and "07:05.", while art, stat
        // and kostSt appear as plain integers.
        QTest::newRow("day, time with a dot, the bare numbers")
            << QList<PunchQueue::Stored>{waiting("2024-12-09 07:05:00", 1, 0, 4711),
                   waiting("2024-12-09 16:30:00", 9, 2, 12)}
            << QStringList{"Alle | . | . | . | .", "09.12. | 07:05. | 1 | 0 | 4711",
                   "09.12. | 16:30. | 9 | 2 | 12"};
        // A time that cannot be parsed goes unchanged into the day column, and the time column
        // gets a dot.
        QTest::newRow("a time that does not read back is shown as stored")
            << QList<PunchQueue::Stored>{waiting("gestern", 1, 0, 0)}
            << QStringList{"Alle | . | . | . | .", "gestern | . | 1 | 0 | 0"};
    }

    void waitingRows()
    {
        QFETCH(QList<PunchQueue::Stored>, queue);
        QFETCH(QStringList, rows);
        QCOMPARE(shown(::waitingRows(queue, German, QStringLiteral("Alle"))), rows);
    }

    void everyModelKeepsTheContract_data()
    {
        // which indexes the cases list built in everyModelKeepsTheContract, so these rows must
        // stay in the same order as that list.
        QTest::addColumn<int>("which");
        QTest::newRow("journal") << 0;
        QTest::newRow("time accounts") << 1;
        QTest::newRow("vacation accounts") << 2;
        QTest::newRow("applications") << 3;
    }

    void everyModelKeepsTheContract()
    {
        QFETCH(int, which);
        const QString dot = QStringLiteral(".");
        const QList<ModelCase> cases{
            rowsCase<JournalRow>(
                [] {
                    return std::make_unique<RowModel<JournalRow>>(journalColumns(), journalCell);
                },
                {{"Stand: 09.12.", "08:15", dot, dot, dot},
                    {"Mo. 09.12", "07:00", "Kommt", dot, dot}, {dot, "16:00", "Geht", dot, "4711"}},
                {{"Offline", dot, dot, dot, dot}}),
            rowsCase<TimeAccount>(
                [] {
                    return std::make_unique<RowModel<TimeAccount>>(
                        Reports::timeAccounts().columns, timeAccountCell);
                },
                {{"Stand: 09.12. 08:15", dot, dot, dot, dot},
                    {"Gleitzeit", "1:00", dot, dot, "12:45"}},
                {{"Stand: 10.12. 07:00", dot, dot, dot, dot},
                    {"Gleitzeit", "2:00", dot, dot, "13:45"},
                    {"Überstunden", dot, dot, dot, "3:00"}}),
            rowsCase<VacationAccount>(
                [] {
                    return std::make_unique<RowModel<VacationAccount>>(
                        Reports::vacationAccounts().columns, vacationCell);
                },
                {{"Stand: 09.12. 08:15", dot}, {"Resturlaub", "12"}}, {{"Resturlaub", "11,5"}}),
            rowsCase<Application>([] { return std::make_unique<ApplicationsModel>(); },
                {{0, "Stand: 09.12.", {}}, {10410, "Urlaubsantrag\n23.12.2024", "genehmigt"}},
                {{0, "Stand: 10.12.", {}}}),
        };
        const ModelCase &c = cases.at(which);
        const std::unique_ptr<ReportModel> model = c.make();
        // The tester connects to the model before the first fill, so every reset, header change
        // and row count seen afterwards is checked; QtTest mode turns a broken rule into a test
        // failure.
        QAbstractItemModelTester tester(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Variant 0 fills, 1 refreshes with other rows and 2 empties. Header translation and
        // alignment changes follow each one, so they are checked both while the model has rows and
        // once it has none.
        for (int variant = 0; variant < 3; ++variant) {
            c.fill(model.get(), variant);
            // A failed cast inside fill cannot stop this function by itself.
            if (QTest::currentTestFailed())
                return;
            model->translateHeaders([](const QString &t) { return t.toUpper(); });
            model->setAlignment(0, Qt::AlignRight);
            model->resetAlignments();
        }
        // After the emptying variant no rows remain, but the columns stay defined.
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(model->columnCount() > 0);
    }

    // What the grids read of their models: headers in the language of this run with their
    // side, cells that are read only, and the applications' box that nobody can tick.
    void headersSidesAndCells()
    {
        RowModel<JournalRow> journal(journalColumns(), journalCell);
        // Wrapping each title in brackets shows that headerData returns the translated title, here
        // that of column 4.
        journal.translateHeaders([](const QString &t) { return QStringLiteral("[") + t + "]"; });
        QCOMPARE(
            journal.headerData(4, Qt::Horizontal).toString(), QStringLiteral("[Kostenstelle]"));
        // Header alignment follows the column's side: column 1 is right aligned and column 2 is
        // not.
        QVERIFY(
            journal.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        QVERIFY(!(
            journal.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight));

        ApplicationsModel applications;
        applications.setRows({{10410, QStringLiteral("Urlaubsantrag"), QStringLiteral("offen")}});
        // The applications' box column has no header text.
        QCOMPARE(applications.headerData(0, Qt::Horizontal).toString(), QString());
        const QModelIndex box = applications.index(0, 0);
        // The box reads "." as its text and Unchecked as its state, yet it can be neither ticked
        // nor edited, and the other columns report no check state at all.
        QCOMPARE(box.data().toString(), QStringLiteral("."));
        QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!(box.flags() & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));
        QVERIFY(!applications.index(0, 1).data(Qt::CheckStateRole).isValid());
        QCOMPARE(applications.index(0, 1).data().toString(), QStringLiteral("Urlaubsantrag"));
    }
};

// QTEST_MAIN creates an application object before the slots run, which the model tests use, unlike
// the parser tests.
QTEST_MAIN(TestReportModels)
#include "tst_reportmodels.moc"
