// A punch's time is a wall-clock reading: a server time in the device's daylight-saving gap
// (or in its repeated hour) is sent, stored, listed and resent with the digits as received.
// Registered with TZ=Europe/Berlin, where 28 March 2027 has no 02:00-02:59 and 31 October 2027
// has it twice.
#include "app/services.h"
#include "base/daytime.h"
#include "booking/correctionpanel.h"
#include "booking/offlinequeue.h"
#include "booking/punchsender.h"
#include "booking/punchtab.h"
#include "server/replyparsing.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/cornerbutton.h"
#include "widgets/picker.h"
#include "widgets/timefield.h"

#include <QCoroTask>
#include <QLocale>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <limits>

using Reply = FakeServer::Reply;

namespace {

// Each expected SavePunch path starts here; the tests append "0001_0_", the 12 stamp digits and
// the trailing fields.
const QString Prefix = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/");

// The day of a "yyyymmddhhnn" stamp at 09:00: the device's clock on that day, so the
// server's time is plausible and taken.
QDateTime morningOf(const QString &stamp)
{
    // The first eight digits give the day, and the time is fixed at 09:00, outside both odd hours.
    // For example, "202703280230" gives 28 March 2027, 09:00, a valid QDateTime even on the gap
    // day.
    return QDateTime(QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd")), QTime(9, 0));
}

// The gap row, the repeated hour as its guard, for the rows that go through the program.
void addServerStamps()
{
    // Only these two rows go through the window, the sender and the queue; the repeated hour
    // checks that an ambiguous time keeps its digits just as a missing one does.
    QTest::addColumn<QString>("stamp");
    QTest::newRow("in the gap: clocks go forward at 02:00") << "202703280230";
    QTest::newRow("in the repeated hour: clocks go back at 03:00") << "202710310230";
}

} // namespace

class TestWallTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every gap row depends on the process zone, so this check stops the whole run first.
    void initTestCase()
    {
        // The zone must reach the process, or the gap rows below prove nothing.
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
        // In Europe/Berlin, 02:30 on 28 March 2027 does not exist, so QDateTime rejects it. In a
        // zone without that gap this would be valid and the check fails.
        QVERIFY(!QDateTime(QDate(2027, 3, 28), QTime(2, 30)).isValid());
    }
    void init()
    {
        failOnUnexpectedWarnings();
        // QLocale::setDefault is process-wide, so it is set before every test function and reset
        // in cleanup; otherwise the next test would inherit it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void stampKeepsItsDigits_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("sqlText");
        QTest::addColumn<QString>("logText"); // the time in the punch's log lines

        QTest::newRow("in the gap") << "202703280230"
                                    << "2027-03-28 02:30:00"
                                    << "28.03.27 02:30:00";
        QTest::newRow("first minute of the gap") << "202703280200"
                                                 << "2027-03-28 02:00:00"
                                                 << "28.03.27 02:00:00";
        QTest::newRow("last minute of the gap") << "202703280259"
                                                << "2027-03-28 02:59:00"
                                                << "28.03.27 02:59:00";
        QTest::newRow("in the repeated hour") << "202710310230"
                                              << "2027-10-31 02:30:00"
                                              << "31.10.27 02:30:00";
        QTest::newRow("an ordinary time") << "202412090815"
                                          << "2024-12-09 08:15:00"
                                          << "09.12.24 08:15:00";
        // At 00:00 the expected log text is the date alone, with no time part.
        QTest::newRow("midnight of the gap day") << "202703280000"
                                                 << "2027-03-28 00:00:00"
                                                 << "28.03.27";
        // The largest value 12 digits can hold; the log text still shows the year with two digits,
        // "99".
        QTest::newRow("the last minute a stamp can hold") << "999912312359"
                                                          << "9999-12-31 23:59:00"
                                                          << "31.12.99 23:59:00";
    }

