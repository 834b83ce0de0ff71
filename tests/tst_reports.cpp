// The time accounts ("KO"), the vacation accounts ("UR") and the workflow applications ("WF"):
// their local copies, replaced as a whole or not at all and kept as text, and the three tabs
// as the user taps them.
#include "app/statedump.h"
#include "base/log.h"
#include "demoserver.h"
#include "server/serverlink.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "store/reportcache.h"
#include "store/schema.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/warnings.h"
#include "views/accountstab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/gridhelpers.h"

#include <QCoroTask>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using Reply = FakeServer::Reply;

namespace {

// Two accounts. "4.50" and "1.000" must come back unchanged, "00:00" and the empty fields turn
// into dots, and the second name carries a quote and an escape.
const QString AccountsPayload
    = QStringLiteral("Saldo_-01:30_02:00_10:00_4.50_O'Brien \\u00fc_00:00_1.000___");
// The first row is the stamp the refresh writes; the other rows follow the payload's fields in
// order.
const QStringList AccountsRows = {
    "Stand: 09.12. 08:15 | . | . | . | .",
    "Saldo | -01:30 | 02:00 | 10:00 | 4.50",
    "O'Brien ü | . | 1.000 | . | .",
};

// The last account has an empty value and quotes in its name, and both must reach the grid and the
// cache unchanged.
const QString VacationPayload
    = QStringLiteral("Anspruch;30,0;\\u00dcbertrag;4.50;Sonder' or '1'='1;;");
const QStringList VacationRows = {
    "Stand: 09.12. 08:15 | .",
    "Anspruch | 30,0",
    "Übertrag | 4.50",
    "Sonder' or '1'='1 | .",
};

// Two applications: <b> is dropped, <br> becomes a line break, <i> stays as text, and the second
// text holds an escape.
const QString ApplicationsPayload
    = QStringLiteral("10410|<b>Urlaubsantrag</b><br>23.12.2024 - 27.12.2024<br>5 Tage0|genehmigt1|"
                     "10420|Korrektur f\\u00fcr 06.12.0|in Bearbeitung<br><i>beim Chef</i>1|");
// The first column is the box, shown as "."; the stamp row has an empty progress.
const QStringList ApplicationsRows = {
    ". | Stand: 09.12. | ",
    ". | Urlaubsantrag\n23.12.2024 - 27.12.2024\n5 Tage | genehmigt",
    ". | Korrektur für 06.12. | in Bearbeitung\n<i>beim Chef</i>",
};

// Reads each column's header text through headerText.
QStringList headers(const QTableView *grid)
{
    QStringList out;
    for (int c = 0; c < columnCount(grid); ++c)
        out << headerText(grid, c);
    return out;
}

// Every row of a cache table with its LNR, values as SQLite returns them.
QStringList cacheRows(Database &db, const QString &table)
{
    QStringList rows;
    // Ordering by LNR gives the rows in stored order, and LNR is the last cell of each row, as the
    // expected strings in the tests show.
    const SqlResult r = db.run(QStringLiteral("select * from %1 order by LNR").arg(table));
    for (const QSqlRecord &rec : r.rows) {
        QStringList cells;
        for (int c = 0; c < rec.count(); ++c)
            cells << rec.value(c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// One of the two cached reports, as the tests drive it.
struct CachedReport {
    QString function; // "getKonten"
    QString table; // "VYAPPKONTO"
    QString payload;
    QStringList rows;
    QString storeError; // the log line's tag
    // Points into the form's tab page, which the form owns.
    ReportTab *tab = nullptr;
    // Runs the tab's refresh coroutine to its end.
    std::function<void()> refresh;
    std::function<void()> show;
};

// Any name other than "KO" gives the vacation report.
CachedReport cachedReport(const QString &name, TabbedForm &form)
{
    if (name == QLatin1String("KO")) {
        AccountsTab *t = tabPage<AccountsTab>(form, "TIKonto");
        return {"getKonten", "VYAPPKONTO", AccountsPayload, AccountsRows,
            "error@BtnGetKontenClick ", t, [t] { QCoro::waitFor(t->BtnGetKontenClick()); },
            [t] { t->TIKontoClick(); }};
    }
    VacationTab *t = tabPage<VacationTab>(form, "TIUrlaub");
    return {"getUrlaub", "VYAPPURL", VacationPayload, VacationRows, "error@BtbGetUrlaubClick ", t,
        [t] { QCoro::waitFor(t->BtbGetUrlaubClick()); }, [t] { t->TIUrlaubClick(); }};
}

} // namespace

class TestReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    // ---- the local copies ----

    // The STRING columns of earlier files have numeric affinity: "4.50" came back as 4.5.
    void oldFileGetsTextColumnsWithItsRows()
    {
        // Each test opens its own file in a temporary directory, which is removed when the test
        // ends.
        QTemporaryDir dir;
        Database db(QStringLiteral("tst-reports-schema"));
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        // As the expected rows below show, inserting "4.50" here yields 4.5, so these tables start
        // with the number-affine columns that the comment above describes.
        for (const QStringList &create : {Schema::createVyappKonto(), Schema::createVyappUrl()})
            QVERIFY(db.run(create).ok);
        QVERIFY(db.run(QStringLiteral("insert into VYAPPKONTO values "
                                      "('Stand: 06.12. 16:00','.','.','.','.',0),"
                                      "('Gleitzeit','01:30','4.50','.','12:45',1)")));
        QVERIFY(db.run(QStringLiteral("insert into VYAPPURL values "
                                      "('Stand: 06.12. 16:00','.',0),('Rest','12,5',1)")));
        // user_version 1 marks the file as an old one, so checkTables must upgrade it.
        QVERIFY(db.run(QStringLiteral("PRAGMA user_version = 1")).ok);

        Log log;
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        // After the check the file carries the latest version.
        QCOMPARE(db.userVersion(), std::optional<int>(Schema::latestVersion()));
        for (const QString &line : log.lines())
            QVERIFY2(!line.startsWith(QStringLiteral("error@")), qPrintable(line));
        // The rows as they were (what an earlier client had turned into a number stays so).
        QCOMPARE(cacheRows(db, "VYAPPKONTO"),
            QStringList({"Stand: 06.12. 16:00|.|.|.|.|0", "Gleitzeit|01:30|4.5|.|12:45|1"}));
        QCOMPARE(
            cacheRows(db, "VYAPPURL"), QStringList({"Stand: 06.12. 16:00|.|0", "Rest|12,5|1"}));
        // Each column of both tables must be TEXT, except LNR, which must be INTEGER.
        for (const QString table : {"VYAPPKONTO", "VYAPPURL"}) {
            for (const QSqlRecord &c :
                db.run(QStringLiteral("PRAGMA table_info(%1)").arg(table)).rows) {
                const QString expected = c.value(1).toString() == QLatin1String("LNR")
                    ? QStringLiteral("INTEGER")
                    : QStringLiteral("TEXT");
                QCOMPARE(c.value(2).toString(), expected);
            }
        }
    }

    void valuesComeBackAsSent_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QStringList>("record");
        // "0815", "1e3", "4.50" and "1.000" would all change under numeric affinity; stored as
        // text they must come back as sent.
        QTest::newRow("time accounts") << int(ReportCache::Table::TimeAccounts)
                                       << QStringList({"Saldo", "4.50", "1.000", "0815", "1e3"});
        QTest::newRow("vacation accounts")
            << int(ReportCache::Table::Vacation) << QStringList({"12", "4.50"});
    }
    void valuesComeBackAsSent()
    {
        QFETCH(int, table);
        QFETCH(QStringList, record);
        QTemporaryDir dir;
        Database db(QStringLiteral("tst-reports-text"));
        QVERIFY(db.open(dir.filePath(QStringLiteral("VYAPP.s3db"))));
        Log log;
        QString error;
        QVERIFY2(Schema::checkTables(db, log, &error), qPrintable(error));
        ReportCache cache(db);
        const auto t = ReportCache::Table(table);
        // The stamp row is as wide as the record and filled with dots, so both rows fit the
        // table's columns.
        const ReportCache::Row stamp(record.size(), QStringLiteral("."));
        QVERIFY2(cache.replace(t, stamp, {record}, &error), qPrintable(error));
        // allRows gives the stamp first, then the records in order.
        QCOMPARE(cache.allRows(t).rows, QList<ReportCache::Row>({stamp, record}));
    }

    // ---- time and vacation accounts ----

    void refreshFillsCacheAndGrid_data()
    {
        // "KO" and "UR" are the two names cachedReport tells apart.
        QTest::addColumn<QString>("report");
        QTest::newRow("time accounts") << "KO";
        QTest::newRow("vacation accounts") << "UR";
    }
    void refreshFillsCacheAndGrid()
    {
        QFETCH(QString, report);
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        CachedReport r = cachedReport(report, form);
        // setDefault answers every call of this function with the same reply.
        fake.setDefault(r.function, Reply::envelope("OK_" + r.payload));

        r.refresh();
        // The request path ends with the function name and "/0001".
        QCOMPARE(fake.paths(), QStringList({"/datasnap/rest/VYKURest/" + r.function + "/0001"}));
        QCOMPARE(gridRows(gridOf(r.tab)), r.rows);
        // The copy holds what the grid shows: stamp, names decoded, values as sent, quotes.
        QStringList expected;
        // The expected copy is the grid's rows with " | " turned into "|" and the LNR appended: 0
        // for the stamp, then 1, 2 and so on.
        for (int i = 0; i < r.rows.size(); ++i)
            expected << QString(r.rows[i]).replace(" | ", "|") + "|" + QString::number(i);
        QCOMPARE(cacheRows(form.services().db, r.table), expected);
        // The refresh may write to the log, but its last line must not be an error.
        QVERIFY(form.log().lines().isEmpty() || !form.log().lines().last().startsWith("error"));

        // A second refresh replaces the copy as a whole.
        f.clock.set(QDateTime(QDate(2024, 12, 10), QTime(7, 5)));
        // An OK_ answer without records.
        fake.enqueue(r.function, Reply::envelope(QStringLiteral("OK_")));
        r.refresh();
        const QString dots = report == QLatin1String("KO") ? " | . | . | . | ." : " | .";
        // Only the stamp row remains, with the new time and dots in the value columns.
        QCOMPARE(gridRows(gridOf(r.tab)), QStringList({"Stand: 10.12. 07:05" + dots}));
        // One row left in the cache: the earlier records were removed, not appended to.
        QCOMPARE(cacheRows(form.services().db, r.table).size(), 1);
    }

    void accountsGridLook()
    {
        FakeServer fake;
        fake.setDefault("getKonten", Reply::envelope("OK_" + AccountsPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        QTableView *grid = gridOf(tabPage<AccountsTab>(form, "TIKonto"));
        QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
        QCOMPARE(headers(grid), QStringList({"Konto", "Tag", "Woche", "Abrechnung", "Jahr"}));
        // Only the name column is left aligned; the four value columns are right aligned.
        QCOMPARE(columnAlignment(grid->model(), 0), Qt::AlignLeft);
        for (int c = 1; c < 5; ++c)
            QCOMPARE(columnAlignment(grid->model(), c), Qt::AlignRight);
        // Column 0 has a fixed width of 150, whatever it holds.
        QCOMPARE(grid->columnWidth(0), 150);
        QCOMPARE(grid->font().pixelSize(), 11);
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 21);
        QVERIFY(qobject_cast<SGDrawColumnCell *>(grid->itemDelegate()));
        // Columns 1 to 4 fit their cells; a long value widens its column.
        QCOMPARE(grid->columnWidth(1), 70);
        // "-1234567:30 Stunden und mehr" lands in the Tag field, column 1.
        fake.enqueue("getKonten", Reply::envelope("OK_Saldo_-1234567:30 Stunden und mehr____"));
        QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
        // The width is computed with the grid's own font, so it compares with what the grid
        // applied.
        const int wide
            = FittedColumnWidth({"-1234567:30 Stunden und mehr"}, QFontMetricsF(grid->font()));
        QVERIFY(wide > 70);
        QCOMPARE(grid->columnWidth(1), wide);
        // The fitting changes columns 1 to 4 only.
        QCOMPARE(grid->columnWidth(0), 150);
        // No taps: nothing to select, no focus; the scroll bars stay.
        QCOMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);
        // Selection and focus are off, yet the grid stays enabled, so its scroll bars still work.
        QCOMPARE(grid->focusPolicy(), Qt::NoFocus);
        QVERIFY(grid->isEnabled());
        QVERIFY(grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        // The vacation grid and the journal share its font.
        QCOMPARE(gridOf(tabPage<VacationTab>(form, "TIUrlaub"))->font(), grid->font());
    }

    void vacationGridLook()
    {
        FormFixture f;
        // Nothing is requested here: headers, sides and widths exist before any refresh.
        TabbedForm &form = f.startFor(closedPortAddress());
        QTableView *grid = gridOf(tabPage<VacationTab>(form, "TIUrlaub"));
        QCOMPARE(headers(grid), QStringList({"Urlaubskonten", "Wert"}));
        QCOMPARE(columnAlignment(grid->model(), 0), Qt::AlignLeft);
        QCOMPARE(columnAlignment(grid->model(), 1), Qt::AlignRight);
        QCOMPARE(grid->columnWidth(0), 150);
        // Columns can be moved, and column 0 can be resized by hand.
        QVERIFY(grid->horizontalHeader()->sectionsMovable());
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(qobject_cast<SGDrawColumnCell *>(grid->itemDelegate()));
        QVERIFY(form.findChild<QToolButton *>("BtbGetUrlaub"));
    }

    void failedRefreshKeepsTheCopy_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged"); // the start of a memo line that says why
        for (const char *report : {"KO", "UR"}) {
            // For a reply without OK_, the logged line is the raw reply body.
            QTest::addRow("%s, an answer without OK_", report) << report << "fail"
                                                               << R"({"result":["ERR_Datenbank"]})";
            QTest::addRow("%s, the port is closed", report) << report << "closed"
                                                            << "Timeout...";
            // The logged line is left empty here; the test fills it in from the report's error tag
            // and the trigger's message.
            QTest::addRow("%s, the second record cannot be stored", report) << report << "store"
                                                                            << "";
        }
    }
    void failedRefreshKeepsTheCopy()
    {
        QFETCH(QString, report);
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        CachedReport r = cachedReport(report, form);
        fake.setDefault(r.function, Reply::envelope("OK_" + r.payload));
        r.refresh();
        // The copy after a good refresh, to compare with after the failure.
        const QStringList before = cacheRows(form.services().db, r.table);
        QCOMPARE(before.size(), r.rows.size());

        // A new clock time, so a stamp written by the next refresh would differ from the stored
        // one.
        f.clock.set(QDateTime(QDate(2024, 12, 9), QTime(9, 30)));
        // Two records each, so with the stamp at LNR 0 the second record gets LNR 2 and hits the
        // trigger below.
        const QString fresh = report == QLatin1String("KO") ? "A_1_2_3_4_B_5_6_7_8_" : "A;1;B;2;";
        if (failure == QLatin1String("fail")) {
            fake.enqueue(r.function, Reply::envelope("ERR_Datenbank"));
        } else if (failure == QLatin1String("closed")) {
            // The server address is changed through the settings tab's edit field, as a user would
            // change it.
            control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtServer")
                ->setText(closedPortAddress());
        } else {
            // The trigger aborts only the insert with LNR 2, so the stamp and the first record are
            // written before the store fails.
            QVERIFY(form.services()
                        .db
                        .run(QStringLiteral("create trigger nosecond before insert on %1 "
                                            "when new.LNR = 2 begin "
                                            "select raise(abort, 'zweiter Satz'); end")
                                 .arg(r.table))
                        .ok);
            fake.enqueue(r.function, Reply::envelope("OK_" + fresh));
            logged = r.storeError + "zweiter Satz";
        }
        // putMarker leaves one row reading "marker", so a grid that was not redrawn can be told
        // apart from one that was.
        putMarker(gridOf(r.tab));

        r.refresh();
        // In every case the copy is exactly what it was before.
        QCOMPARE(cacheRows(form.services().db, r.table), before);
        QVERIFY2(form.log().lines().contains(logged), qPrintable(form.log().lines().join('\n')));
        // The accounts are drawn again from the old copy; the vacation grid is redrawn only
        // after an answer, so after a failed request it still holds what it held.
        const bool redrawn = report == QLatin1String("KO") || failure == QLatin1String("store");
        if (redrawn) {
            QCOMPARE(gridRows(gridOf(r.tab)), r.rows);
        } else {
            QCOMPARE(rowCount(gridOf(r.tab)), 1);
            QCOMPARE(cellText(gridOf(r.tab), 0, 0), QStringLiteral("marker"));
        }
    }

    void offlineAsksNothing()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        // The override reports the link as offline without touching the server setting.
        form.services().link.setOnlineOverride(false);
        const QList<std::pair<ReportTab *, std::function<void()>>> taps{
            {tabPage<AccountsTab>(form, "TIKonto"),
                [&] {
                    QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
                }},
            {tabPage<VacationTab>(form, "TIUrlaub"),
                [&] {
                    QCoro::waitFor(tabPage<VacationTab>(form, "TIUrlaub")->BtbGetUrlaubClick());
                }},
            {tabPage<WorkflowTab>(form, "TIWorkFlow"),
                [&] {
                    QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
                }},
        };
        for (const auto &[tab, tap] : taps) {
            putMarker(gridOf(tab));
            // Only the lines this tap adds are compared.
            const qsizetype lines = form.log().lines().size();
            tap();
            QCOMPARE(form.log().lines().mid(lines), QStringList({"kein Internet"}));
            QCOMPARE(rowCount(gridOf(tab)), 1);
            // The applications' first column is their box: the marker is the text beside it.
            QVERIFY(gridRows(gridOf(tab)).first().split(QStringLiteral(" | ")).contains("marker"));
        }
        // No request reached the server from any of the three tabs.
        QVERIFY(fake.paths().isEmpty());
        // The fixture starts without copies and offline taps store nothing, so both tables stay
        // empty.
        QCOMPARE(cacheRows(form.services().db, "VYAPPKONTO"), QStringList());
        QCOMPARE(cacheRows(form.services().db, "VYAPPURL"), QStringList());
    }

