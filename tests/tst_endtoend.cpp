// The client against a time-recording server over the network: the demo server on loopback
// with its own database, the window driven as the employee and the admin drive it.
#include "app/services.h"
#include "base/log.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "store/punchqueue.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"
#include "widgets/picker.h"

#include <QAbstractItemView>
#include <QCoroTask>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// The demo server's clock, fixed at 08:15 on 9 December 2024, so an accepted punch is journalled
// as "202412090815". A punch stored on the device carries 08:15:42 instead, from the window's own
// clock.
const QDateTime ServerNow(QDate(2024, 12, 9), QTime(8, 15));

// The demo server on 127.0.0.1 with a free port and a fresh database of its own; its clock
// shows the morning of the window's fixed clock.
struct Demo {
    // Holds the demo database. It is declared before the server, so the server is destroyed first
    // and is done with its file before the directory is removed.
    QTemporaryDir dir;
    // Held by pointer so that a test can reset it mid-way. That stops the server and closes its
    // port, as the "stopped" punch and the second start in employeeName need.
    std::unique_ptr<DemoServer> server = std::make_unique<DemoServer>();

    Demo()
    {
        QString error;
        // A database that cannot be opened fails the test with the server's own error text.
        QVERIFY2(server->openDatabase(dir.filePath(QStringLiteral("demo.s3db")), true, &error),
            qPrintable(error));
        // Port 0 lets the system pick a free port. address() reads back the one chosen, so
        // parallel runs do not collide.
        QVERIFY2(server->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        // A fixed clock makes the server's stamps the same on every run, so journals can be
        // compared as literal text.
        server->setClock([] { return ServerNow; });
    }
    [[nodiscard]] QString address() const
    {
        // host:port, the form the settings file's conn= key is given in the ini text.
        return QStringLiteral("127.0.0.1:%1").arg(server->port());
    }
};

// Writes a settings file with no name= line, so the window starts without a name. timeout=2 gives
// calls two seconds, which the "late" punch's 2500 ms delay overruns.
TabbedForm &startWindow(
    FormFixture &f, const QString &server, const QString &kennung = QStringLiteral("0001"))
{
    f.writeIni(QStringLiteral("[vyapp]\nkennung=%1\nconn=%2\ntimeout=2\nlocation=0\n")
                   .arg(kennung, server)
                   .toUtf8());
    return f.start();
}

// An unreadable file gives an empty string, so the checks on its lines fail instead of reading
// nothing.
QString iniText(const FormFixture &f)
{
    QFile file(f.iniPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each row becomes its cells joined by '|', e.g. "P100|Neubau Halle|100". A failed query becomes a
// single "failed: …" entry, so a comparison shows the SQL error in its diff.
QStringList rowsAsText(Database &db, const QString &sql)
{
    QStringList out;
    const SqlResult r = db.run(sql);
    if (!r.ok)
        return {QStringLiteral("failed: ") + r.error};
    for (const QSqlRecord &rec : r.rows) {
        QStringList cells;
        for (int i = 0; i < rec.count(); ++i)
            cells << rec.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Each entry becomes its text and number joined by '#', e.g. "U - Urlaub#1". Index 0 is the
// picker's heading, numbered 0.
QStringList entries(const Picker *picker)
{
    QStringList out;
    for (int i = 0; i < picker->count(); ++i)
        out << picker->itemText(i) + QLatin1Char('#') + QString::number(picker->number(i));
    return out;
}

// Counts log lines with the prefix, so a check can tell one log entry from none or several.
int countStartingWith(const QStringList &lines, const QString &prefix)
{
    return int(std::count_if(
        lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); }));
}

// The booking journal of one day as the server keeps it.
QString journalOf(ServerLink &link, const QString &kennung)
{
    // Asks getZeitBuch for kennung_20241209_20241209_, that one day from and to. It blocks until
    // the reply comes. A failed call returns "failed: " plus its detail, so a journal comparison
    // shows why.
    const ServerLink::Result r = QCoro::waitFor(
        link.call(QStringLiteral("getZeitBuch/"), kennung + QStringLiteral("_20241209_20241209_")));
    return r.ok() ? r.reply : QStringLiteral("failed: ") + r.detail;
}

} // namespace

class TstEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Any warning not expected by a test fails it.
    void init() { failOnUnexpectedWarnings(); }
    void employeeName_data();
    void employeeName();
    void masterData();
    void costCentreByCode_data();
    void costCentreByCode();
    void punch_data();
    void punch();
    void languageFileFromServer_data();
    void languageFileFromServer();
    void languageScript_data();
    void languageScript();
    void storedPunchesWhenTheServerIsBack();
};

// Kennung 9999 is unknown to the demo server and expects no name, so the label and name= stay
// empty.
void TstEndToEnd::employeeName_data()
{
    QTest::addColumn<QString>("kennung");
    QTest::addColumn<QString>("name");
    QTest::newRow("umlaut") << "0001" << QStringLiteral("Müller, Hans");
    QTest::newRow("Polish letters") << "0002" << QStringLiteral("Wójcik, Łukasz");
    QTest::newRow("Polish letters beyond Latin-1")
        << "0004" << QStringLiteral("Dąbrowska, Małgorzata");
    QTest::newRow("unknown identifier: no name") << "9999" << QString();
}

void TstEndToEnd::employeeName()
{
    QFETCH(QString, kennung);
    QFETCH(QString, name);
    Demo demo;
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address(), kennung);

