// Master data: splitting and storing the server's lists (on the core), the download buttons,
// and the pickers of the first tab that show them.
#include "base/log.h"
#include "booking/punchtab.h"
#include "server/masterdata.h"
#include "server/serverlink.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/corefixture.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/picker.h"

#include <QAbstractItemView>
#include <QCoroTask>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTest>

using Reply = FakeServer::Reply;

namespace {

// One VYAPPAWG row as the tests compare it: name, code, number and kind (the TYP column). Equality
// needs all four fields to match, so a store that swaps name and code fails a comparison.
struct Row {
    QString text;
    QString kurz;
    int lnr;
    int typ;
    bool operator==(const Row &o) const
    {
        return text == o.text && kurz == o.kurz && lnr == o.lnr && typ == o.typ;
    }
};

// Reads the four columns of VYAPPAWG under a condition that is pasted into the statement text, not
// bound. The rows come back in rowid order, so the result keeps insertion order. The default "1=1"
// takes every row; "TYP=1" gives only the cost centres.
QList<Row> rows(Database &db, const QString &where = QStringLiteral("1=1"))
{
    QList<Row> out;
    for (const QSqlRecord &r :
        db.run(QStringLiteral("select TEXT,KURZ,LNR,TYP from VYAPPAWG where %1 order by rowid")
                   .arg(where))
            .rows)
        out << Row{
            r.value(0).toString(), r.value(1).toString(), r.value(2).toInt(), r.value(3).toInt()};
    return out;
}

} // namespace

// Registers QList<Row> with the meta-type system so it can be a data column in storeReply_data and
// be fetched by QTEST.
Q_DECLARE_METATYPE(QList<Row>)

namespace QTest {
// Lets QCOMPARE print a differing Row as (name|code|number|kind). QTest frees the qstrdup copy
// after printing it.
template <>
char *toString(const Row &r)
{
    return qstrdup(
        QStringLiteral("(%1|%2|%3|%4)").arg(r.text, r.kurz).arg(r.lnr).arg(r.typ).toUtf8());
}
} // namespace QTest

// Tests run either on the core (CoreFixture with a fake server and a database) or on the whole
// form (FormFixture). The picker tests also rely on the row order that seed inserts.
class TestMasterData : public QObject {
    Q_OBJECT

private:
    // Puts ten rows of kinds 0 to 3 into VYAPPAWG: two absence reasons, six cost centres, one
    // project and one work type. The cost-centre picker lists them after its header, so index 1 is
    // Lager (11), 2 is 0815X (12), 3 is Äußeres (13), 4 is 1200 (14), 5 is 1200N (15) and 6 is
    // 0042 (16).
    static void seed(Database &db)
    {
        // The cost centres give the search tests their cases: umlauts, leading zeros, and a code
        // (1200) that is contained in another (1200N).
        const QList<Row> seedRows{{"Urlaub", "U", 1, 0}, {"Arzt", "A", 2, 0},
            {"Lager", "4711", 11, 1}, {"Verwaltung", "0815X", 12, 1},
            {QString::fromUtf8("Äußeres"), "AUSS", 13, 1}, {"Montage", "1200", 14, 1},
            {"Montage Nord", "1200N", 15, 1}, {QString::fromUtf8("Büro"), "0042", 16, 1},
            {"Neubau Halle", "P100", 100, 2}, {"Maurer", "M", 7, 3}};
        // The insert has no column list, so it succeeds only while VYAPPAWG has exactly these four
        // columns in this order.
        for (const Row &r : seedRows)
            QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"),
                          {r.text, r.kurz, r.lnr, r.typ})
                        .ok);
    }

