// The booking journal: the fetch window and the period days, the reply's bookings, the
// local copy that a refresh replaces as a whole or not at all, and the "BU" tab that draws
// the period from that copy.
#include "app/statedump.h"
#include "base/log.h"
#include "base/timeformat.h"
#include "server/journalreply.h"
#include "server/serverlink.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "store/reportcache.h"
#include "store/schema.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journalperiod.h"
#include "views/journaltab.h"
#include "widgets/cornerbutton.h"

#include <QCoroTask>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using Reply = FakeServer::Reply;
using JournalPeriod::Mode;

namespace {

// Bookings of the fixture's week (Monday 9 December 2024) and one of November.
const QString WeekPayload = QStringLiteral("202412090700,Kommt,,;"
                                           "202412091600,Geht,,4711 Lager;"
                                           "202412100800,Kommt,OK,12,5;"
                                           "202411150800,Kommt,,;"
                                           "202412111200,O'Brien,,;");

// The grid as the fixture's refresh at 08:15 shows the week.
const QStringList WeekRows = {
    "Stand: 09.12. | 08:15 | . | . | .",
    "Mo. 09.12 | 07:00 | Kommt | . | .",
    ". | 16:00 | Geht | . | 4711 Lager",
    "Di. 10.12 | 08:00 | Kommt | OK | 12,5",
    "Mi. 11.12 | 12:00 | O'Brien | . | .",
    "Do. 12.12 | . | . | . | .",
    "Fr. 13.12 | . | . | . | .",
    "Sa. 14.12 | . | . | . | .",
    "So. 15.12 | . | . | . | .",
};

// Reads the whole journal table back as text, one "ZEIT|ART|STAT|KOSTST|LNR" string per row, so a
// test can compare the stored copy exactly; the stamp row reads e.g. "202412090815|.|.|.|0".
QStringList cacheRows(Database &db)
{
    QStringList rows;
    // Ordering by LNR returns rows in the order they were written, with the stamp row (LNR 0)
    // first and the bookings after it, whatever their times.
    const SqlResult r = db.run(
        QStringLiteral("select ZEIT, ART, STAT, KOSTST, LNR from VYAPPBUCH2 order by LNR"));
    for (const QSqlRecord &rec : r.rows) {
        QStringList cells;
        // The five selected columns give every string exactly four separators.
        for (int c = 0; c < rec.count(); ++c)
            cells << rec.value(c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Flattens parsed bookings to "zeit|art|stat|kostSt" strings joined by single spaces; an empty
// list gives the empty string, which is what the rows that expect every record dropped compare
// with.
QString describe(const QList<JournalBooking> &bookings)
{
    QStringList out;
    for (const JournalBooking &b : bookings)
        out << QStringList{b.zeit, b.art, b.stat, b.kostSt}.join(QLatin1Char('|'));
    return out.join(QLatin1Char(' '));
}

// A database file of its own with the app's tables.
struct CacheFixture {
    // Declared before db, so the directory exists when db opens its file inside it, and it is
    // removed only after db has been destroyed.
    QTemporaryDir dir;
    Log log;
    Database db{QStringLiteral("tst-journal-cache")};
    // True only when the file opened and the table check passed; every test using the fixture
    // stops at once when it is false.
    bool ok = false;
    CacheFixture()
    {
        QString error;
        // The && skips the table check when opening fails; the error text is discarded and only
        // the outcome is kept.
        ok = db.open(dir.filePath(QStringLiteral("VYAPP.s3db")))
            && Schema::checkTables(db, log, &error);
    }
};

} // namespace

// Each private slot is a Qt Test function; init and cleanup run around every one of them, and each
// _data function feeds the slot of the same name once per row.
class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        // A German default locale makes the day labels and the stamp row read "Mo. 09.12" and
        // "Stand: 09.12.", as WeekRows expects.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Restores the C locale so the next function starts from a known default.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // ---- the days ----

    void fetchWindow_data()
    {
        // The rows expect the window to start on the first of the month two months back and to end
        // a day after the next month's counterpart of this month's last day: 10 February 2024
        // gives 29 February, then 29 March, then 30 March; 20 May gives 31 May, 30 June, then 1
        // July.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("20 May 2024") << QDate(2024, 5, 20) << "0001_20240301_20240701_";
        QTest::newRow("10 February 2024: 29 February on to 29 March, then a day")
            << QDate(2024, 2, 10) << "0001_20231201_20240330_";
        QTest::newRow("31 January 2024") << QDate(2024, 1, 31) << "0001_20231101_20240301_";
        QTest::newRow("31 December 2024: into the next year")
            << QDate(2024, 12, 31) << "0001_20241001_20250201_";
        QTest::newRow("1 March 2024: back into the year before")
            << QDate(2024, 3, 1) << "0001_20240101_20240501_";
    }
    void fetchWindow()
    {
        // QTEST compares the built string, "0001_<start>_<end>_" with dates as yyyyMMdd, with the
        // row's "arguments" column.
        QFETCH(QDate, today);
        QTEST(JournalPeriod::fetchArguments(
                  QStringLiteral("0001"), JournalPeriod::fetchWindow(today)),
            "arguments");
    }

    void periodDays_data()
    {
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // Weeks run Monday to Sunday even across a year end, months from the first to the last
        // day, and a day covers only itself.
        QTest::newRow("week of a Sunday: the Monday before it to that Sunday")
            << QDate(2024, 5, 26) << int(Mode::Week) << QDate(2024, 5, 20) << QDate(2024, 5, 26);
        QTest::newRow("week of a Monday")
            << QDate(2024, 5, 20) << int(Mode::Week) << QDate(2024, 5, 20) << QDate(2024, 5, 26);
        QTest::newRow("week across the year")
            << QDate(2025, 1, 1) << int(Mode::Week) << QDate(2024, 12, 30) << QDate(2025, 1, 5);
        QTest::newRow("month of a leap February")
            << QDate(2024, 2, 10) << int(Mode::Month) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("day") << QDate(2024, 5, 26) << int(Mode::Day) << QDate(2024, 5, 26)
                             << QDate(2024, 5, 26);
    }
    void periodDays()
    {
        QFETCH(QDate, reference);
        QFETCH(int, mode);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // Both ends are compared, so a range of the right length but shifted still fails.
        const JournalPeriod::DayRange days = JournalPeriod::periodDays(reference, Mode(mode));
        QCOMPARE(days.first, first);
        QCOMPARE(days.last, last);
    }

    // Whatever the range holds, the walk over its days ends and is at most a month long.
    void daysOf_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("lastDay");
        // Invalid or backwards ranges must give no days at all, and a year-long range is cut to
        // its first 31 days, so a loop over the result always ends.
        QTest::newRow("a week") << QDate(2024, 5, 20) << QDate(2024, 5, 26) << 7
                                << QDate(2024, 5, 26);
        QTest::newRow("one day") << QDate(2024, 5, 20) << QDate(2024, 5, 20) << 1
                                 << QDate(2024, 5, 20);
        QTest::newRow("no day: invalid start") << QDate() << QDate(2024, 5, 26) << 0 << QDate();
        QTest::newRow("no day: invalid end") << QDate(2024, 5, 20) << QDate() << 0 << QDate();
        QTest::newRow("no day: both invalid") << QDate() << QDate() << 0 << QDate();
        QTest::newRow("no day: backwards")
            << QDate(2024, 5, 26) << QDate(2024, 5, 20) << 0 << QDate();
        QTest::newRow("a year: cut to a month")
            << QDate(2024, 1, 1) << QDate(2024, 12, 31) << 31 << QDate(2024, 1, 31);
    }
    void daysOf()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, count);
        QFETCH(QDate, lastDay);
        const QList<QDate> days = JournalPeriod::daysOf({first, last});
        QCOMPARE(days.size(), count);
        // first() and last() are not allowed on an empty list, so the ends are checked only when
        // days are expected.
        if (count > 0) {
            QCOMPARE(days.first(), first);
            QCOMPARE(days.last(), lastDay);
        }
    }

    void step_data()
    {
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QDate>("result");
        // Month steps clamp to the target month's last day and do not restore the day later: 31
        // March back gives 29 February, and forward from there gives 29 March, not 31 March. Week
        // steps move seven days and day steps one, across month and year ends.
        QTest::newRow("month back from 31 March 2024: 29 February")
            << QDate(2024, 3, 31) << int(Mode::Month) << -1 << QDate(2024, 2, 29);
        QTest::newRow("and forward again: 29 March")
            << QDate(2024, 2, 29) << int(Mode::Month) << 1 << QDate(2024, 3, 29);
        QTest::newRow("month forward from 31 January 2023: 28 February")
            << QDate(2023, 1, 31) << int(Mode::Month) << 1 << QDate(2023, 2, 28);
        QTest::newRow("week back")
            << QDate(2024, 1, 3) << int(Mode::Week) << -1 << QDate(2023, 12, 27);
        QTest::newRow("week forward")
            << QDate(2024, 5, 26) << int(Mode::Week) << 1 << QDate(2024, 6, 2);
        QTest::newRow("day back over a month's start")
            << QDate(2024, 3, 1) << int(Mode::Day) << -1 << QDate(2024, 2, 29);
        QTest::newRow("day forward")
            << QDate(2024, 12, 31) << int(Mode::Day) << 1 << QDate(2025, 1, 1);
    }
    void step()
    {
        QFETCH(QDate, reference);
        QFETCH(int, mode);
        QFETCH(int, direction);
        // direction is -1 or +1 in every row.
        QTEST(JournalPeriod::step(reference, Mode(mode), direction), "result");
    }

    void dayAndTimeTexts()
    {
        const QLocale german(QLocale::German, QLocale::Germany);
        // The German label abbreviates the weekday with a dot while the C locale spells "Sun"; the
        // time separator follows the locale, so Finnish gives "." where German and C give ":".
        QCOMPARE(JournalPeriod::dayLabel(QDate(2024, 5, 20), german), QStringLiteral("Mo. 20.05"));
        QCOMPARE(
            JournalPeriod::dayLabel(QDate(2024, 5, 26), QLocale::c()), QStringLiteral("Sun 26.05"));
        QCOMPARE(TimeSeparator(german), QStringLiteral(":"));
        QCOMPARE(TimeSeparator(QLocale::c()), QStringLiteral(":"));
        QCOMPARE(TimeSeparator(QLocale(QLocale::Finnish, QLocale::Finland)), QStringLiteral("."));
    }

    // ---- the reply ----

    void reply_data()
    {
        // Bookings end at ';' and fields split at ','; the rows pin down which records survive and
        // how empty fields read.
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("bookings");

        QTest::newRow("one booking") << "202405201530,Kommt,OK,4711 Lager;"
                                     << "202405201530|Kommt|OK|4711 Lager";
        // A record with an empty stamp is dropped on its own; the next one is still read, and its
        // empty status and cost centre come back as ".".
        QTest::newRow("an empty stamp is dropped") << ",Kommt,OK,1;202405201600,Geht,,;"
                                                   << "202405201600|Geht|.|.";
        // The stamp must be a real date and time: month 13 or hour 24 drops the record instead of
        // rolling over.
        QTest::newRow("month 13 is dropped") << "202413201530,Kommt,OK,1;"
                                             << "";
        QTest::newRow("hour 24 is dropped") << "202405202400,Kommt,OK,1;"
                                            << "";
        QTest::newRow("empty fields are dots") << "202405201530,,,;"
                                               << "202405201530|.|.|.";
        // With only three fields the third becomes the cost centre and the status stays empty.
        QTest::newRow("three fields: no status, the last is the cost centre")
            << "202405201530,Kommt,OK;"
            << "202405201530|Kommt|.|OK";
        QTest::newRow("a stamp alone") << "202405201530,;"
                                       << "202405201530|.|.|.";
        QTest::newRow("no comma: no stamp") << "202405201530;"
                                            << "";
        // Only the first three commas split, so "12,5" stays whole as the cost centre.
        QTest::newRow("the cost centre takes the rest, commas and all")
            << "202405201530,Kostenstelle,,12,5;"
            << "202405201530|Kostenstelle|.|12,5";
        QTest::newRow("text after the last terminator is no booking")
            << "202405201530,Kommt,,;202405201600,Geht,,"
            << "202405201530|Kommt|.|.";
        QTest::newRow("escapes stay as received") << "202405201530,Kommt,M\\u00fcller,;"
                                                  << "202405201530|Kommt|M\\u00fcller|.";
        // The ';' inside the text ends the record: the first part has three fields, so "x')"
        // becomes the cost centre; " drop table VYAPPBUCH2" has no comma and "--," has no valid
        // stamp, so both are dropped.
        QTest::newRow("a quote is a character like any other")
            << "202405201530,O'Brien,x'); drop table VYAPPBUCH2;--,;"
            << "202405201530|O'Brien|.|x')";
        // An empty payload gives no bookings at all.
        QTest::newRow("empty payload") << ""
                                       << "";
        // A booking is shown on the day, hour and minute its stamp spells: any other shape
        // would be stored and never shown.
        QTest::newRow("ten digits are dropped") << "2024052015,Kommt,,;"
                                                << "";
        QTest::newRow("a year 0 has no day") << "000000001530,Kommt,,;"
                                             << "";
        QTest::newRow("a letter among the digits") << "20240520153x,Kommt,,;"
                                                   << "";
        // The stamp must be exactly twelve digits at the very start of the record; a leading blank
        // or a letter drops the whole record.
        QTest::newRow("a blank before the stamp") << " 202405201530,Kommt,,;"
                                                  << "";
    }
    void reply()
    {
        QFETCH(QString, payload);
        QTEST(describe(ParseJournalReply(payload)), "bookings");
    }

    // ---- the local copy ----

    void cacheReplacedAsAWhole()
    {
        // Each function builds its own fixture, so every database starts with empty tables.
        CacheFixture c;
        QVERIFY(c.ok);
        ReportCache cache(c.db);
        // The stamp row carries the refresh time in ZEIT and dots in the other fields.
        const ReportCache::Row stamp{"202412090815", ".", ".", "."};
        // The bookings are out of time order and contain quotes; the expected rows show both are
        // stored as given, in list order.
        const QList<ReportCache::Row> rows{
            {"202412090700", "O'Brien", "x'); drop table VYAPPBUCH2;--", "."},
            {"202412090600", "Kommt", ".", "12,5"},
        };
        QString error;
        QVERIFY2(
            cache.replace(ReportCache::Table::Journal, stamp, rows, &error), qPrintable(error));
        // The stamp row gets LNR 0 and the bookings LNR 1 and 2 in list order, not sorted by time.
        QCOMPARE(cacheRows(c.db),
            QStringList(
                {"202412090815|.|.|.|0", "202412090700|O'Brien|x'); drop table VYAPPBUCH2;--|.|1",
                    "202412090600|Kommt|.|12,5|2"}));
        // stampRow returns the LNR 0 row alone and records returns only the bookings, so the stamp
        // never appears among them.
        QCOMPARE(cache.stampRow(ReportCache::Table::Journal), std::optional(stamp));
        QCOMPARE(cache.records(ReportCache::Table::Journal).rows, rows);

        // A second fill leaves nothing of the first.
        QVERIFY(cache.replace(
            ReportCache::Table::Journal, {"202412091000", ".", ".", "."}, {}, &error));
        // The new stamp is again LNR 0: numbering restarts with each fill, and an empty booking
        // list is still a successful replace.
        QCOMPARE(cacheRows(c.db), QStringList({"202412091000|.|.|.|0"}));
    }

    void cacheFailureKeepsTheOldRows_data()
    {
        // Two ways to make a fill fail part-way: a trigger that aborts the insert with LNR 3,
        // which is the third booking since the stamp is 0, or a third row with only three values.
        QTest::addColumn<bool>("trigger");
        QTest::newRow("the third insert fails") << true;
        QTest::newRow("a record of the wrong width") << false;
    }
    void cacheFailureKeepsTheOldRows()
    {
        QFETCH(bool, trigger);
        CacheFixture c;
        QVERIFY(c.ok);
        ReportCache cache(c.db);
        // The first fill writes only LNR 0 and 1, so the trigger created afterwards cannot affect
        // it.
        QVERIFY(cache.replace(ReportCache::Table::Journal, {"202412090815", ".", ".", "."},
            {{"202412090700", "Kommt", ".", "."}}));
        // Taken before the failing fill; comparing with it at the end shows no trace of the new
        // stamp or the bookings written before the failure.
        const QStringList before = cacheRows(c.db);
        if (trigger)
            QVERIFY(c.db.run(QStringLiteral(
                                 "create trigger nothird before insert on VYAPPBUCH2 "
                                 "when new.LNR = 3 begin select raise(abort, 'dritte'); end"))
                        .ok);
        QList<ReportCache::Row> rows{{"202412100700", "Kommt", ".", "."},
            {"202412100800", "Geht", ".", "."}, {"202412100900", "Kommt", ".", "."}};
        // removeLast drops the cost centre, leaving three of the four values a row needs.
        if (!trigger)
            rows[2].removeLast();
        QString error;
        QVERIFY(!cache.replace(
            ReportCache::Table::Journal, {"202412091000", ".", ".", "."}, rows, &error));
        QVERIFY(!error.isEmpty());
        // The message raised by the trigger reaches the caller's error text.
        if (trigger)
            QVERIFY2(error.contains(QStringLiteral("dritte")), qPrintable(error));
        // Equality with the earlier rows shows the old rows survive and the stamp and two bookings
        // written before the failure were undone as well.
        QCOMPARE(cacheRows(c.db), before);
    }

    void journalBetweenBounds()
    {
        CacheFixture c;
        QVERIFY(c.ok);
        ReportCache cache(c.db);
        // Rows arrive out of time order, with two at 16:00, one a minute before the day and one
        // exactly at its end.
        QVERIFY(cache.replace(ReportCache::Table::Journal, {"202412090815", ".", ".", "."},
            {{"202412100000", "next day", ".", "."}, {"202412091600", "b", ".", "."},
                {"202412090000", "midnight", ".", "."}, {"202412091600", "c", ".", "."},
                {"202412082359", "day before", ".", "."}}));
        const ReportCache::Rows day
            = cache.journalBetween(QStringLiteral("202412090000"), QStringLiteral("202412100000"));
        QVERIFY(day.ok);
        QStringList kinds;
        for (const ReportCache::Row &r : day.rows)
            kinds << r.value(1);
        // By time, at the same time in the order received; the stamp row is no booking.
        QCOMPARE(kinds, QStringList({"midnight", "b", "c"}));
    }

    void cacheKeepsTextAsText()
    {
        CacheFixture c;
        QVERIFY(c.ok);
        ReportCache cache(c.db);
        // "1.50" and "0815" read as numbers would come back as 1.5 and 815; the comparison
        // requires the exact text.
        QVERIFY(cache.replace(ReportCache::Table::Journal, {"202412090815", ".", ".", "."},
            {{"202412090700", "Kommt", "1.50", "0815"}}));
        const ReportCache::Row row = cache.records(ReportCache::Table::Journal).rows.value(0);
        QCOMPARE(row, ReportCache::Row({"202412090700", "Kommt", "1.50", "0815"}));
    }

    // ---- the tab ----

    void refreshShowsTheWeek()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope("OK_" + WeekPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        JournalTab *tab = tabPage<JournalTab>(form, "TIBuchungen");

        // The answer comes a little late: meanwhile the refresh button waits.
        fake.enqueue(
            QStringLiteral("getZeitBuch"), Reply::envelope("OK_" + WeekPayload).delayed(300));
        // Filled by the timer; exactly one false shows the button was disabled while the click
        // awaited the answer.
        QList<bool> enabledDuringWait;
        QTimer::singleShot(100, tab,
            [&] { enabledDuringWait << tab->findChild<QToolButton *>("BtnGetBuch")->isEnabled(); });
        // waitFor runs the event loop until the click's coroutine finishes, which lets the timer
        // fire meanwhile.
        QCoro::waitFor(tab->BtnGetBuchClick());
        QCOMPARE(enabledDuringWait, QList<bool>({false}));
        QVERIFY(tab->findChild<QToolButton *>("BtnGetBuch")->isEnabled());
        // One request with December 2024's window, 1 October to 1 February, the same as the 31
        // December row, since the end depends only on the month.
        QCOMPARE(fake.paths(QStringLiteral("getZeitBuch")),
            QStringList({"/datasnap/rest/VYKURest/getZeitBuch/0001_20241001_20250201_"}));
        // The stamp row shows the fixture's 08:15; Monday's second booking has "." as its day
        // cell, and the November booking lies outside the week and is not drawn.
        QCOMPARE(gridRows(gridOf(tab)), WeekRows);
        QCOMPARE(cacheRows(form.services().db).value(0), QStringLiteral("202412090815|.|.|.|0"));
        // Six rows: the stamp and all five bookings, the November one included.
        QCOMPARE(cacheRows(form.services().db).size(), 6);
        // Columns 0 and 1 are right-aligned, the others left-aligned; every column fits.
        QCOMPARE(headerText(gridOf(tab), 0), QStringLiteral("Tag"));
        QVERIFY(headerAlignment(gridOf(tab), 0) & Qt::AlignRight);
        QVERIFY(headerAlignment(gridOf(tab), 1) & Qt::AlignRight);
        QVERIFY(!(headerAlignment(gridOf(tab), 4) & Qt::AlignRight));
        QVERIFY(gridOf(tab)->columnWidth(4) > 70);
        // Column 3 stays at exactly 70 pixels while column 4 is wider.
        QCOMPARE(gridOf(tab)->columnWidth(3), 70);

        // A day, then a step: drawn from the copy, without asking the server.
        control<CornerButton>(tab, "BtnBuchTag")->click();
        VY_SETTLE();
        // Day mode keeps the stamp row and Monday's two bookings.
        QCOMPARE(gridRows(gridOf(tab)), QStringList({WeekRows[0], WeekRows[1], WeekRows[2]}));
        tab->BtnBuchplusClick();
        // Plus in day mode moves one day, from 9 to 10 December.
        QCOMPARE(tab->DatBuch(), QDate(2024, 12, 10));
        QCOMPARE(gridRows(gridOf(tab)), QStringList({WeekRows[0], WeekRows[3]}));
        // Still a single request: changing the period reads only the local copy.
        QCOMPARE(fake.paths(QStringLiteral("getZeitBuch")).size(), 1);
    }

    void failedRefreshKeepsTheCopy_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged"); // a memo line that says why
        // The four rows cover a refused answer, no connection, an answer slower than the time-out,
        // and a database error while storing.
        QTest::newRow("an answer without OK_") << "fail"
                                               << R"({"result":["ERR_Datenbank"]})";
        QTest::newRow("the port is closed") << "closed"
                                            << "Timeout...";
        QTest::newRow("the answer comes after the time-out") << "late"
                                                             << "Timeout...";
        QTest::newRow("the third booking cannot be stored")
            << "insert"
            << "error@BtnGetBuchClick dritte Buchung";
    }
    void failedRefreshKeepsTheCopy()
    {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        FakeServer fake;
        fake.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope("OK_" + WeekPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        JournalTab *tab = tabPage<JournalTab>(form, "TIBuchungen");
        QCoro::waitFor(tab->BtnGetBuchClick());
        // After a good first refresh the copy holds the stamp and five bookings.
        const QStringList before = cacheRows(form.services().db);
        QCOMPARE(before.size(), 6);

        // With the clock at 09:30, a replaced copy would show a 09:30 stamp; WeekRows still
        // showing 08:15 proves the copy was kept.
        f.clock.set(QDateTime(QDate(2024, 12, 9), QTime(9, 30)));
        // Four bookings, so with the trigger the insert of LNR 3 aborts after two have been
        // written.
        const QString fresh = QStringLiteral("OK_202412090900,Kommt,,;202412090930,Geht,,;"
                                             "202412091000,Kommt,,;202412091100,Geht,,;");
        if (failure == QLatin1String("fail")) {
            fake.enqueue(QStringLiteral("getZeitBuch"), Reply::envelope("ERR_Datenbank"));
        } else if (failure == QLatin1String("closed")) {
            // Pointing the settings server field at a closed port makes the request fail to
            // connect; it logs the same line as the late answer.
            control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtServer")
                ->setText(closedPortAddress());
        } else if (failure == QLatin1String("late")) {
            // 3000 ms is beyond the time the request waits, so the answer arrives after the
            // time-out.
            fake.enqueue(QStringLiteral("getZeitBuch"), Reply::envelope(fresh).delayed(3000));
        } else {
            QVERIFY(form.services()
                        .db
                        .run(QStringLiteral("create trigger nothird before insert on "
                                            "VYAPPBUCH2 when new.LNR = 3 begin "
                                            "select raise(abort, 'dritte Buchung'); end"))
                        .ok);
            fake.enqueue(QStringLiteral("getZeitBuch"), Reply::envelope(fresh));
        }
        // The marker alters the grid first, so finding WeekRows afterwards shows the failed
        // refresh redrew the grid from the old copy.
        putMarker(gridOf(tab)); // so that the redraw shows

        QCoro::waitFor(tab->BtnGetBuchClick());
        QCOMPARE(cacheRows(form.services().db), before);
        QCOMPARE(gridRows(gridOf(tab)), WeekRows); // the old copy, its stamp 08:15
        // The log must hold the exact line for each failure, e.g. the server's raw JSON for an
        // ERR_ answer, or the handler name with the database message for the insert error.
        QVERIFY2(form.log().lines().contains(logged), qPrintable(form.log().lines().join('\n')));
    }

    void emptyPayloadLeavesAFreshStamp()
    {
        FakeServer fake;
        // Two queued answers: the first fills the copy, the second is "OK_" with no bookings.
        fake.enqueue(QStringLiteral("getZeitBuch"), Reply::envelope("OK_" + WeekPayload));
        fake.enqueue(QStringLiteral("getZeitBuch"), Reply::envelope(QStringLiteral("OK_")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        JournalTab *tab = tabPage<JournalTab>(form, "TIBuchungen");
        QCoro::waitFor(tab->BtnGetBuchClick());
        f.clock.set(QDateTime(QDate(2024, 12, 9), QTime(9, 5)));
        QCoro::waitFor(tab->BtnGetBuchClick());
        // An empty list is a successful refresh, so the old bookings go and only the new 09:05
        // stamp remains, unlike the failures above.
        QCOMPARE(cacheRows(form.services().db), QStringList({"202412090905|.|.|.|0"}));
        const QStringList rows = gridRows(gridOf(tab));
        // Eight rows: the stamp and the seven days of the week, all empty.
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[0], QStringLiteral("Stand: 09.12. | 09:05 | . | . | ."));
        QCOMPARE(rows[1], QStringLiteral("Mo. 09.12 | . | . | . | ."));
        QCOMPARE(rows[7], QStringLiteral("So. 15.12 | . | . | . | ."));
    }

    void offlineRefreshLeavesTheGrid()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope("OK_" + WeekPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        JournalTab *tab = tabPage<JournalTab>(form, "TIBuchungen");
        // What the offline queue drew into the grid.
        putMarker(gridOf(tab), QStringLiteral("09.12.2024 07:00"));

        // Forcing the link offline makes the click stop before any request is sent.
        form.services().link.setOnlineOverride(false);
        QCoro::waitFor(tab->BtnGetBuchClick());
        QVERIFY(fake.paths().isEmpty());
        QCOMPARE(form.log().lines().last(), QStringLiteral("kein Internet"));
        // The marker row is still the only row: the grid was not redrawn.
        QCOMPARE(rowCount(gridOf(tab)), 1);
        QCOMPARE(cellText(gridOf(tab), 0, 0), QStringLiteral("09.12.2024 07:00"));
        // Nothing was ever stored, since no refresh reached the server.
        QCOMPARE(cacheRows(form.services().db), QStringList());
    }

    void periodOutsideTheWindow()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope("OK_" + WeekPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        JournalTab *tab = tabPage<JournalTab>(form, "TIBuchungen");
        QCoro::waitFor(tab->BtnGetBuchClick());
        control<CornerButton>(tab, "BtnBuchMonat")->click();
        VY_SETTLE();
        // December in month mode: the stamp, 31 days and one more row because 9 December holds two
        // bookings.
        QCOMPARE(rowCount(gridOf(tab)), 1 + 31 + 1); // stamp, days, a second booking
        for (int i = 0; i < 3; ++i)
            control<CornerButton>(tab, "BtnBuchMin")->click();
        // Three month steps back from 9 December land on 9 September.
        QCOMPARE(tab->DatBuch(), QDate(2024, 9, 9));
        const QStringList rows = gridRows(gridOf(tab));
        // September has 30 days and lies before the window's start on 1 October, so the copy has
        // nothing for it; only the stamp and empty days appear.
        QCOMPARE(rows.size(), 1 + 30);
        QCOMPARE(rows[0], WeekRows[0]);
        for (int r = 1; r < rows.size(); ++r)
            QVERIFY2(rows[r].endsWith(QStringLiteral(" | . | . | . | .")), qPrintable(rows[r]));
        // Leaving the window does not trigger a request either.
        QCOMPARE(fake.paths(QStringLiteral("getZeitBuch")).size(), 1);
    }

    void periodButtons()
    {
        FormFixture f;
        // With a closed port no refresh can fill the copy.
        TabbedForm &form = f.startFor(closedPortAddress());
        JournalTab *tab = tabPage<JournalTab>(form, "TIBuchungen");
        auto pressed = [tab] {
            return QList<bool>{control<CornerButton>(tab, "BtnBuchTag")->isChecked(),
                control<CornerButton>(tab, "BtnBuchWoche")->isChecked(),
                control<CornerButton>(tab, "BtnBuchMonat")->isChecked()};
        };
        // Start-up: today, the week, no correction panel.
        QCOMPARE(tab->DatBuch(), QDate(2024, 12, 9));
        // The list reads day, week, month.
        QCOMPARE(pressed(), QList<bool>({false, true, false}));
        QVERIFY(control<QFrame>(tab, "RectBuchKorr")->isHidden());

        // The pressed button tapped again stays pressed.
        control<CornerButton>(tab, "BtnBuchWoche")->click();
        VY_SETTLE();
        QCOMPARE(pressed(), QList<bool>({false, true, false}));
        // Seven empty days and no stamp row, since nothing has been stored.
        QCOMPARE(rowCount(gridOf(tab)), 7); // no copy yet: no stamp row
        control<CornerButton>(tab, "BtnBuchTag")->click();
        VY_SETTLE();
        QCOMPARE(pressed(), QList<bool>({true, false, false}));
        // The correction panel shows only in day mode; month mode hides it again.
        QVERIFY(!control<QFrame>(tab, "RectBuchKorr")->isHidden());
        QCOMPARE(gridRows(gridOf(tab)), QStringList({"Mo. 09.12 | . | . | . | ."}));
        control<CornerButton>(tab, "BtnBuchTag")->click();
        VY_SETTLE();
        QCOMPARE(pressed(), QList<bool>({true, false, false}));
        control<CornerButton>(tab, "BtnBuchMonat")->click();
        VY_SETTLE();
        QCOMPARE(pressed(), QList<bool>({false, false, true}));
        QVERIFY(control<QFrame>(tab, "RectBuchKorr")->isHidden());
        control<CornerButton>(tab, "BtnBuchplus")->click();
        VY_SETTLE();
        // A month step from 9 December keeps the day: 9 January 2025, whose month has 31 days.
        QCOMPARE(tab->DatBuch(), QDate(2025, 1, 9));
        QCOMPARE(rowCount(gridOf(tab)), 31);
        // Looking the page up again gives the same date, so the step changed the tab's own state.
        QCOMPARE(tab->DatBuch(), tabPage<JournalTab>(form, "TIBuchungen")->DatBuch());
    }

    void tabTapListsTheOfflinePunches()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        const auto firstCell
            = [grid] { return rowCount(grid) > 0 ? cellText(grid, 0, 0) : QString(); };
        const QString before = firstCell();
        // Emitting tabBarClicked directly runs the form's handler as a tap would; tapping the
        // settings tab must leave the journal grid untouched.
        Q_EMIT control<QTabWidget>(form, "TC1")
            ->tabBar()
            ->tabBarClicked(control<QTabWidget>(form, "TC1")
                                ->indexOf(tabPage<SettingsTab>(form, "TISettings")));
        QCOMPARE(firstCell(), before);
        Q_EMIT control<QTabWidget>(form, "TC1")
            ->tabBar()
            ->tabBarClicked(control<QTabWidget>(form, "TC1")
                                ->indexOf(tabPage<JournalTab>(form, "TIBuchungen")));
        // Tapping the journal tab fills the grid with the offline punches; with none waiting its
        // first cell reads "Alle Buchungen gesendet".
        QCOMPARE(firstCell(), QStringLiteral("Alle Buchungen gesendet"));
    }

    void stateDumpShowsTheJournal()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        // dumpState lists the form's state as text lines; the journal date and the grid's header
        // must appear among them.
        const QStringList dump = dumpState(&form);
        QVERIFY2(dump.contains(QStringLiteral("DatBuch: 2024-12-09 (hidden)")),
            qPrintable(dump.join('\n')));
        // The grid's header line lists its five column titles in order.
        QVERIFY(
            dump.contains(QStringLiteral("SGBuch[h]: Tag | Zeit | Art | Status | Kostenstelle")));
    }
};

// QTEST_MAIN supplies main, creating the application object and running every test function of
// TestJournal.
QTEST_MAIN(TestJournal)
#include "base/timeformat.h"
#include "tst_journal.moc"