    void stampKeepsItsDigits()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, sqlText);
        // The stamp must come back digit for digit, and sqlText adds ":00" seconds. For example,
        // "202703280230" gives "2027-03-28 02:30:00" even though that local time does not exist.
        const DayTime parsed = ParseStamp(QStringLiteral("yyyymmddhhnn"), stamp);
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.stamp(), stamp);
        QCOMPARE(parsed.sqlText(), sqlText);

        // Reading the SQL text back must give an equal value, so storing and reloading a punch
        // cannot shift it by an hour.
        const DayTime back = DayTime::fromSqlText(parsed.sqlText());
        QCOMPARE(back, parsed);
        QCOMPARE(back.stamp(), stamp);
        // The expected text is cut from sqlText: for "2027-03-28 02:30:00", mid(8,2)="28",
        // mid(5,2)="03" and mid(11,5)="02:30", giving "28.03. 02:30".
        QCOMPARE(back.format(QStringLiteral("dd.MM. HH:mm")),
            sqlText.mid(8, 2) + '.' + sqlText.mid(5, 2) + ". " + sqlText.mid(11, 5));
        // date() and time() are compared as plain QDate and QTime, which can hold 02:30 on the gap
        // day where a QDateTime could not.
        QCOMPARE(back.date(), QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd")));
        QCOMPARE(back.time(), QTime::fromString(stamp.right(4), QStringLiteral("HHmm")));
        QTEST(PunchSender::logTimeText(back), "logText");
    }

    void unreadableSqlText_data()
    {
        QTest::addColumn<QString>("text");
        // The refused forms: empty, missing time, ISO "T", milliseconds, an impossible day, hour
        // or minute, a date of 1899-12-29, and raw stamp digits. Only the exact "yyyy-MM-dd
        // HH:mm:ss" form of a real date is read.
        QTest::newRow("empty") << "";
        QTest::newRow("date only") << "2027-03-28";
        QTest::newRow("ISO with T") << "2027-03-28T02:30:00";
        QTest::newRow("milliseconds") << "2027-03-28 02:30:00.000";
        QTest::newRow("30 February") << "2027-02-30 02:30:00";
        QTest::newRow("hour 24") << "2027-03-28 24:00:00";
        QTest::newRow("minute 60") << "2027-03-28 02:60:00";
        QTest::newRow("before the day count") << "1899-12-29 12:00:00";
        QTest::newRow("stamp digits") << "202703280230";
    }

    void unreadableSqlText()
    {
        QFETCH(QString, text);
        const DayTime t = DayTime::fromSqlText(text);
        // A refused text leaves the value unset, and its stamp is empty rather than a default
        // date.
        QVERIFY(!t.isSet());
        QCOMPARE(t.stamp(), QString());
    }

    void validTimeAlwaysFormats_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<bool>("valid");
        // The day count of 1 January 10000, the first value past the largest stamp.
        const double end = DayTime::fromDate(QDate(10000, 1, 1)).days;
        // One millisecond as a fraction of a day: 1/86,400,000, about 1.16e-8.
        const double ms = 1.0 / (24.0 * 60 * 60 * 1000);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("1 January 10000") << end << false;
        // Only 0.4 ms short of the end, so it rounds to 1 January 10000 and must be invalid; one
        // full millisecond short (the next row) is still valid.
        QTest::newRow("rounds to 1 January 10000") << end - 0.4 * ms << false;
        QTest::newRow("last millisecond of 9999") << end - ms << true;
        QTest::newRow("a day count far beyond") << 1e12 << false;
        // Half a day, with no date part, is still a valid time and formats in full.
        QTest::newRow("a time of day without a date") << 0.5 << true;
    }

    // A valid time is never sent or stored empty: the sender refuses only an invalid one.
    void validTimeAlwaysFormats()
    {
        QFETCH(double, days);
        QFETCH(bool, valid);
        const DayTime t(days);
        QCOMPARE(t.isValid(), valid);
        // Valid values always give 12 stamp digits and 19 SQL characters; invalid ones give empty
        // strings for both.
        QCOMPARE(t.stamp().size(), valid ? 12 : 0);
        QCOMPARE(t.sqlText().size(), valid ? 19 : 0);
    }

    void refusedPunchKeepsItsDigits_data() { addServerStamps(); }

    // Through the first tab, the sender and the queue: the server's time goes out as received,
    // the refused punch is stored, listed and resent with it.
    void refusedPunchKeepsItsDigits()
    {
        QFETCH(QString, stamp);
        FakeServer fake;
        fake.setDefault(QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_") + stamp));
        // A plain-text body instead of the JSON envelope, so the punch is refused and stored to
        // wait.
        fake.setDefault(QStringLiteral("SavePunch"), Reply::raw("Fehler", "text/plain"));
        FormFixture f;
        // Puts the device clock on the stamp's day so the server's time is taken rather than
        // replaced.
        f.clock.set(morningOf(stamp));
        TabbedForm &form = f.startFor(fake.address());
        Database &db = f.services().db;
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE();

        const QString path
            = Prefix + QStringLiteral("0001_0_") + stamp + QStringLiteral("_0_0_0_0_0_");
        QCOMPARE(fake.paths(QStringLiteral("SavePunch")), QStringList{path});

        const QString sqlText = QStringLiteral("%1-%2-%3 %4:%5:00")
                                    .arg(stamp.mid(0, 4), stamp.mid(4, 2), stamp.mid(6, 2),
                                        stamp.mid(8, 2), stamp.mid(10, 2));
        const SqlResult rows = db.run(QStringLiteral("select ZEIT from VYAPPBUCH"));
        QCOMPARE(rows.rows.size(), 1);
        QCOMPARE(rows.rows[0].value(0).toString(), sqlText);
        // For example, "Buchung gespeichert: 28.03.27 02:30:00 Lon: ". filter() matches any line
        // containing it.
        const QString logged = QStringLiteral("Buchung gespeichert: ") + stamp.mid(6, 2) + '.'
            + stamp.mid(4, 2) + '.' + stamp.mid(2, 2) + ' ' + stamp.mid(8, 2) + ':'
            + stamp.mid(10, 2) + QStringLiteral(":00 Lon: ");
        QVERIFY2(!form.log().lines().filter(logged).isEmpty(),
            qPrintable(form.log().lines().join('\n')));

        // Listed with its day and time as stored.
        JournalTab *journal = tabPage<JournalTab>(form, "TIBuchungen");
        journal->ShowOfflinePunches();
        QTableView *grid = gridOf(journal);
        // Two rows: the first row of the grid and the stored punch, shown as "28." "03." and
        // "02:30.", with trailing dots.
        QCOMPARE(rowCount(grid), 2);
        QCOMPARE(cellText(grid, 1, 0), stamp.mid(6, 2) + '.' + stamp.mid(4, 2) + '.');
        QCOMPARE(cellText(grid, 1, 1), stamp.mid(8, 2) + ':' + stamp.mid(10, 2) + '.');

        // The next run sends it with the same digits, and it leaves the table.
        fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // Clears the first attempt's requests, so the paths check sees only the resend, which must
        // carry the same digits and empty the table.
        fake.clearRequests();
        QCOMPARE(QCoro::waitFor(f.services().offline.SendOfflinePunches()).sent, 1);
        QCOMPARE(fake.paths(QStringLiteral("SavePunch")), QStringList{path});
        QVERIFY(db.run(QStringLiteral("select ZEIT from VYAPPBUCH")).rows.isEmpty());
    }

    void correctionKeepsItsDigits_data() { addServerStamps(); }

    // A correction on the journal's day at 02:30 is asked and sent with the time as chosen.
    void correctionKeepsItsDigits()
    {
        QFETCH(QString, stamp);
        FakeServer fake;
        fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        fake.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope(QStringLiteral("OK_")));
        FormFixture f;
        f.clock.set(morningOf(stamp)); // the journal shows the stamp's day
        TabbedForm &form = f.startFor(fake.address());
        // After this click settles, the requests are cleared, so only the correction's own
        // SavePunch is checked.
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchTag")->click();
        VY_SETTLE();
        fake.clearRequests();
        // Answers yes to the single confirmation question the correction asks.
        f.dialogs.answers = {true};

        form.findChild<Picker *>(QStringLiteral("CboBTyp"))->setCurrentIndex(0); // Ko/Ge
        // 02:30 falls in the gap or the repeated hour, depending on the row.
        form.findChild<TimeField *>(QStringLiteral("EdtTime"))->setTime(QTime(2, 30));
        form.findChild<CornerButton *>(QStringLiteral("cbBuch"))->click();
        VY_SETTLE();

        QCOMPARE(f.dialogs.messages, QStringList());
        QCOMPARE(f.dialogs.questions.size(), 1);
        const QString day = morningOf(stamp).date().toString(QStringLiteral("dd.MM.yyyy"));
        // The question must show the chosen day and 02:30 unchanged; for the gap row that is
        // "28.03.2027 02:30" followed by a newline.
        QVERIFY2(f.dialogs.questions.first().contains(day + QStringLiteral(" 02:30\n")),
            qPrintable(f.dialogs.questions.first()));
        QCOMPARE(fake.paths(QStringLiteral("SavePunch")),
            QStringList{
                Prefix + QStringLiteral("0001_0_") + stamp + QStringLiteral("_0_0_0_-1_-1_")});
    }
};

// QTEST_MAIN rather than the GUI-less variant, because these tests open the tabbed window and its
// widgets.
QTEST_MAIN(TestWallTime)
#include "tst_walltime.moc"