private Q_SLOTS:
    // Before each test the German locale becomes the default; cleanup puts the C locale back
    // afterwards.
    void init()
    {
        failOnUnexpectedWarnings();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Each row gives a kind number, the payload the server sends after "OK_", the rows expected
    // for that kind, and how many records the cut skips. A record is three semicolon-ended fields:
    // two texts and a whole number.
    void storeReply_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QList<Row>>("stored");
        QTest::addColumn<int>("skipped");

        QTest::newRow("absence reason")
            << 0 << "Urlaub;U;1;" << QList<Row>{{"Urlaub", "U", 1, 0}} << 0;
        // For kinds 2 and 3 the first field is the code. So "Urlaub;U;1;" stores name "U" and code
        // "Urlaub" under kind 2.
        QTest::newRow("project: code first")
            << 2 << "Urlaub;U;1;" << QList<Row>{{"U", "Urlaub", 1, 2}} << 0;
        QTest::newRow("work types: code first")
            << 3 << "M;Maurer;7;E;Elektro;8;"
            << QList<Row>{{"Maurer", "M", 7, 3}, {"Elektro", "E", 8, 3}} << 0;
        QTest::newRow("escape decoded in the name only")
            << 1 << R"(M\u00fcll;K\u00fc;5;)"
            << QList<Row>{{QString::fromUtf8("Müll"), R"(K\u00fc)", 5, 1}} << 0;
        QTest::newRow("trailing text ignored")
            << 0 << "A;B;1;C" << QList<Row>{{"A", "B", 1, 0}} << 0;
        // Even with nothing to store, the kind's seeded rows must be gone afterwards.
        QTest::newRow("empty payload empties the kind") << 0 << "" << QList<Row>{} << 0;
        // "A;B;;" has an empty number, so that record counts as skipped while "X;Y;2;" is stored.
        // The result is one row and one skip.
        QTest::newRow("empty number skipped")
            << 0 << "A;B;;X;Y;2;" << QList<Row>{{"X", "Y", 2, 0}} << 1;
        QTest::newRow("number not whole skipped")
            << 1 << "A;B;x;C;D;3;" << QList<Row>{{"C", "D", 3, 1}} << 1;
        // "C;D" ends without its number. It is counted as skipped, and the complete record before
        // it is still stored.
        QTest::newRow("record cut short at the end")
            << 0 << "A;B;1;C;D" << QList<Row>{{"A", "B", 1, 0}} << 1;
        QTest::newRow("quotes round-trip") << 0 << "Mitarbeiter's Tag;O'K;4;"
                                           << QList<Row>{{"Mitarbeiter's Tag", "O'K", 4, 0}} << 0;
    }

    // The fake server answers the kind's function with the payload. All four kinds are seeded
    // first, so the test shows that the download replaces only the fetched kind.
    void storeReply()
    {
        QFETCH(int, kind);
        QFETCH(QString, payload);
        CoreFixture c(QStringLiteral("masterdata"));
        // functionOf's name loses its last character. The remainder is what the fake server
        // answers to, and it must reappear in the result and in the request path.
        const QString function = MasterData::functionOf(MasterData::Kind(kind)).chopped(1);
        c.fake.setDefault(function, Reply::envelope(QStringLiteral("OK_") + payload));
        seed(c.db);
        // This snapshot of the other kinds, taken before the download, is what proves they are
        // left untouched.
        const QList<Row> others = rows(c.db, QStringLiteral("TYP<>%1").arg(kind));

        MasterDataDownload download(c.link, c.db);
        const MasterDataDownload::Result result
            = QCoro::waitFor(download.fetchAndStore(MasterData::Kind(kind)));
        QCOMPARE(result.outcome, MasterDataDownload::Outcome::Stored);
        QCOMPARE(result.function, function);
        // Exactly one request is sent, with the function name between the REST prefix and /0001.
        QCOMPARE(c.fake.paths(),
            QStringList{
                QStringLiteral("/datasnap/rest/VYKURest/") + function + QStringLiteral("/0001")});
        QTEST(rows(c.db, QStringLiteral("TYP=%1").arg(kind)), "stored");
        QCOMPARE(rows(c.db, QStringLiteral("TYP<>%1").arg(kind)), others);
        // Skipped records are counted (the settings handler logs one tagged line a reply).
        QTEST(int(result.cut.skipped), "skipped");
    }

    // A trigger aborts the insert of "Boom", the second of three records. The whole table must
    // then read as before the click: the old cost centres are kept, and the first new record "Neu"
    // is not left behind.
    void failureInTheMiddleKeepsTheOldRows()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("getKostST"),
            Reply::envelope(QStringLiteral("OK_Neu;N;1;Boom;B;2;Auch neu;A;3;")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        seed(f.services().db);
        const QList<Row> before = rows(f.services().db);
        // The second insert fails, as a full disk would.
        QVERIFY(f.services()
                    .db
                    .run(QStringLiteral(
                        "create trigger boom before insert on VYAPPAWG when new.TEXT='Boom' "
                        "begin select raise(abort, 'disk full'); end"))
                    .ok);
        // CBAwg downloads the absence reasons and the cost centres; buttonsTouchOnlyTheirKinds
        // sees getAWG and then getKostST requested.
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        VY_SETTLE();
        QCOMPARE(rows(f.services().db), before);
        QVERIFY(
            !control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->isChecked());
        // The failure reaches the user as exactly one message, carrying the trigger's "disk full"
        // text.
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY(f.dialogs.messages.first().contains(QStringLiteral("disk full")));
        // The pickers still show the old cost centres.
        QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->itemText(1),
            QStringLiteral("4711 - Lager"));
    }

    // getAWG answers with raw text instead of an envelope, so that kind fails and the text ends up
    // in the log. getKostST succeeds. Later, CBProjekt stores one project and empties the work
    // types.
    void buttonsTouchOnlyTheirKinds()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("getAWG"), Reply::raw("Fehler im Server"));
        fake.setDefault(
            QStringLiteral("getKostST"), Reply::envelope(QStringLiteral("OK_Halle;H;21;")));
        fake.setDefault(
            QStringLiteral("getProjekt"), Reply::envelope(QStringLiteral("OK_P200;Wartung;200;")));
        fake.setDefault(QStringLiteral("getArbeit"), Reply::envelope(QStringLiteral("OK_")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        seed(f.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        Database &db = f.services().db;
        // Kind 0 belongs in this snapshot because the failed getAWG must leave the absence reasons
        // as they were.
        const QList<Row> kinds023 = rows(db, QStringLiteral("TYP in (0,2,3)"));

        // A failed getAWG, a good getKostST: only the cost centres change; both pickers reload.
        control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG")->setCurrentIndex(1);
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        VY_SETTLE();
        QVERIFY(
            !control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->isChecked());
        QCOMPARE(rows(db, QStringLiteral("TYP in (0,2,3)")), kinds023);
        QCOMPARE(rows(db, QStringLiteral("TYP=1")), (QList<Row>{{"Halle", "H", 21, 1}}));
        // The reload puts the absence picker back on its header, although index 1 was chosen
        // before the click.
        QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG")->currentIndex(), 0);
        QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->count(), 2);
        QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->itemText(1),
            QStringLiteral("H - Halle"));
        QVERIFY(form.log().lines().contains(QStringLiteral("Fehler im Server")));
        // The last two requests come in this order. A failed getAWG does not stop getKostST from
        // being fetched.
        QCOMPARE(fake.paths().mid(fake.paths().size() - 2),
            QStringList(
                {"/datasnap/rest/VYKURest/getAWG/0001", "/datasnap/rest/VYKURest/getKostST/0001"}));

        // The project button: kinds 2 and 3 only.
        const QList<Row> kinds01 = rows(db, QStringLiteral("TYP in (0,1)"));
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
        VY_SETTLE();
        QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")
                     ->isChecked());
        QCOMPARE(rows(db, QStringLiteral("TYP in (0,1)")), kinds01);
        // Kind 2 takes the code first, so "P200;Wartung;200;" is stored as name Wartung with code
        // P200.
        QCOMPARE(rows(db, QStringLiteral("TYP=2")), (QList<Row>{{"Wartung", "P200", 200, 2}}));
        // getArbeit answered a bare "OK_", which leaves kind 3 with no rows at all.
        QCOMPARE(rows(db, QStringLiteral("TYP=3")), QList<Row>{});
    }

    void offlineButtonsSendNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("AWG + cost centres") << "CBAwg";
        QTest::newRow("projects") << "CBProjekt";
    }

    // setOnlineOverride(false) makes the link count as offline. Either button then unchecks
    // itself, logs "kein Internet" as the last line and sends nothing to the fake server.
    void offlineButtonsSendNothing()
    {
        QFETCH(QString, button);
        FakeServer fake;
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        f.services().link.setOnlineOverride(false);
        auto *b = form.findChild<CornerButton *>(button);
        b->click();
        VY_SETTLE();
        QVERIFY(!b->isChecked());
        QCOMPARE(form.log().lines().last(), QStringLiteral("kein Internet"));
        QVERIFY(fake.requests().isEmpty());
    }

    // After a fill, each picker lists its header and then "code - name" in rowid order. number()
    // gives the LNR of an entry, and 0 for the header.
    void pickersAfterAFill()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        seed(f.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        Picker *awg = control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG");
        Picker *kost = control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt");
        QCOMPARE(awg->entryTexts(), QStringList({"Abwesenheitsgrund", "U - Urlaub", "A - Arzt"}));
        QCOMPARE(awg->currentIndex(), 0);
        QCOMPARE(awg->number(0), 0);
        QCOMPARE(awg->number(2), 2);
        QCOMPARE(kost->itemText(0), QStringLiteral("Kostenstellen"));
        // 11 is Lager's LNR, the first cost centre seeded.
        QCOMPARE(kost->number(1), 11);
        // The correction panel gets a copy, numbers included, and its three types.
        auto *kstat = form.findChild<Picker *>(QStringLiteral("CboKStat"));
        // The correction panel's reason picker matches the absence picker entry for entry. Its
        // index 1 carries Urlaub's number 1.
        QCOMPARE(kstat->entryTexts(), awg->entryTexts());
        QCOMPARE(kstat->number(1), 1);
        QCOMPARE(kstat->currentIndex(), 0);
        auto *btyp = form.findChild<Picker *>(QStringLiteral("CboBTyp"));
        // The booking-type picker holds three fixed types with numbers 0, 5 and 1, not rows from
        // the table.
        QCOMPARE(btyp->entryTexts(), QStringList({"Ko/Ge", "Status", "Kostst."}));
        QCOMPARE(
            (QList<int>{btyp->number(0), btyp->number(1), btyp->number(2)}), (QList<int>{0, 5, 1}));
        // A fill does not touch the pending punch.
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Automatik);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 0);
        QVERIFY(!control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->isEnabled());
    }

    // Each keystroke runs the search with the whole text typed so far. A text that matches no
    // cost centre takes back what an earlier keystroke chose: the punch never books a partial
    // match of a code that does not exist.
    void typingACode_data()
    {
        // Each row gives the punch kind, the successive texts in the code field, the expected
        // picker index and the KostSt expected at the end.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("keystrokes");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("kostSt"); // 77: the cost centre left by an earlier choice

        // kindCode gives the number of a PunchKind. The rows hold that number, so QFETCH can read
        // it as an int.
        const int automatik = kindCode(PunchKind::Automatik);
        const int kostenstelle = kindCode(PunchKind::Kostenstelle);
        // Only a to z are folded, so "0815x" finds "0815X - Verwaltung" at index 2 with LNR 12.
        QTest::newRow("lower case finds upper case")
            << automatik << QStringList{"0815x"} << 2 << 12;
        QTest::newRow("exact umlaut matches") << automatik << QStringList{"Äuß"} << 3 << 13;
        // "1200" is contained in both "1200 - Montage" (index 4) and "1200N - Montage Nord" (index
        // 5). The earlier one wins.
        QTest::newRow("a code in two entries selects the first")
            << automatik << QStringList{"1200"} << 4 << 14;
        QTest::newRow("umlauts are not folded, so nothing matches")
            << automatik << QStringList{"äuß"} << 0 << 0;
        // "kost" would be found in the header "Kostenstellen", yet the result is index 0 and
        // KostSt 0, the same as a miss.
        QTest::newRow("the header's letters match no cost centre")
            << automatik << QStringList{"kost"} << 0 << 0;
        QTest::newRow("no match clears the cost centre")
            << automatik << QStringList{"9999"} << 0 << 0;
        // An empty text selects nothing and clears nothing, so KostSt keeps the 77.
        QTest::newRow("empty changes nothing") << automatik << QStringList{""} << 0 << 77;
        // "0", "08" and "081" each select "0815X" at index 2. "0816" then matches nothing, and
        // both picker and KostSt go back to 0.
        QTest::newRow("a code that matches nothing in the end")
            << automatik << QStringList{"0", "08", "081", "0816"} << 0 << 0;
        QTest::newRow("a cost-centre punch without a match cannot be booked")
            << kostenstelle << QStringList{"0", "08", "081", "0816"} << 0 << 0;
        // "1" first selects index 1 (4711 is its first entry containing a 1). "1200n" ends at
        // index 5 with LNR 15.
        QTest::newRow("typed key by key to a match")
            << kostenstelle << QStringList{"1", "12", "120", "1200", "1200n"} << 5 << 15;
        // "42 - Büro" would not contain "0042": the zeros must have been kept.
        QTest::newRow("a code with leading zeros is found as typed")
            << kostenstelle << QStringList{"0042"} << 6 << 16;
        // "1" selects index 1, "12" moves to index 4 (1200), and "1" goes back to index 1. The
        // empty text then changes nothing, so index 1 and LNR 11 remain.
        QTest::newRow("erased to empty keeps the last match")
            << kostenstelle << QStringList{"1", "12", "1", ""} << 1 << 11;
    }

    // Each keystroke sets the whole field text and calls the typing handler directly. The booking
    // area must be bookable for a come-and-go punch, or for a cost-centre punch that holds a cost
    // centre.
    void typingACode()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, keystrokes);
        QFETCH(int, selected);
        QFETCH(int, kostSt);
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        seed(f.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        if (kind == kindCode(PunchKind::Kostenstelle))
            tab->BtnBuKostClick();
        else
            tab->BtnKOGEClick();
        // 77 is no seeded LNR, so finding it at the end means that no keystroke changed the cost
        // centre.
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt = 77; // as left by an earlier choice
        for (const QString &typed : keystrokes) {
            control<QLineEdit>(tab, "EdtKostSt")->setText(typed);
            tab->EdtKostStTyping();
        }
        QCOMPARE(control<Picker>(tab, "CboKostSt")->currentIndex(), selected);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, kostSt);
        QCOMPARE(kindCode(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art),
            kind); // the kind never changes by a cost centre
        // With a match, the preview contains the chosen entry. Without one, it holds no " - ", so
        // no "code - name" text is shown.
        if (selected > 0)
            QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")
                        ->text()
                        .contains(control<Picker>(tab, "CboKostSt")->currentText()));
        else
            QVERIFY(
                !control<BookingArea>(tab, "BtnBuchenOK")->text().contains(QLatin1String(" - ")));
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled(),
            kind == kindCode(PunchKind::Automatik) || kostSt > 0);
    }

    // The search runs on the entries the picker holds now. After the cost centres are replaced and
    // refilled, "1200n" finds the new entry at index 2 with number 32, and an entry added by hand
    // is found too.
    void typingAfterARefillSeesTheNewEntries()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        seed(f.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        control<QLineEdit>(tab, "EdtKostSt")->setText(QStringLiteral("1200n"));
        tab->EdtKostStTyping();
        QCOMPARE(control<Picker>(tab, "CboKostSt")->currentIndex(), 5);
        // Replaces the six seeded cost centres with two. Each entry gives name, code and number,
        // and "1200N" keeps its code but gets the new number 32.
        QVERIFY(MasterData::store(f.services().db, MasterData::CostCentres,
            {{QStringLiteral("Halle Nord"), QStringLiteral("H1"), 31},
                {QStringLiteral("Montage Nord"), QStringLiteral("1200N"), 32}}));
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        control<QLineEdit>(tab, "EdtKostSt")->setText(QStringLiteral("1200n"));
        tab->EdtKostStTyping();
        QCOMPARE(control<Picker>(tab, "CboKostSt")->currentIndex(), 2);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 32);
        // Entries added by hand count too.
        control<Picker>(tab, "CboKostSt")->addEntry(QStringLiteral("Z9 - Zelt"), 40);
        control<QLineEdit>(tab, "EdtKostSt")->setText(QStringLiteral("z9"));
        tab->EdtKostStTyping();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 40);
    }

    // Only ASCII letters are upper-cased on both sides. "STRASSE" therefore misses "Straße", while
    // "straße" becomes "STRAßE" and is found in "ß - STRAßE" at index 2. An empty search finds
    // nothing.
    void findItemIndexFoldsOnlyAtoZ()
    {
        const QStringList entries{"Kostenstellen", "abc - x", QString::fromUtf8("ß - Straße")};
        QCOMPARE(FindItemIndex(entries, QStringLiteral("ABC")), 1);
        QCOMPARE(FindItemIndex(entries, QStringLiteral("STRASSE")), -1);
        QCOMPARE(FindItemIndex(entries, QString::fromUtf8("straße")), 2);
        QCOMPARE(FindItemIndex(entries, QString()), -1);
        QCOMPARE(FoldAsciiUpper(QString::fromUtf8("aäzß1")), QString::fromUtf8("AäZß1"));
    }

    void openListShowsLongEntriesWhole()
    {
        // However narrow the layout makes a picker, its open list shows a long name whole;
        // a refill is measured again.
        QWidget window;
        auto *picker = new Picker(QStringLiteral("CboTest"), &window);
        picker->setFixedWidth(80);
        picker->fill(QStringLiteral("Kostenstellen"), {{QStringLiteral("2100 - Montage"), 1}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString longName
            = QStringLiteral("4711 - Sanierung Tiefgarage Marktplatz, Abschnitt 3");
        // The width the long name needs in the list's own font.
        const int needed = picker->view()->fontMetrics().horizontalAdvance(longName);
        picker->showPopup();
        // Before the refill the list is narrower than the long name. The later check thus shows
        // that the refill was measured again.
        QVERIFY(picker->view()->viewport()->width() < needed);
        picker->hidePopup();
        picker->fill(QStringLiteral("Kostenstellen"),
            {{QStringLiteral("2100 - Montage"), 1}, {longName, 2}});
        picker->showPopup();
        QVERIFY2(picker->view()->viewport()->width() >= needed,
            qPrintable(
                QStringLiteral("%1 of %2").arg(picker->view()->viewport()->width()).arg(needed)));
        picker->hidePopup();
    }

    void choosingInThePickers()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        seed(f.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        form.show();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");

        // A reason after "Kostenstelle buchen" makes a kind-0 punch with that reason.
        tab->BtnBuKostClick();
        control<Picker>(tab, "CboKostSt")->hidePopup();
        control<Picker>(tab, "CboAWG")->setCurrentIndex(2);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Automatik);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat, 2);
        // The first two lines of the preview show the kind and the chosen reason.
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text().section(QLatin1Char('\n'), 0, 1),
            QStringLiteral("Kommen-Gehen\nArzt"));
        // The header clears the reason again.
        control<Picker>(tab, "CboAWG")->setCurrentIndex(0);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat, 0);

        // The cost-centre header on a cost-centre punch makes the area not bookable.
        tab->BtnBuKostClick();
        control<Picker>(tab, "CboKostSt")->hidePopup();
        control<Picker>(tab, "CboKostSt")->setCurrentIndex(1);
        QVERIFY(control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 11);
        control<Picker>(tab, "CboKostSt")->setCurrentIndex(0);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 0);
        QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        // With no cost centre, the preview shows only the kind.
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("Kostenstelle"));

        // A tap on the picker runs its handler with the entry selected at that moment.
        control<Picker>(tab, "CboAWG")->setCurrentIndex(1);
        tab->BtnBuKostClick();
        control<Picker>(tab, "CboKostSt")->hidePopup();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Kostenstelle);
        QTest::mouseClick(control<Picker>(tab, "CboAWG"), Qt::LeftButton);
        VY_SETTLE();
        control<Picker>(tab, "CboAWG")->hidePopup();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Art, PunchKind::Automatik);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat, 1);
        // The same for the cost centres: the entry shown is taken again by a tap.
        control<Picker>(tab, "CboKostSt")->setCurrentIndex(1);
        // KostSt is cleared so that only the tap on the picker can bring back 11.
        tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt = 0;
        QTest::mouseClick(control<Picker>(tab, "CboKostSt"), Qt::LeftButton);
        VY_SETTLE();
        control<Picker>(tab, "CboKostSt")->hidePopup();
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 11);
    }

    // The download reloads both pickers to their headers. The pending punch's reason and cost
    // centre, and the preview built from them, must stay as chosen before.
    void downloadKeepsThePendingPunch()
    {
        FakeServer fake;
        fake.setDefault(
            QStringLiteral("getAWG"), Reply::envelope(QStringLiteral("OK_Urlaub;U;1;Krank;K;2;")));
        fake.setDefault(
            QStringLiteral("getKostST"), Reply::envelope(QStringLiteral("OK_Lager;4711;11;")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        seed(f.services().db);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        control<Picker>(tab, "CboAWG")->setCurrentIndex(2);
        control<Picker>(tab, "CboKostSt")->setCurrentIndex(1);
        const Buchrec before = tabPage<PunchTab>(form, "TIVY")->pendingPunch();
        const QString preview = control<BookingArea>(tab, "BtnBuchenOK")->text();
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        VY_SETTLE();
        QCOMPARE(control<Picker>(tab, "CboAWG")->currentIndex(), 0);
        QCOMPARE(control<Picker>(tab, "CboKostSt")->currentIndex(), 0);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().Stat, before.Stat);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, before.KostSt);
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), preview);
    }

    // Dropping VYAPPAWG makes both fills fail, each with the same request to update. The
    // cost-centre picker is left with its header only.
    void unreadableMasterDataAsksForAnUpdate()
    {
        FormFixture f;
        TabbedForm &form = f.startFor(closedPortAddress());
        QVERIFY(f.services().db.run(QStringLiteral("drop table VYAPPAWG")).ok);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        QCOMPARE(f.dialogs.messages,
            QStringList(2, QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
        QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->entryTexts(),
            QStringList{QStringLiteral("Kostenstellen")});
        // The change handlers stay detached: choosing does nothing until a fill succeeds.
        control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")
            ->addEntry(QStringLiteral("x"), 5);
        // An entry added by hand and chosen sets no cost centre, because no fill has succeeded
        // yet.
        control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->setCurrentIndex(1);
        QCOMPARE(tabPage<PunchTab>(form, "TIVY")->pendingPunch().KostSt, 0);
    }
};

// Runs every private slot as a test with its own application object. The moc include is needed
// because this .cpp defines the Q_OBJECT class.
QTEST_MAIN(TestMasterData)
#include "tst_masterdata.moc"