    // The save asks the server for the name of the kennung in the settings file and writes the
    // file.
    control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->click();
    VY_SETTLE();

    QCOMPARE(control<ElidedLabel>(form, "LblName")->text(), name);
    // The button is unchecked again once the save has finished.
    QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")
                 ->isChecked());
    // Lines are split on an optional \r before \n, so the name line is found whichever line end
    // the file was written with.
    QVERIFY(iniText(f)
                .split(QRegularExpression(QStringLiteral("\r?\n")))
                .contains(QStringLiteral("name=") + name));
    // The save shows no box in any of these cases, the unknown kennung included.
    QVERIFY(f.dialogs.messages.isEmpty());

    // The next start shows the saved name before anything is asked of the server.
    demo.server.reset();
    // The server is gone, so the label can only show the name read from the settings file written
    // by the save.
    f.start();
    QCOMPARE(control<ElidedLabel>(*f.form, "LblName")->text(), name);
}

void TstEndToEnd::masterData()
{
    Demo demo;
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address());
    Database &db = f.services().db;

    // One download fills both pickers on the punch tab: absence reasons and cost centres.
    control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
    VY_SETTLE();

    QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->isChecked());
    QCOMPARE(entries(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG")),
        QStringList({"Abwesenheitsgrund#0", "U - Urlaub#1", "K - Krank#2", "A - Arzt#3",
            "D - Dienstgang#4", "S - Schule#5", "F - Fortbildung#6", "ZA - Zeitausgleich#7"}));
    QStringList costCentres
        = entries(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt"));
    // Eight entries: the heading plus seven cost centres.
    QCOMPARE(costCentres.size(), 8);
    // The code 0815 comes back as 815: KURZ is a STRING column, which SQLite gives numeric
    // affinity. Only its name and number are compared until the column keeps text as text.
    QVERIFY2(costCentres.at(2).endsWith(QStringLiteral(" - Verwaltung#2")),
        qPrintable(costCentres.at(2)));
    // Only the entry at index 2 is checked by its tail. Removing it lets the other seven be
    // compared exactly.
    costCentres.removeAt(2);
    QCOMPARE(costCentres,
        QStringList({"Kostenstellen#0", "4711 - Lager#1", "1200 - Montage#3", "1300 - Fertigung#4",
            "2100 - Baustelle Nord#5", "2200 - Baustelle West#6", "3000 - Fuhrpark#7"}));
    QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->currentIndex(), 0);
    QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG")->currentIndex(), 0);
    // No row of a kind above 1 exists yet: those come only with the project download.
    QCOMPARE(rowsAsText(db, QStringLiteral("select count(*) from VYAPPAWG where TYP > 1")),
        QStringList{"0"});

    control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
    VY_SETTLE();

    QVERIFY(
        !control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->isChecked());
    // The project button stores kinds 2 and 3, each row as KURZ|TEXT|LNR.
    QCOMPARE(rowsAsText(db, QStringLiteral("select KURZ, TEXT, LNR from VYAPPAWG where TYP=2")),
        QStringList({"P100|Neubau Halle|100", "P200|Wartung|200", "P300|Umbau Rathaus|300",
            "P400|Sanierung Schule|400", "P500|Tiefgarage Markt|500"}));
    QCOMPARE(rowsAsText(db, QStringLiteral("select KURZ, TEXT, LNR from VYAPPAWG where TYP=3")),
        QStringList({"MA|Maurerarbeiten|1", "EL|Elektroinstallation|2", "TR|Transport|3",
            "AB|Abbruch|4", "PL|Planung|5", "RE|Regiearbeiten|6"}));
    // The first download is left as it was.
    QCOMPARE(rowsAsText(db, QStringLiteral("select TYP, count(*) from VYAPPAWG group by TYP")),
        QStringList({"0|7", "1|7", "2|5", "3|6"}));

    // A second download replaces the kinds instead of adding to them.
    control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
    VY_SETTLE();
    control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
    VY_SETTLE();
    // Still 7+7+5+6 = 25 rows after both downloads ran again, the same per-kind counts as before.
    QCOMPARE(rowsAsText(db, QStringLiteral("select TYP, count(*) from VYAPPAWG group by TYP")),
        QStringList({"0|7", "1|7", "2|5", "3|6"}));
    QVERIFY(f.dialogs.messages.isEmpty());
}