    void tabTapsReadTheCacheOnly()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        ReportCache cache(form.services().db);
        // Copies written straight into the cache, without a server call.
        QVERIFY(cache.replace(ReportCache::Table::TimeAccounts,
            {"Stand: 06.12. 16:00", ".", ".", ".", "."}, {{"Saldo", "01:00", ".", ".", "."}}));
        QVERIFY(cache.replace(
            ReportCache::Table::Vacation, {"Stand: 06.12. 16:00", "."}, {{"Rest", "12,5"}}));
        // Emits the tab bar's tabBarClicked for the tab's index, the signal a user's tap sends.
        const auto tap = [&form](QWidget *tab) {
            Q_EMIT control<QTabWidget>(form, "TC1")
                ->tabBar()
                ->tabBarClicked(control<QTabWidget>(form, "TC1")->indexOf(tab));
        };
        tap(tabPage<AccountsTab>(form, "TIKonto"));
        QCOMPARE(gridRows(gridOf(tabPage<AccountsTab>(form, "TIKonto"))),
            QStringList({"Stand: 06.12. 16:00 | . | . | . | .", "Saldo | 01:00 | . | . | ."}));
        tap(tabPage<VacationTab>(form, "TIUrlaub"));
        QCOMPARE(gridRows(gridOf(tabPage<VacationTab>(form, "TIUrlaub"))),
            QStringList({"Stand: 06.12. 16:00 | .", "Rest | 12,5"}));
        // The workflow tab keeps no copy: a tap shows what the last refresh left.
        tap(tabPage<WorkflowTab>(form, "TIWorkFlow"));
        // The workflow grid has no rows, because no refresh has run.
        QCOMPARE(rowCount(gridOf(tabPage<WorkflowTab>(form, "TIWorkFlow"))), 0);
        QVERIFY(fake.paths().isEmpty());

