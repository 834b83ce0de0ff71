// The window's start-up: settings, database, schema, log.
#include "app/services.h"
#include "app/startup.h"
#include "base/log.h"
#include "booking/punchtab.h"
#include "server/serverlink.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/logcapture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"
#include "widgets/logmemo.h"
#include "widgets/picker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPromise>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

// Each private slot is one Qt Test function. Most build the window through FormFixture and check
// the debug capture, the memo lines, the database and widgets found by object name. Some drive
// Startup::TimStart or a LogMemo on their own.
class TestStartup : public QObject {
    Q_OBJECT

private:
    // Reads sqlite_master for the tables whose names start with VYAPP, sorted by name, so a schema
    // check can compare against one fixed list. SQLite's LIKE ignores ASCII case, so a lower-case
    // vyapp table would be listed too.
    static QStringList tables(Database &db)
    {
        QStringList names;
        for (const auto &row :
            db.run(QStringLiteral(
                       "select name from sqlite_master where type='table' and name like 'VYAPP%' "
                       "order by name"))
                .rows)
            names << row.value(0).toString();
        return names;
    }
    // Counts whole-line matches only, so a longer line that contains the text is not counted. The
    // upgrade test relies on this to tell "exactly once" from "not at all".
    static int count(const QStringList &lines, const QString &text)
    {
        return int(std::count(lines.begin(), lines.end(), text));
    }

private Q_SLOTS:
    // Qt Test runs init before every test function, so this call is made afresh for each test and
    // each data row.
    void init() { failOnUnexpectedWarnings(); }

    // The sequence on its own: each step once, in its order, behind its debug line; a step
    // that fails ends it; the timer is hooked up once the resend is over, or at once without
    // the table of waiting punches.
    void stepsRunInTheirOrder_data()
    {
        QTest::addColumn<QString>("failing"); // the step that fails; empty: none
        // The value the table check hands back to TimStart. False must make it skip
        // SendOfflinePunches and go straight to attachTimer.
        QTest::addColumn<bool>("offlineTable");
        // The names the callables must push into done, in this exact order, once everything has
        // run.
        QTest::addColumn<QStringList>("ran");
        // Only the first three steps write a "TimStart:" debug line. A line from any later step
        // would show up in the filtered capture and fail the comparison.
        QTest::addColumn<QStringList>("debug");
        // The full debug list when no step fails. The failing rows take a prefix of it with mid.
        const QStringList all{QStringLiteral("TimStart:getAppParams"),
            QStringLiteral("TimStart:CheckTables"), QStringLiteral("TimStart:SetCbo")};
        QTest::newRow("every step")
            << QString() << true
            << QStringList{"getAppParams", "CheckTables", "SetCbo", "startJournal",
                   "offlineTableThere", "SendOfflinePunches", "attachTimer"}
            << all;
        // Without the table, the row list has no SendOfflinePunches, so the test compares done at
        // once with nothing left pending.
        QTest::newRow("no table of waiting punches")
            << QString() << false
            << QStringList{"getAppParams", "CheckTables", "SetCbo", "startJournal",
                   "offlineTableThere", "attachTimer"}
            << all;
        // The first step fails, so only its debug line appears: all.mid(0, 1) is just
        // "TimStart:getAppParams".
        QTest::newRow("the settings and the database fail")
            << "getAppParams" << true << QStringList{"getAppParams"} << all.mid(0, 1);
        // CheckTables fails after getAppParams succeeded. SetCbo must then neither run nor write
        // its debug line.
        QTest::newRow("the schema fails")
            << "CheckTables" << true << QStringList{"getAppParams", "CheckTables"} << all.mid(0, 2);
    }