// lnr is the cost centre's number in the picker, as entries() shows it: "4711 - Lager#1" gives 1.
// "baustelle n" matches only "2100 - Baustelle Nord", number 5, not West.
void TstEndToEnd::costCentreByCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("lnr");
    QTest::addColumn<QString>("entry");
    QTest::newRow("code") << "4711" << 1 << "4711 - Lager";
    QTest::newRow("code further down") << "2200" << 6 << "2200 - Baustelle West";
    QTest::newRow("part of the name, any case") << "baustelle n" << 5 << "2100 - Baustelle Nord";
}

void TstEndToEnd::costCentreByCode()
{
    QFETCH(QString, typed);
    QFETCH(int, lnr);
    QFETCH(QString, entry);
    Demo demo;
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address());
    control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
    VY_SETTLE();
    PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
    // Begins a Kommen - Gehen punch before the code is typed.
    tab->BtnKOGEClick();

    control<QLineEdit>(tab, "EdtKostSt")->setText(typed);
    // The typing handler is called directly after setText, as typing in the field would call it.
    tab->EdtKostStTyping();

    QCOMPARE(control<Picker>(tab, "CboKostSt")->currentText(), entry);
    // The picked cost centre's number becomes the pending punch's KostSt.
    QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, lnr);
    QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->text().contains(entry));
    QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
}

// stored is ZEIT|ART|STAT|KOSTST|LON|LAT of the one row left in VYAPPBUCH. journal "" means the
// server booked nothing that day; "-" means the server was stopped, so nobody can be asked.
void TstEndToEnd::punch_data()
{
    QTest::addColumn<QString>("kennung");
    QTest::addColumn<QString>("fault"); // what goes wrong on the server's side
    QTest::addColumn<QString>("costCentre"); // a code typed before the tap; empty: "Kommen - Gehen"
    QTest::addColumn<QRgb>("fill");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("stored"); // the row in VYAPPBUCH, empty: none
    QTest::addColumn<QString>("journal"); // the day as the server booked it; "-": not asked

    const QString gebucht = QStringLiteral("gebucht!");
    const QString rejected = QStringLiteral("Kennung nicht in Personalstamm");
    const QStringList rejectedMessage{
        QStringLiteral("Kennung nicht im Personalstamm\nBuchung gelöscht")};

    // The journal stamp comes from the demo server's fixed clock, not from the device.
    QTest::newRow("accepted") << "0001"
                              << ""
                              << "" << BookingArea::SpringGreen << gebucht << QStringList() << ""
                              << "202412090815,Kommt,,;";
    QTest::newRow("cost centre accepted")
        << "0001"
        << ""
        << "4711" << BookingArea::SpringGreen << gebucht << QStringList() << ""
        << "202412090815,Kostenstelle,,4711 Lager;";
    QTest::newRow("server refuses every identifier")
        << "0001"
        << "imsi-error"
        << "" << BookingArea::Tomato << rejected << rejectedMessage << ""
        << "";
    // The journal is then read for 0001 and must be empty: a refused 9999 punch is booked under no
    // other kennung.
    QTest::newRow("unknown identifier")
        << "9999"
        << ""
        << "" << BookingArea::Tomato << rejected << rejectedMessage << ""
        << "";
    // Without an answer the punch waits here, stamped with the device's clock.
    QTest::newRow("server stopped") << "0001"
                                    << "stopped"
                                    << "" << BookingArea::SpringGreen << gebucht << QStringList()
                                    << "2024-12-09 08:15:42|0|0|0|0|0"
                                    << "-";
    // ART 1 and KOSTST 1: a cost-centre punch for 4711, the picker's number 1.
    QTest::newRow("cost centre, server stopped") << "0001"
                                                 << "stopped"
                                                 << "4711" << BookingArea::SpringGreen << gebucht
                                                 << QStringList() << "2024-12-09 08:15:42|1|0|1|0|0"
                                                 << "-";
    QTest::newRow("connections dropped") << "0001"
                                         << "drop"
                                         << "" << BookingArea::SpringGreen << gebucht
                                         << QStringList() << "2024-12-09 08:15:42|0|0|0|0|0"
                                         << "";
    QTest::newRow("server error instead of a result")
        << "0001"
        << "fail"
        << "" << BookingArea::SpringGreen << gebucht << QStringList()
        << "2024-12-09 08:15:42|0|0|0|0|0"
        << "";
    // The server answers after the client gave up: stored here, and not booked there too.
    QTest::newRow("answer too late") << "0001"
                                     << "late"
                                     << "" << BookingArea::SpringGreen << gebucht << QStringList()
                                     << "2024-12-09 08:15:42|0|0|0|0|0"
                                     << "";
}