        // Without the table the grid stays as it is.
        QVERIFY(form.services().db.run(QStringLiteral("drop table VYAPPKONTO")).ok);
        putMarker(gridOf(tabPage<AccountsTab>(form, "TIKonto")));
        tap(tabPage<AccountsTab>(form, "TIKonto"));
        QCOMPARE(rowCount(gridOf(tabPage<AccountsTab>(form, "TIKonto"))), 1);
        QCOMPARE(cellText(gridOf(tabPage<AccountsTab>(form, "TIKonto")), 0, 0),
            QStringLiteral("marker"));
    }

    void refreshButtonsWaitWhileTheServerIsAsked()
    {
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        // enqueue answers only the next call. It is held back 300 ms, so the check at 100 ms runs
        // while the request is open.
        fake.enqueue("getKonten", Reply::envelope("OK_" + AccountsPayload).delayed(300));
        // BtnGetBuch is not one of the three report buttons, yet it is expected to wait as well.
        const QStringList names{"BtnGetKonten", "BtbGetUrlaub", "BtnGetAntrag", "BtnGetBuch"};
        const auto enabled = [&] {
            QList<bool> out;
            for (const QString &name : names)
                out << form.findChild<QToolButton *>(name)->isEnabled();
            return out;
        };
        QList<bool> during;
        // The timer is parented to the form, so it cannot fire once the form is gone.
        QTimer::singleShot(100, &form, [&] { during = enabled(); });
        QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
        // All four buttons are disabled during one report's request and all are enabled again
        // after it.
        QCOMPARE(during, QList<bool>({false, false, false, false}));
        QCOMPARE(enabled(), QList<bool>({true, true, true, true}));
        QCOMPARE(gridRows(gridOf(tabPage<AccountsTab>(form, "TIKonto"))), AccountsRows);
    }

    // ---- workflow applications ----

    void applicationsRefresh()
    {
        FakeServer fake;
        fake.setDefault("getAntrag", Reply::envelope("OK_" + ApplicationsPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        WorkflowTab *tab = tabPage<WorkflowTab>(form, "TIWorkFlow");
        QTableView *grid = gridOf(tab);
        // The box column's header is empty.
        QCOMPARE(headers(grid), QStringList({"", "Antrag", "Fortschritt"}));

        QCoro::waitFor(tab->BtnGetAntragClick());
        QCOMPARE(fake.paths(),
            QStringList({"/datasnap/rest/VYKURest/getAntrag/0001_20241209_20241209_"}));
        QCOMPARE(gridRows(grid), ApplicationsRows);
        // Rebuilt from scratch, not appended to.
        QCoro::waitFor(tab->BtnGetAntragClick());
        QCOMPARE(gridRows(grid), ApplicationsRows);

        // Every box is unchecked and cannot be ticked by the user.
        for (int r = 0; r < rowCount(grid); ++r) {
            const QModelIndex box = grid->model()->index(r, 0);
            QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QVERIFY(!(box.flags() & Qt::ItemIsUserCheckable));
        }
        for (int c = 0; c < 3; ++c)
            QCOMPARE(columnAlignment(grid->model(), c), Qt::AlignLeft);
        // Row 1, the application with three lines of text, is 100 high.
        QCOMPARE(grid->rowHeight(1), 100);
        // The default drawing, which keeps line breaks; never the one-line report cells.
        QVERIFY(!qobject_cast<SGDrawColumnCell *>(grid->itemDelegate()));
        QVERIFY(!qobject_cast<SGDrawColumnCell *>(grid->itemDelegateForColumn(1)));
        QVERIFY(grid->wordWrap());
        // Fitted to the widest line of any cell, not to a cell's lines laid end to end.
        const QFontMetricsF metrics(grid->font());
        // Of "Urlaubsantrag", "23.12.2024 - 27.12.2024", "5 Tage", "Korrektur für 06.12." and the
        // stamp, the date range is the widest line.
        QCOMPARE(grid->columnWidth(1), FittedColumnWidth({"23.12.2024 - 27.12.2024"}, metrics));
        // "<i>beim Chef</i>" is measured with its tags, since it is shown as text.
        QCOMPARE(grid->columnWidth(2),
            FittedColumnWidth({"genehmigt", "in Bearbeitung", "<i>beim Chef</i>"}, metrics));
        // The three lines of the first application laid end to end would give a wider column.
        QVERIFY(grid->columnWidth(1)
            < FittedColumnWidth({"Urlaubsantrag 23.12.2024 - 27.12.2024 5 Tage"}, metrics));

        const QToolButton *button = form.findChild<QToolButton *>("BtnGetAntrag");
        QCOMPARE(button->size(), QSize(48, 48));
    }

    void emptyApplicationsShowTheStampAlone()
    {
        FakeServer fake;
        fake.setDefault("getAntrag", Reply::envelope("OK_"));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        // An empty answer still writes the stamp row, with the box and an empty progress.
        QCOMPARE(gridRows(gridOf(tabPage<WorkflowTab>(form, "TIWorkFlow"))),
            QStringList({". | Stand: 09.12. | "}));
        // The empty column is 70 wide, or as wide as its header "Fortschritt" needs.
        const QTableView *grid = gridOf(tabPage<WorkflowTab>(form, "TIWorkFlow"));
        QCOMPARE(grid->columnWidth(2), std::max(70, grid->horizontalHeader()->sectionSizeHint(2)));
    }

    void failedApplicationsRefreshKeepsTheList_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged");
        QTest::newRow("an answer without OK_") << "fail"
                                               << R"({"result":["ERR_Datenbank"]})";
        QTest::newRow("the port is closed") << "closed"
                                            << "Timeout...";
        // The reply is held back 3000 ms, so the link gives up first and logs the time-out.
        QTest::newRow("the answer comes after the time-out") << "late"
                                                             << "Timeout...";
        QTest::newRow("offline") << "offline"
                                 << "kein Internet";
    }
    void failedApplicationsRefreshKeepsTheList()
    {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        FakeServer fake;
        fake.setDefault("getAntrag", Reply::envelope("OK_" + ApplicationsPayload));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        // The list from the first refresh, stamped 09.12.
        QCOMPARE(gridRows(gridOf(tabPage<WorkflowTab>(form, "TIWorkFlow"))), ApplicationsRows);

        // After this clock change, a refresh that succeeded would show 10.12. in its stamp.
        f.clock.set(QDateTime(QDate(2024, 12, 10), QTime(7, 0)));
        if (failure == QLatin1String("fail"))
            fake.enqueue("getAntrag", Reply::envelope("ERR_Datenbank"));
        else if (failure == QLatin1String("closed"))
            control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtServer")
                ->setText(closedPortAddress());
        else if (failure == QLatin1String("late"))
            fake.enqueue("getAntrag", Reply::envelope("OK_").delayed(3000));
        else
            form.services().link.setOnlineOverride(false);
        QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        QCOMPARE(gridRows(gridOf(tabPage<WorkflowTab>(form, "TIWorkFlow"))),
            ApplicationsRows); // stamp 09.12. and all
        QVERIFY2(form.log().lines().contains(logged), qPrintable(form.log().lines().join('\n')));
    }

    // ---- the window ----

    void demoServerShowsItsReports()
    {
        QTemporaryDir dir;
        DemoServer demo;
        QString error;
        QVERIFY2(demo.openDatabase(dir.filePath("demo.s3db"), false, &error), qPrintable(error));
        // Port 0 lets the system pick a free port, which port() then reports.
        QVERIFY2(demo.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        FormFixture f;
        TabbedForm &form = f.startFor(QStringLiteral("127.0.0.1:%1").arg(demo.port()));
        QCoro::waitFor(tabPage<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
        QCoro::waitFor(tabPage<VacationTab>(form, "TIUrlaub")->BtbGetUrlaubClick());
        QCoro::waitFor(tabPage<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
        // dumpState describes the form as lines, including the rows of each grid.
        const QString all = dumpState(&form).join('\n');
        QVERIFY2(all.contains("SGKonto[3]: Überstunden | "), qPrintable(all));
        QVERIFY2(all.contains("SGUrlaub[2]: Übertrag Vorjahr | 4,5"), qPrintable(all));
        // In the dump, a line break inside a cell appears as "\n".
        QVERIFY2(
            all.contains("1 Tag für Überstunden | abgelehnt\\nTermin Baustelle"), qPrintable(all));
        // No bold tag and no undecoded escape reach the grids.
        QVERIFY(!all.contains("<b>"));
        QVERIFY(!all.contains("\\u00"));
    }

    void stateDumpShowsTheThreeGrids()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        const QStringList dump = dumpState(&form);
        // The "[h]" lines are the header rows; the applications' empty first header leaves two
        // spaces after the colon.
        for (const char *line : {"SGKonto[h]: Konto | Tag | Woche | Abrechnung | Jahr",
                 "SGUrlaub[h]: Urlaubskonten | Wert", "SGAntrag[h]:  | Antrag | Fortschritt"})
            QVERIFY2(dump.contains(QString::fromUtf8(line)), line);
    }
};

// QTEST_MAIN creates the application object the widgets need before the slots run.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