    void stepsRunInTheirOrder()
    {
        QFETCH(QString, failing);
        QFETCH(bool, offlineTable);
        QFETCH(QStringList, ran);
        QStringList done;
        // Started but never finished until the test calls finish, so the resend coroutine stays
        // suspended on its future. TimStart therefore returns before attachTimer can run.
        QPromise<void> resendOver; // the resend waits for it
        resendOver.start();
        // Builds a fallible step. It records its name and returns true unless the name equals
        // failing. In that case it writes the error text and returns false. Example: with failing
        // "CheckTables", getAppParams returns true and CheckTables sets "disk I/O error" and
        // returns false.
        const auto step = [&done, &failing](const char *name) {
            // Capturing the char pointer is fine here because every name passed in is a string
            // literal.
            return [&done, &failing, name](QString *error) {
                done << QString::fromLatin1(name);
                if (failing != QLatin1String(name))
                    return true;
                *error = QStringLiteral("disk I/O error");
                return false;
            };
        };
        Log log;
        // Made before TimStart runs, so the capture holds the debug lines the steps write.
        LogCapture capture;
        // Seven callables in the order TimStart takes them: two steps that can fail and report
        // through an error pointer, SetCbo, startJournal, the table check, the resend coroutine
        // and attachTimer.
        const Startup::Result r = Startup::TimStart(log,
            {step("getAppParams"), step("CheckTables"), [&] { done << QStringLiteral("SetCbo"); },
                [&] { done << QStringLiteral("startJournal"); },
                [&] {
                    done << QStringLiteral("offlineTableThere");
                    return offlineTable;
                },
                [&]() -> QCoro::Task<> {
                    done << QStringLiteral("SendOfflinePunches");
                    co_await resendOver.future();
                },
                [&] { done << QStringLiteral("attachTimer"); }});
        QCOMPARE(r.ok, failing.isEmpty());
        // The result names the step that failed. On success this is compared with the empty string
        // of the row.
        QCOMPARE(r.step, failing);
        QCOMPARE(r.error, failing.isEmpty() ? QString() : QStringLiteral("disk I/O error"));
        QFETCH(QStringList, debug);
        // filter keeps every captured line that contains "TimStart:", in capture order. The test
        // compares this list, not the full capture.
        QCOMPARE(capture.lines().filter(QStringLiteral("TimStart:")), debug);
        // When the resend ran, TimStart has already returned while the coroutine waits at
        // co_await. So done lacks only its last entry, attachTimer.
        if (ran.contains(QStringLiteral("SendOfflinePunches"))) {
            QCOMPARE(done, ran.mid(0, ran.size() - 1)); // the timer waits for the resend
            // Finishing the promise lets the coroutine resume. QTRY_COMPARE spins the event loop
            // until the continuation has run attachTimer.
            resendOver.finish();
            QTRY_COMPARE(done, ran);
        } else {
            // With no resend, every callable ran before TimStart returned, so no waiting is
            // needed.
            QCOMPARE(done, ran);
        }
    }
    void memoAddCutsTheMemoLineOnly()
    {
        LogCapture capture;
        Log log;
        QStringList memo;
        connect(&log, &Log::lineAdded, this, [&memo](const QString &l) { memo << l; });
        // Sixty characters: fifty x followed by "0123456789". The memo signal must carry only the
        // first fifty, which are all x.
        const QString sixty = QString(QLatin1Char('x')).repeated(50) + QStringLiteral("0123456789");
        log.MemoAdd(sixty);
        // An empty line must pass through as an empty memo line, not be dropped.
        log.MemoAdd(QString());
        QCOMPARE(memo, QStringList({sixty.left(50), QString()}));
        // The debug capture keeps the whole sixty characters behind the "MemoAdd> " prefix. Only
        // the memo line is cut.
        QVERIFY(capture.lines().contains(QStringLiteral("MemoAdd> ") + sixty));
    }