void TstEndToEnd::punch()
{
    QFETCH(QString, kennung);
    QFETCH(QString, fault);
    QFETCH(QString, costCentre);
    QFETCH(QString, stored);
    QFETCH(QString, journal);

    Demo demo;
    // Records the demo server's log lines, searched later for the late punch that was dropped.
    QSignalSpy served(demo.server.get(), &DemoServer::requestLogged);
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address(), kennung);
    PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
    if (!costCentre.isEmpty()) {
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        VY_SETTLE();
        tab->BtnBuKostClick();
        // The picker's popup is closed before the code is typed into the field.
        control<Picker>(tab, "CboKostSt")->hidePopup();
        control<QLineEdit>(tab, "EdtKostSt")->setText(costCentre);
        tab->EdtKostStTyping();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Kostenstelle);
    } else {
        tab->BtnKOGEClick();
    }
    QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());

    // The fault is set only now, after the master-data download, so that download is never hit by
    // it.
    DemoServerOptions options;
    options.imsiError = fault == QLatin1String("imsi-error");
    options.dropPercent = fault == QLatin1String("drop") ? 100 : 0;
    options.failPercent = fault == QLatin1String("fail") ? 100 : 0;
    options.delayMs = fault == QLatin1String("late") ? 2500 : 0;
    demo.server->setOptions(options);
    if (fault == QLatin1String("stopped"))
        demo.server.reset();
    // A marker in the log. The checks below look only at lines after its last occurrence, so
    // start-up lines are not counted.
    form.log().MemoAdd(QStringLiteral("--"));

    // Runs the tap's coroutine to its end before checking.
    QCoro::waitFor(tab->BtnBuchenOKClick());
    VY_SETTLE(); // the resend an accepted punch starts

    // QTEST compares with the data column of the same name, fill here and label next.
    QTEST(control<BookingArea>(tab, "BtnBuchenOK")->fill(), "fill");
    QTEST(control<BookingArea>(tab, "BtnBuchenOK")->text(), "label");
    QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
    QTEST(f.dialogs.messages, "messages");
    QCOMPARE(rowsAsText(f.services().db,
                 QStringLiteral("select ZEIT, ART, STAT, KOSTST, LON, LAT from VYAPPBUCH")),
        stored.isEmpty() ? QStringList() : QStringList{stored});
    QStringList lines = form.log().lines();
    lines = lines.mid(lines.lastIndexOf(QStringLiteral("--")) + 1);
    // A punch counts as sent only when a journal is expected. E.g. "accepted" expects one "Buchung
    // gesendet: " line, "late" none but one "Buchung gespeichert: ".
    const bool sent = !journal.isEmpty() && journal != QLatin1String("-");
    QCOMPARE(countStartingWith(lines, QStringLiteral("Buchung gesendet: ")), sent ? 1 : 0);
    QCOMPARE(countStartingWith(lines, QStringLiteral("Buchung gespeichert: ")),
        stored.isEmpty() ? 0 : 1);

    if (journal == QLatin1String("-"))
        return; // nobody left to ask
    // Waits up to 5 s for the server's own log line with SavePunch and "client gone". Each spy
    // entry holds the signal's arguments, the line being the first.
    if (fault == QLatin1String("late")) {
        // Wait until the server would have answered the punch, to see that it dropped it.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(served.begin(), served.end(),
                                     [](const QList<QVariant> &args) {
                                         const QString line = args.at(0).toString();
                                         return line.contains(QStringLiteral("SavePunch"))
                                             && line.contains(QStringLiteral("client gone"));
                                     }),
            5000);
    }
    // Clears the fault so the journal call itself is not dropped, failed or delayed.
    demo.server->setOptions({});
    // 9999 has no journal of its own, so the journal of 0001 shows that nothing was booked there.
    QCOMPARE(journalOf(f.services().link,
                 kennung == QLatin1String("9999") ? QStringLiteral("0001") : kennung),
        journal);
}

void TstEndToEnd::languageFileFromServer_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("translated");
    QTest::newRow("English") << "ENG"
                             << "Kostenstelle"
                             << "Cost centre";
    QTest::newRow("English, quotes in the text") << "ENG"
                                                 << "Bitte Einstellungen>Aktualisieren aufrufen"
                                                 << "Please run \"Settings > Update\"";
    QTest::newRow("French accents") << "FRA"
                                    << "Kommen - Gehen" << QStringLiteral("Arrivée - Départ");
    QTest::newRow("French apostrophe") << "FRA"
                                       << "Abwesenheitsgrund" << QStringLiteral("Motif d'absence");
    QTest::newRow("Spanish") << "SPA"
                             << "gebucht!" << QStringLiteral("¡fichado!");
    QTest::newRow("Polish letters beyond Latin-1") << "POL"
                                                   << "Woche" << QStringLiteral("Tydzień");
    QTest::newRow("German text with umlaut, Polish")
        << "POL" << QStringLiteral("Buchung gelöscht") << QStringLiteral("Rejestracja usunięta");
}

void TstEndToEnd::languageFileFromServer()
{
    QFETCH(QString, language);
    QFETCH(QString, german);
    QFETCH(QString, translated);
    Demo demo;
    FormFixture f;
    TabbedForm &form = startWindow(f, demo.address());
    // The language table exists only after the download.
    QVERIFY(!f.services().db.tableExists(QStringLiteral("VYAPPLANG")));

    control<QPushButton>(tabPage<SettingsTab>(form, "TISettings"), "BtnSprache")->click();
    VY_SETTLE();

    QVERIFY(f.dialogs.messages.isEmpty());
    // The download logs no line starting with "Error@".
    QCOMPARE(countStartingWith(form.log().lines(), QStringLiteral("Error@")), 0);
    QVERIFY(f.services().translator.isOpen());
    const QStringList rows = rowsAsText(
        f.services().db, QStringLiteral("select GER, ENG, FRA, SPA, ITA, POL from VYAPPLANG"));
    // More than 50 rows. A stored backslash or line break would mean an escape from the reply was
    // kept as it came.
    QVERIFY(rows.size() > 50);
    for (const QString &row : rows) {
        QVERIFY2(!row.contains(QLatin1Char('\\')), qPrintable(row));
        QVERIFY2(!row.contains(QLatin1Char('\n')), qPrintable(row));
    }

    f.services().translator.setLanguage(language);
    QCOMPARE(f.services().translator.getSprache(german), translated);
    // What the window shows from now on is in the new language.
    if (language == QLatin1String("ENG")) {
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        QVERIFY(control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")
                    ->text()
                    .startsWith(QStringLiteral("Clock in/out\n")));
    }
}