    // A session that logs for days stays small: the log and the memo keep the newest lines.
    void memoKeepsItsNewestLines()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        // Three times MemoLines lines, numbered from 0 to 3·MemoLines−1. Only the last MemoLines
        // of them may remain.
        for (int i = 0; i < 3 * Log::MemoLines; ++i)
            f.services().log.MemoAdd(QStringLiteral("line %1").arg(i));
        const QString newest = QStringLiteral("line %1").arg(3 * Log::MemoLines - 1);
        // LogMemo inserts pending lines later. flush pushes them in now, so the document can be
        // checked without spinning the event loop.
        control<LogMemo>(form, "Memo1")->flush();
        QCOMPARE(form.log().lines().size(), Log::MemoLines);
        QCOMPARE(form.log().lines().last(), newest);
        QCOMPARE(form.log().lines().first(), QStringLiteral("line %1").arg(2 * Log::MemoLines));
        const QTextDocument *memo = control<QPlainTextEdit>(form, "Memo1")->document();
        // The widget trims in steps rather than per line, so up to TrimSlack extra blocks are
        // allowed above MemoLines.
        QVERIFY2(memo->blockCount() >= Log::MemoLines
                && memo->blockCount() <= Log::MemoLines + LogMemo::TrimSlack,
            qPrintable(QString::number(memo->blockCount())));
        QCOMPARE(memo->lastBlock().text(), newest);
    }

    // The memo shows its newest line, also when lines came while it was hidden, unless the
    // reader scrolled up to an older one; a selection the reader made stays.
    void memoFollowsTheNewestLine()
    {
        LogMemo memo;
        for (int i = 0; i < 3 * Log::MemoLines; ++i)
            memo.appendLine(QStringLiteral("line %1").arg(i));
        // The lines go in at the next turn of the event loop, all in one edit.
        QVERIFY(memo.document()->isEmpty());
        // QTRY lets the event loop turn so the queued batch is inserted.
        QTRY_COMPARE(memo.document()->lastBlock().text(),
            QStringLiteral("line %1").arg(3 * Log::MemoLines - 1));
        QVERIFY(memo.document()->blockCount() >= Log::MemoLines
            && memo.document()->blockCount() <= Log::MemoLines + LogMemo::TrimSlack);
        QCOMPARE(memo.document()->lastBlock().text(),
            QStringLiteral("line %1").arg(3 * Log::MemoLines - 1));

        // A small window gives the scroll bar a range. The bar must start at its maximum once
        // shown.
        memo.resize(300, 100);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QScrollBar *bar = memo.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        memo.appendLine(QStringLiteral("newest"));
        memo.flush();
        // At the bottom, a new line keeps the view on the newest line.
        QCOMPARE(bar->value(), bar->maximum());
        // Scrolling up to an older line means the reader is reading. Appending must then leave the
        // position alone while still adding the line.
        bar->setValue(3);
        memo.appendLine(QStringLiteral("one more"));
        memo.flush();
        QCOMPARE(bar->value(), 3);
        QCOMPARE(memo.document()->lastBlock().text(), QStringLiteral("one more"));

        // Selects from the start of the document to the next word boundary. The selected text must
        // survive another append.
        QTextCursor selection(memo.document());
        selection.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        memo.setTextCursor(selection);
        const QString selected = memo.textCursor().selectedText();
        memo.appendLine(QStringLiteral("after the selection"));
        memo.flush();
        QCOMPARE(memo.textCursor().selectedText(), selected);
    }

    // A burst of lines (a run that logs a line per punch) goes in as one edit, which lays none
    // of them out: only the lines drawn are laid out, when they are drawn.
    void memoLaysOutNoBurst()
    {
        LogMemo memo;
        // The first line is flushed on its own, so the two bursts below each arrive as a separate
        // batch after it.
        memo.appendLine(QStringLiteral("run started"));
        memo.flush();
        for (int i = 0; i < 5; ++i)
            memo.appendLine(QStringLiteral("punch %1 sent").arg(i));
        memo.flush();
        for (int i = 5; i < 10; ++i)
            memo.appendLine(QStringLiteral("punch %1 sent").arg(i));
        memo.flush();
        // One plus five plus five lines give eleven blocks, with no extra empty block from the
        // joins.
        QCOMPARE(memo.document()->blockCount(), 11);
        // Starts at the second block. Every line of both bursts must have a layout with no lines
        // yet, meaning nothing laid them out while the widget was never drawn.
        for (QTextBlock b = memo.document()->firstBlock().next(); b.isValid(); b = b.next())
            QVERIFY2(b.layout()->lineCount() == 0, qPrintable(b.text()));
    }

    void firstAndSecondStart()
    {
        FormFixture f;
        LogCapture capture;
        TabbedForm &form = f.start();

        // The start-up steps in their order, in the debug log.
        const QStringList debug = capture.lines();
        // indexOf gives −1 for a missing line. Because FormCreate is checked to be present first,
        // a missing later line breaks one of the comparisons in the chain.
        const auto at = [&](const char *s) { return debug.indexOf(QString::fromLatin1(s)); };
        QVERIFY(at("FormCreate") >= 0);
        QVERIFY(at("FormCreate") < at("TimStart:getAppParams"));
        QVERIFY(at("TimStart:getAppParams") < at("TimStart:CheckTables"));
        QVERIFY(at("TimStart:CheckTables") < at("TimStart:SetCbo"));

        QVERIFY(QFile::exists(f.dbPath()));
        // A fresh database gets exactly these five tables.
        QCOMPARE(tables(f.services().db),
            QStringList({"VYAPPAWG", "VYAPPBUCH", "VYAPPBUCH2", "VYAPPKONTO", "VYAPPURL"}));
        QVERIFY(!QFile::exists(f.iniPath())); // written only by "Einstellungen sichern"

        const QStringList memo = form.log().lines();
        QCOMPARE(memo.first(), QStringLiteral("IniPath> ") + f.iniPath()); // whole, not cut
        // The start reports these two missing tables in the memo with a hint to save parameters.
        QVERIFY(
            memo.contains(QStringLiteral("Tabelle KONTEN nicht vorhanden: <Parameter sichern")));
        QVERIFY(
            memo.contains(QStringLiteral("Tabelle Urlaub nicht vorhanden: <Parameter sichern")));
        // Without this marker the start-up sequence ran to its end without an exception.
        QVERIFY(!memo.contains(QStringLiteral("except@timstart")));
        // A fresh schema already has BSAVE, so no upgrade line is logged.
        QVERIFY(!memo.contains(QStringLiteral("added > VYAPPBUCH.BSAVE")));
        // The widget fills at a later event-loop turn, so QTRY waits until its text equals the
        // log's lines joined by newlines.
        QTRY_COMPARE(
            control<QPlainTextEdit>(form, "Memo1")->toPlainText().split(QLatin1Char('\n')), memo);

        // After start: first tab, booking area grey and off, timer handler attached.
        QCOMPARE(
            control<QTabWidget>(form, "TC1")->currentWidget(), tabPage<PunchTab>(form, "TIVY"));
        // The log's size grip sits in its lower right corner.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The grip is a child of the memo. Its bottom-right corner must meet the memo's own rect.
        const auto *grip = control<QPlainTextEdit>(form, "Memo1")->findChild<QSizeGrip *>();
        QVERIFY(grip);
        QCOMPARE(grip->geometry().bottomRight(),
            control<QPlainTextEdit>(form, "Memo1")->rect().bottomRight());
        QCOMPARE(control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->fill(),
            BookingArea::LightGrey);
        QVERIFY(!control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->isEnabled());
        // The handler is attached, but the timer itself must not be running after start.
        QVERIFY(form.timerHandlerAttached());
        QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
        QCOMPARE(tabPage<JournalTab>(form, "TIBuchungen")->DatBuch(), QDate(2024, 12, 9));

        // Second start: nothing missing any more.
        f.start();
        // A second start on the same folder finds every table. It logs a single memo line and
        // creates no further tables.
        const QStringList memo2 = f.form->log().lines();
        QCOMPARE(memo2.size(), 1);
        QCOMPARE(tables(f.services().db).size(), 5);
    }

    void bsaveUpgradeKeepsRows()
    {
        FormFixture f;
        {
            // Inside its own block, so this Database object is gone before f.start opens the same
            // file.
            Database db(QStringLiteral("old"));
            QVERIFY(db.open(f.dbPath()));
            // The older VYAPPBUCH layout without a BSAVE column, which the start must add without
            // losing rows.
            QVERIFY(db.run(QStringLiteral("CREATE TABLE VYAPPBUCH (LNR INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT, ZEIT DATETIME "
                                          "NOT NULL, ART INTEGER, STAT INTEGER, KOSTST INTEGER, "
                                          "LON FLOAT, LAT FLOAT, "
                                          "VAR1 INTEGER, VAR2 INTEGER)"))
                        .ok);
            QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) "
                                          "values ('2024-12-09 08:15:42',0,3,4711,8.5,50.1)"))
                        .ok);
        }
        f.start();
        // The upgrade is logged exactly once, on the start that adds the column.
        QCOMPARE(count(f.form->log().lines(), QStringLiteral("added > VYAPPBUCH.BSAVE")), 1);
        Database &db = f.services().db;
        QVERIFY(db.columnExists(QStringLiteral("VYAPPBUCH"), QStringLiteral("BSAVE")));
        const SqlResult rows = db.run(QStringLiteral("select * from VYAPPBUCH"));
        QCOMPARE(rows.rows.size(), 1);
        QCOMPARE(rows.rows[0].value("ZEIT").toString(), QStringLiteral("2024-12-09 08:15:42"));
        QCOMPARE(rows.rows[0].value("KOSTST").toInt(), 4711);
        // The added column is NULL for the row that existed before.
        QVERIFY(rows.rows[0].value("BSAVE").isNull());

        f.start();
        // On the next start the column exists, so no second upgrade line appears.
        QCOMPARE(count(f.form->log().lines(), QStringLiteral("added > VYAPPBUCH.BSAVE")), 0);
    }

    void codesKeepTheirLeadingZeros()
    {
        FormFixture f;
        f.start();
        Database &db = f.services().db;
        // The code is bound as the text "0815". A column with numeric affinity would store 815, so
        // the select checks that the leading zero is kept.
        QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"),
                      {QStringLiteral("Verwaltung"), QStringLiteral("0815"), 3, 1})
                    .ok);
        const SqlResult r = db.run(QStringLiteral("select KURZ from VYAPPAWG where LNR=3"));
        QCOMPARE(r.rows.at(0).value(0).toString(), QStringLiteral("0815"));
    }

    void brokenDatabaseStillOpensTheWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged file") << "damaged";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("read-only file") << "readonly";
    }

    void brokenDatabaseStillOpensTheWindow()
    {
        QFETCH(QString, kind);
        FormFixture f;
        if (kind == QLatin1String("damaged")) {
            QFile file(f.dbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8192 copies of one byte, so the file has no valid SQLite header.
            file.write(QByteArray(8192, '\x5a'));
        } else if (kind == QLatin1String("folder")) {
            // A directory under the database's name, so the file cannot be opened as a database.
            QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("VYAPP.s3db")));
        } else {
            // An empty file nobody may write, not even root (the tests run as root in CI).
            QFile file(f.dbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // chattr +i makes the file immutable. Where the file system refuses, chattr exits
            // non-zero and the row is skipped.
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), f.dbPath()})
                != 0)
                QSKIP("this file system cannot make a file immutable");
        }
        // The guard clears the immutable flag when the test leaves, also after a failed check, so
        // the temporary folder can be removed.
        const auto unlock = qScopeGuard([&] {
            if (kind == QLatin1String("readonly"))
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), f.dbPath()});
        });
        TabbedForm &form = f.start();
        // The start caught the failure and logged it, yet the window was still built.
        QVERIFY(form.log().lines().contains(QStringLiteral("except@timstart")));
        QVERIFY(!form.timerHandlerAttached()); // the steps after the failure did not run
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(
            control<QTabWidget>(form, "TC1")->currentWidget(), tabPage<PunchTab>(form, "TIVY"));

        // The journal still has its day and view: each view, each step and the refresh end at
        // once with a log line, and the grid holds at most a month of days.
        FakeServer server;
        // The fake server answers every getZeitBuch request with one entry, so a journal refresh
        // has data if it reaches the server.
        server.setDefault(QStringLiteral("getZeitBuch"),
            FakeServer::Reply::envelope(QStringLiteral("OK_202412090800,Kommt,.,Lager;")));
        // Points the settings field at the fake server before the journal buttons are clicked.
        tabPage<SettingsTab>(form, "TISettings")
            ->findChild<QLineEdit *>(QStringLiteral("EdtServer"))
            ->setText(server.address());
        QVERIFY(tabPage<JournalTab>(form, "TIBuchungen")->DatBuch().isValid());
        QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        // Each view, step and refresh button must add at least one log line. It must also keep the
        // grid within one more than 31 rows.
        for (const char *name : {"BtnBuchTag", "BtnBuchWoche", "BtnBuchMonat", "BtnBuchMin",
                 "BtnBuchplus", "BtnGetBuch"}) {
            const qsizetype before = form.log().lines().size();
            // BtnGetBuch is looked up as a QToolButton. The others are looked up as any
            // QAbstractButton.
            if (QByteArrayView(name) == "BtnGetBuch")
                control<QToolButton>(tabPage<JournalTab>(form, "TIBuchungen"), name)->click();
            else
                control<QAbstractButton>(tabPage<JournalTab>(form, "TIBuchungen"), name)->click();
            VY_SETTLE();
            QVERIFY2(form.log().lines().size() > before, name);
            QVERIFY2(rowCount(grid) <= 1 + 31, name);
        }
    }

    void missingWorkFolderIsMade()
    {
        // An admin names a working folder that does not exist yet: it is made, and the start
        // is a normal first start.
        FormFixture f;
        // Builds the window by hand with a nested working folder that does not exist. Nothing
        // creates it before FormCreate runs.
        AppOptions o;
        o.documentsDir = f.dir.path();
        o.workDir = f.dir.filePath(QStringLiteral("new/work"));
        AppServices services(f.clock, f.dialogs);
        TabbedForm form(o, services);
        form.FormCreate();
        VY_SETTLE();
        QVERIFY(!form.log().lines().contains(QStringLiteral("except@timstart")));
        QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("new/work/VYAPP.s3db"))));
        // The start made the folders, the database file and all five tables.
        QCOMPARE(tables(services.db).size(), 5);
    }

    void offlineSettingsButtonsSayNoInternet_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Transfer Language File") << "BtnSprache";
        QTest::newRow("Aktualisieren (AWG+KostSt)") << "CBAwg";
        QTest::newRow("Projekte aktualisieren") << "CBProjekt";
    }

    void offlineSettingsButtonsSayNoInternet()
    {
        QFETCH(QString, button);
        FormFixture f;
        // Starts with a server address, then forces the link offline so each button must refuse
        // locally.
        TabbedForm &form = f.startFor(QStringLiteral("zeit.example.com:5001"));
        f.services().link.setOnlineOverride(false);
        auto *b = form.findChild<QAbstractButton *>(button);
        QVERIFY(b);
        b->click();
        VY_SETTLE();
        // The refusal is the last memo line.
        QCOMPARE(form.log().lines().last(), QStringLiteral("kein Internet"));
        // The button is released and stays usable after the refusal.
        QVERIFY(!b->isChecked());
        QVERIFY(b->isEnabled());
    }

    void unreadableSettingsKeepDesignValues()
    {
        FormFixture f;
        // A directory in place of the settings file makes it unreadable.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("VYAPP.INI")));
        TabbedForm &form = f.start();
        QVERIFY(form.log().lines().contains(QStringLiteral("Error: Kann Ini File nicht lesen")));
        // The label keeps the text it had before settings were read, here its object name.
        QCOMPARE(control<ElidedLabel>(form, "LblName")->text(), QStringLiteral("LblName"));
        QCOMPARE(control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtKennung")->text(),
            QStringLiteral("0001"));
        // The identifier field keeps "0001" and stays read-only. The timeout falls back to 5
        // seconds.
        QVERIFY(control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtKennung")
                    ->isReadOnly());
        QCOMPARE(f.services().settings.timeoutSeconds(), 5);
        // The database part runs regardless.
        QVERIFY(form.timerHandlerAttached());
    }

    void settingsFromTheFileReachTheWindow()
    {
        FormFixture f;
        // The name is UTF-8 bytes for the umlaut, so the check below proves the file is decoded as
        // UTF-8.
        f.writeIni("[vyapp]\nkennung=0001\nname=M\xc3\xbcller, Hans\nconn=10.1.1.1:5001\n"
                   "timeout=9\nlocation=0\n");
        TabbedForm &form = f.start();
        QCOMPARE(control<ElidedLabel>(form, "LblName")->text(), QString::fromUtf8("Müller, Hans"));
        QCOMPARE(f.services().settings.serverText(), QStringLiteral("10.1.1.1:5001"));
        QCOMPARE(f.services().settings.timeoutSeconds(), 9);
        QVERIFY(!f.services().settings.locationEnabled());
        // The settings leave the window at its standard width of 450.
        QCOMPARE(form.width(), 450);
    }

    // A name of any length in the file neither slows the start nor widens the window: the
    // name is cut when read, and the label shows what fits with an ellipsis.
    void longNameInTheSettings()
    {
        FormFixture f;
        // A name of 100000 W in the file.
        f.writeIni("[vyapp]\nkennung=0001\nname=" + QByteArray(100000, 'W') + "\n");
        TabbedForm &form = f.start();
        // Only the first 100 characters are kept as the full text when read.
        QCOMPARE(control<ElidedLabel>(form, "LblName")->fullText(), QString(100, QLatin1Char('W')));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Once laid out, the shown text ends with the ellipsis character U+2026 and fits the
        // label's width.
        QTRY_VERIFY(control<ElidedLabel>(form, "LblName")->text().endsWith(QChar(0x2026)));
        QVERIFY(control<ElidedLabel>(form, "LblName")
                    ->fontMetrics()
                    .horizontalAdvance(control<ElidedLabel>(form, "LblName")->text())
            <= control<ElidedLabel>(form, "LblName")->width());
        QVERIFY(form.width() <= 600);
        // A name that fits is shown whole.
        control<ElidedLabel>(form, "LblName")->setFullText(QStringLiteral("Müller, Hans"));
        QCOMPARE(control<ElidedLabel>(form, "LblName")->text(), QStringLiteral("Müller, Hans"));
    }

    void saveParamsWritesTheFieldsAndReleasesTheButton()
    {
        FormFixture f;
        // Keys the form does not edit, which saving must keep in the file.
        f.writeIni("[vyapp]\nsprache=ENG\nextra=keep\n");
        TabbedForm &form = f.start();
        control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtKennung")
            ->setText(QStringLiteral("0042"));
        control<QSpinBox>(tabPage<SettingsTab>(form, "TISettings"), "EdTimeout")->setValue(4);
        // The button stays checked while the save runs. After it the button must be released
        // again.
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")
            ->click(); // pressed by the tap
        VY_SETTLE();
        QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")
                     ->isChecked());
        QFile file(f.iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray c = file.readAll();
        QVERIFY(c.contains("kennung=0042\n"));
        QVERIFY(c.contains("timeout=4\n"));
        // location=1 is written even though the file had no location key before.
        QVERIFY(c.contains("location=1\n"));
        QVERIFY(c.contains("extra=keep\n"));
        QVERIFY(c.contains("sprache=ENG\n"));
        QVERIFY(form.log().lines().contains(QStringLiteral("saveAppParams")));
    }

    void saveParamsFailureIsShown()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        // The file turns into something that cannot be written.
        QVERIFY(QFile::remove(f.iniPath()));
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("VYAPP.INI")));
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->click();
        VY_SETTLE();
        QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")
                     ->isChecked());
        QVERIFY(form.log().lines().contains(QStringLiteral("Fehler @saveAppParams")));
        // Exactly one dialog message reports the failure.
        QCOMPARE(f.dialogs.messages,
            QStringList{QStringLiteral("Einstellungen konnten nicht gespeichert werden")});
    }

    void everyControlWithoutTextHasAnAccessibleName()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        QStringList unnamed;
        for (QWidget *w : form.findChildren<QWidget *>()) {
            // Widgets without an object name, and Qt's internal qt_ children, are not checked.
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const auto *button = qobject_cast<QAbstractButton *>(w);
            // Silent means a control shows no text of its own. Every such control must carry an
            // accessible name.
            const bool silent = (button && button->text().isEmpty()) || qobject_cast<QLineEdit *>(w)
                || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractItemView *>(w)
                || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
                || qobject_cast<BookingArea *>(w);
            if (silent && w->accessibleName().isEmpty())
                unnamed << w->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
    }

    void tapOnTheFirstTabHeaderPreparesACostCentrePunch()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        // A cost centre to pick: with none, no list opens.
        QVERIFY(form.services()
                    .db
                    .run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"),
                        {QStringLiteral("Lager"), QStringLiteral("4711"), 12, 1})
                    .ok);
        QVERIFY(tabPage<PunchTab>(form, "TIVY")->FillCostCentres());
        form.show();
        QTabBar *bar = control<QTabWidget>(form, "TC1")->tabBar();
        // A click on the first tab header while that tab is already current must still prepare the
        // cost-centre punch.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        VY_SETTLE();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Kostenstelle);
        QCOMPARE(control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text(),
            QStringLiteral("Kostenstelle"));
        QTRY_VERIFY(
            control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->view()->isVisible());
        control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->hidePopup();
        // Other tab headers prepare nothing.
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art = PunchKind::Automatik;
        // Tab 6 becomes current without touching the pending punch.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(6).center());
        VY_SETTLE();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Automatik);
        QCOMPARE(control<QTabWidget>(form, "TC1")->currentIndex(), 6);
        // Back from another tab: the tab switches and the cost-centre list opens on it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        VY_SETTLE();
        QCOMPARE(control<QTabWidget>(form, "TC1")->currentIndex(), 0);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Kostenstelle);
        QTRY_VERIFY(
            control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->view()->isVisible());
        control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->hidePopup();
    }

    void phoneLayout()
    {
        FormFixture f;
        TabbedForm &form = f.start(AppOptions::Layout::Phone);
        // 1080 x 1920 at most, and never larger than the screen (here the offscreen 800 x 800).
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The phone layout is capped at 1080 by 1920, and below that by the available screen.
        QVERIFY(form.width() <= std::min(1080, screen.width()));
        QVERIFY(form.height() <= std::min(1920, screen.height()));
        // The end button has the phone layout's fixed height of 73 pixels.
        QCOMPARE(control<QToolButton>(form, "BtnEnde")->height(), 73);
    }
};

// QTEST_MAIN creates a full application object, which these tests need because they build and show
// widgets.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