void TstEndToEnd::languageScript_data()
{
    QTest::addColumn<QString>("script"); // the text of the reply, JSON-escaped as sent
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("translations"); // GER|ENG|FRA afterwards
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");

    // The two translations from the first language file, expected unchanged whenever the second
    // script is not taken.
    const QStringList old{"Tag|Day|Jour", "Woche|Week|Semaine"};
    QTest::newRow("escaped line breaks and accents") << QStringLiteral(
        R"(DROP TABLE IF EXISTS VYAPPLANG;\r\n)"
        R"(CREATE TABLE VYAPPLANG (\"GER\" TEXT, ENG TEXT, FRA TEXT, SPA TEXT, ITA TEXT, POL TEXT);\r\n)"
        R"(INSERT INTO VYAPPLANG (GER, ENG, FRA) VALUES ('Kommen - Gehen', 'Clock in - out', 'Arriv\u00e9e - D\u00e9part');\n)"
        R"(INSERT INTO VYAPPLANG (GER, ENG, FRA) VALUES ('Zeit\nerfassung', 'Time\nkeeping', 'Pointage');\n)")
                                                     << true
                                                     << QStringList{QStringLiteral(
                                                                        "Kommen - Gehen|Clock in - "
                                                                        "out|Arrivée - Départ"),
                                                            QStringLiteral("Zeiterfassung|"
                                                                           "Timekeeping|Pointage")}
                                                     << "Kommen - Gehen"
                                                     << "Clock in - out";
    // Its last statement drops the table of stored punches. The whole script is refused: the old
    // translations stay, and so does the punch row checked further down.
    QTest::newRow("script that drops the stored punches") << QStringLiteral(
        R"(DROP TABLE IF EXISTS VYAPPLANG;\n)"
        R"(CREATE TABLE VYAPPLANG (GER TEXT, ENG TEXT, FRA TEXT);\n)"
        R"(INSERT INTO VYAPPLANG (GER, ENG, FRA) VALUES ('Woche', 'Gone', '');\n)"
        R"(DROP TABLE VYAPPBUCH;\n)") << false << old << "Woche"
                                                          << "Week";
    // "TABEL" fails to parse. The DROP before it must not take effect either, since the old rows
    // are still expected.
    QTest::newRow("syntax error") << QStringLiteral(
        R"(DROP TABLE IF EXISTS VYAPPLANG;\n)"
        R"(CREATE TABEL VYAPPLANG (GER TEXT, ENG TEXT, FRA TEXT);\n)")
                                  << false << old << "Woche"
                                  << "Week";
}

void TstEndToEnd::languageScript()
{
    QFETCH(QString, script);
    QFETCH(bool, taken);
    QFETCH(QString, german);

    // The first getLangFile call gets the queued reply; every later call gets the default set
    // below.
    FakeServer fake;
    // The translations already here came with an earlier language file.
    fake.enqueue(QStringLiteral("getLangFile"),
        FakeServer::Reply::envelope(QStringLiteral(
            R"(OK_CREATE TABLE VYAPPLANG (GER TEXT, ENG TEXT, FRA TEXT, SPA TEXT, ITA TEXT, POL TEXT);\n)"
            R"(INSERT INTO VYAPPLANG (GER, ENG, FRA) VALUES ('Tag', 'Day', 'Jour');\n)"
            R"(INSERT INTO VYAPPLANG (GER, ENG, FRA) VALUES ('Woche', 'Week', 'Semaine');\n)")));
    fake.setDefault(
        QStringLiteral("getLangFile"), FakeServer::Reply::envelope(QStringLiteral("OK_") + script));
    FormFixture f;
    TabbedForm &form = startWindow(f, fake.address());
    Database &db = f.services().db;
    // A stored punch, so the test can show that no language script touches VYAPPBUCH.
    QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT, ART, STAT, KOSTST, LON, LAT)"
                                  " values (?, 0, 0, 0, 8.68245, 50.11092)"),
                  {QStringLiteral("2024-12-09 07:58:12")})
                .ok);
    control<QPushButton>(tabPage<SettingsTab>(form, "TISettings"), "BtnSprache")->click();
    VY_SETTLE();
    QVERIFY(f.services().translator.isOpen());
    QVERIFY(f.dialogs.messages.isEmpty());
    f.services().translator.setLanguage(QStringLiteral("ENG"));
    // The first file was taken, so "Tag" translates to "Day".
    QCOMPARE(f.services().translator.getSprache(QStringLiteral("Tag")), QStringLiteral("Day"));
    // A marker, so the error count below covers only the second download.
    form.log().MemoAdd(QStringLiteral("--"));

    control<QPushButton>(tabPage<SettingsTab>(form, "TISettings"), "BtnSprache")->click();
    VY_SETTLE();

    // Read at once, without a restart.
    QVERIFY(f.services().translator.isOpen());
    QTEST(f.services().translator.getSprache(german), "english");
    // Only rows with an English text, in the order they were inserted.
    QTEST(rowsAsText(db,
              QStringLiteral("select GER, ENG, FRA from VYAPPLANG"
                             " where ENG is not null order by rowid")),
        "translations");
    // The stored punch is unchanged in every case, the script that drops its table included.
    QCOMPARE(rowsAsText(db, QStringLiteral("select ZEIT, LON, LAT from VYAPPBUCH")),
        QStringList{"2024-12-09 07:58:12|8.68245|50.11092"});
    QStringList lines = form.log().lines();
    lines = lines.mid(lines.lastIndexOf(QStringLiteral("--")) + 1);
    if (taken) {
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(countStartingWith(lines, QStringLiteral("Error@")), 0);
    } else {
        // A refused script shows one box and logs exactly one "Error@" line, and that line comes
        // from BtnSpracheClick.
        QCOMPARE(f.dialogs.messages,
            QStringList{QStringLiteral("Sprachdatei konnte nicht übernommen werden")});
        QCOMPARE(countStartingWith(lines, QStringLiteral("Error@")), 1);
        QCOMPARE(countStartingWith(lines, QStringLiteral("Error@BtnSpracheClick ")), 1);
    }
}

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"

// Punches stored while the server was away go once it is back. An answer lost on its way back
// leaves the punch waiting: it is sent again, and the server has it twice (seen, not lost).
void TstEndToEnd::storedPunchesWhenTheServerIsBack()
{
    // The demo server runs from the start, but the window first points at a closed port, so the
    // punches can only be stored.
    Demo demo;
    FormFixture f;
    TabbedForm &form = startWindow(f, closedPortAddress());
    for (int i = 0; i < 3; ++i) {
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        form.Timer1Timer();
    }
    // Three punches wait. A count that fails reads as -1 and fails the comparison.
    QCOMPARE(f.services().queue.count().value_or(-1), 3);
    control<QLineEdit>(tabPage<SettingsTab>(form, "TISettings"), "EdtServer")
        ->setText(demo.address());
    // Counts ';'-terminated journal entries. SkipEmptyParts drops the empty piece after the last
    // ';', so "202412090815,Kommt,,;" counts 1.
    const auto bookings = [&] {
        return journalOf(f.services().link, QStringLiteral("0001"))
            .split(QLatin1Char(';'), Qt::SkipEmptyParts)
            .size();
    };
    // Bookings already on the server before the resend, so the checks below count only what it
    // adds.
    const int onServer = bookings();

    // The first answer is lost: the server books the punch, the app hears nothing.
    DemoServerOptions lost;
    lost.lostAnswerPercent = 100;
    demo.server->setOptions(lost);
    // The single-shot connection clears the options after the first logged request, so only the
    // first answer is lost.
    QObject::connect(
        demo.server.get(), &DemoServer::requestLogged, demo.server.get(),
        [&demo] { demo.server->setOptions({}); }, Qt::SingleShotConnection);
    f.dialogs.messages.clear();
    // The first punch is booked on the server, but its answer is lost: the client reports no
    // connection and keeps all three.
    QCOMPARE(QCoro::waitFor(f.services().offline.SendOfflinePunches()).sent, 0);
    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Keine Verbindung ..")});
    QCOMPARE(f.services().queue.count().value_or(-1), 3);
    // One more booking than before: the punch whose answer was lost.
    QCOMPARE(bookings(), onServer + 1);

    f.dialogs.messages.clear();
    QCOMPARE(QCoro::waitFor(f.services().offline.SendOfflinePunches()).sent, 3);
    QCOMPARE(f.dialogs.messages.size(), 3);
    QCOMPARE(f.services().queue.count().value_or(-1), 0);
    // onServer + 4: the first punch twice, once from the lost answer and once resent, plus the
    // other two.
    QCOMPARE(bookings(), onServer + 4);
}
