// The composer without a window: each intent of a booking area to its punch, the SavePunch
// request that punch becomes, and the preview the area shows; the checks of a correction; and
// a kind that names no kind, carried through the offline table and back to the server.
#include "booking/buchrec.h"
#include "booking/offlinequeue.h"
#include "booking/punchcomposer.h"
#include "booking/punchnotices.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "store/masterdatastore.h"
#include "store/punchqueue.h"
#include "support/corefixture.h"
#include "support/warnings.h"

#include <QCoroTask>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

using Reply = FakeServer::Reply;

// Registering both types lets the QTest columns below hold them, which QFETCH and QTEST need for
// these columns.
Q_DECLARE_METATYPE(Buchrec)
Q_DECLARE_METATYPE(Intent)

namespace {

// A notice sink that finishes at once and reports nothing, so the sender and the offline queue can
// run without a window.
struct Silent final : PunchNotices {
    QCoro::Task<> notice(PunchNotice, bool) override { co_return; }
};

// The services a punch needs, and no window; the master data the previews name.
struct Core : CoreFixture {
    // Members are built in the order they are declared: the sender takes the queue and the
    // notices, and the offline queue takes the sender, so these lines must keep this order.
    PunchQueue queue{db};
    Silent notices;
    PunchSender sender{link, queue, notices, log};
    OfflineQueue offline{queue, sender, notices, log};
    Translator translator{db, log};

    Core() : CoreFixture(QStringLiteral("composer"))
    {
        // Each row is a text, its short form, its number and its list: 0 for reasons, 1 for cost
        // centres, 2 for projects and 3 for work types, as entry() and the previews look them up.
        // For example, entry(1, 12) gives "4711 - Lager".
        const QVariantList rows[] = {{QStringLiteral("Arzt"), QStringLiteral("A"), 3, 0},
            {QStringLiteral("Lager"), QStringLiteral("4711"), 12, 1},
            {QStringLiteral("Neubau"), QStringLiteral("P100"), 100, 2},
            {QStringLiteral("Maurerarbeiten"), QStringLiteral("MA"), 2, 3}};
        for (const QVariantList &row : rows) {
            // The test stops at once if an insert fails, because every preview that names an entry
            // depends on these rows.
            if (!db.run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"), row).ok)
                qFatal("no master data");
        }
    }

    // An entry as the pickers and lists show it: "KURZ - TEXT"; a work type of 0 is "------".
    QString entry(int typ, int lnr)
    {
        // Work type 0 is the "------" choice and has no row, so it must be answered before the
        // lookup. Otherwise Project{100, 0} would show an empty second line instead of "------".
        if (typ == 3 && lnr == 0)
            return QStringLiteral("------");
        const auto e = MasterDataStore::find(db, typ, lnr);
        // A number without a row gives an empty string rather than a line of its own.
        return e ? e->kurz + QStringLiteral(" - ") + e->text : QString();
    }
};

// These are the time and position a booking-area tap supplies. They reach the request as
// 202412090815 and 8.68245_50.11092.
const DayTime TapTime = DayTime::fromDate(QDate(2024, 12, 9), QTime(8, 15));
// Latitude comes first and longitude second: the request's Lon field carries 8.68245 and its Lat
// field carries 50.11092.
const Location Here{50.11092, 8.68245};

// Zeit stays at its default. The composed punches of the area rows expect that, because the tap
// sets the time only afterwards, at sending.
Buchrec punch(PunchKind kind, int stat = 0, int kostSt = 0, double lon = 0, double lat = 0)
{
    Buchrec b;
    b.Art = kind;
    b.Stat = stat;
    b.KostSt = kostSt;
    b.Lon = lon;
    b.Lat = lat;
    return b;
}

// Corrections in these rows are booked for 6 December, three days before TapTime.
DayTime on6th(int hour, int minute)
{
    return DayTime::fromDate(QDate(2024, 12, 6), QTime(hour, minute));
}

} // namespace

class TestPunchComposer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so any warning the row does not expect fails it.
    void init() { failOnUnexpectedWarnings(); }

    // Each row holds the pending punch of the area before the intent, the intent, the punch
    // composePunch must make from them, the tail of the SavePunch path and the text the area
    // shows.
    void compose_data()
    {
        QTest::addColumn<Buchrec>("pending");
        QTest::addColumn<Intent>("intent");
        QTest::addColumn<Buchrec>("composed");
        // Sent at a tap of 9 December 2024 08:15 at (8.68245, 50.11092); a correction keeps
        // its own time and no position.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("preview");

        using namespace PunchIntent;
        // K and A only shorten the rows. Automatik is sent as kind 0 and Kostenstelle as kind 1.
        const auto K = PunchKind::Kostenstelle;
        const auto A = PunchKind::Automatik;
        QTest::newRow("Kommen - Gehen: the example request")
            << Buchrec{} << Intent{ComingGoing{}} << punch(A)
            << "0001_0_202412090815_0_0_0_8.68245_50.11092_"
            << "Kommen-Gehen\n Lon: 8,68245 Lat: 50,11092";
        // The pending position 1.5/2.5 survives composing, yet the request still carries Here,
        // because compose() overwrites Lon and Lat with the tap's position before sending.
        QTest::newRow("Kommen - Gehen clears reason and cost centre, the position stays")
            << punch(K, 3, 12, 1.5, 2.5) << Intent{ComingGoing{}} << punch(A, 0, 0, 1.5, 2.5)
            << "0001_0_202412090815_0_0_0_8.68245_50.11092_"
            << "Kommen-Gehen\n Lon: 8,68245 Lat: 50,11092";
        QTest::newRow("an absence reason makes kind 0 without a cost centre")
            << punch(K, 0, 12) << Intent{Absence{3}} << punch(A, 3)
            << "0001_0_202412090815_0_3_0_8.68245_50.11092_"
            << "Kommen-Gehen\nArzt\n Lon: 8,68245 Lat: 50,11092";
        QTest::newRow("the reasons' header clears the reason")
            << punch(A, 3) << Intent{Absence{0}} << punch(A)
            << "0001_0_202412090815_0_0_0_8.68245_50.11092_"
            << "Kommen-Gehen\n Lon: 8,68245 Lat: 50,11092";
        // The preview has no position line. compose() appends one only when punchPreview reports
        // the punch bookable, and a cost-centre punch without its cost centre is not.
        QTest::newRow("Kostenstelle buchen waits for its cost centre")
            << punch(A, 3, 12) << Intent{CostCentreBooking{}} << punch(K)
            << "0001_0_202412090815_1_0_0_8.68245_50.11092_"
            << "Kostenstelle";
        QTest::newRow("a cost centre is the booking of a cost-centre punch")
            << punch(K) << Intent{CostCentre{12}} << punch(K, 0, 12)
            << "0001_0_202412090815_1_0_12_8.68245_50.11092_"
            << "Kostenstelle\n4711 - Lager\n Lon: 8,68245 Lat: 50,11092";
        QTest::newRow("a cost centre rides along on a reason: four lines")
            << punch(A, 3) << Intent{CostCentre{12}} << punch(A, 3, 12)
            << "0001_0_202412090815_0_3_12_8.68245_50.11092_"
            << "Kommen-Gehen\nArzt\n4711 - Lager\n Lon: 8,68245 Lat: 50,11092";
        // Neither 99 nor 98 has master data. Both numbers are still sent; they only add no line to
        // the preview.
        QTest::newRow("a number without master data adds no line")
            << punch(A, 99) << Intent{CostCentre{98}} << punch(A, 99, 98)
            << "0001_0_202412090815_0_99_98_8.68245_50.11092_"
            << "Kommen-Gehen\n Lon: 8,68245 Lat: 50,11092";
        // PunchKind(3) is a code no intent produces. Adding a cost centre leaves it as it is, and
        // it is sent as 3.
        QTest::newRow("a kind no intent makes keeps its code with a cost centre")
            << punch(PunchKind(3)) << Intent{CostCentre{12}} << punch(PunchKind(3), 0, 12)
            << "0001_0_202412090815_3_0_12_8.68245_50.11092_"
            << "Kommen-Gehen\n4711 - Lager\n Lon: 8,68245 Lat: 50,11092";
        // A project punch is sent as kind 9. The project number goes into Stat, the work type into
        // KostSt, and the intent's location {50.5, 8.5} becomes Lon 8.5 and Lat 50.5.
        QTest::newRow("a project with a work type: project as status, work type as cost centre")
            << Buchrec{} << Intent{Project{100, 2, {50.5, 8.5}}}
            << punch(PunchKind::Projekt, 100, 2, 8.5, 50.5)
            << "0001_0_202412090815_9_100_2_8.68245_50.11092_"
            << "P100 - Neubau\nMA - Maurerarbeiten\n Lon: 8,68245 Lat: 50,11092";
        QTest::newRow("a project with ------ is sent with work type 0")
            << punch(PunchKind::Projekt, 7, 7) << Intent{Project{100, 0, {}}}
            << punch(PunchKind::Projekt, 100, 0) << "0001_0_202412090815_9_100_0_8.68245_50.11092_"
            << "P100 - Neubau\n------\n Lon: 8,68245 Lat: 50,11092";

        // A composed correction keeps its chosen time and the position -1/-1. compose() sends it
        // unchanged, so -1_-1 appears in the request.
        const auto corrected = [](PunchKind kind, int stat, int kostSt) {
            Buchrec b = punch(kind, stat, kostSt, -1, -1);
            b.Zeit = on6th(7, 30);
            return b;
        };
        // The Ko/Ge correction looks its entry up in list 0, so reason 3 reads "A - Arzt". The
        // pending cost centre 12 is dropped (KostSt 0).
        QTest::newRow("correction Ko/Ge with a reason")
            << punch(K, 0, 12, 8, 50) << Intent{Correction{A, on6th(7, 30), 3}}
            << corrected(A, 3, 0) << "0001_0_202412060730_0_3_0_-1_-1_"
            << "Freitag 06.12.2024 07:30\nAutomatik\n\nA - Arzt\n\nBuchung ausführen?";
        QTest::newRow("correction Status")
            << Buchrec{} << Intent{Correction{PunchKind::Abwesenheit, on6th(7, 30), 3}}
            << corrected(PunchKind::Abwesenheit, 3, 0) << "0001_0_202412060730_5_3_0_-1_-1_"
            << "Freitag 06.12.2024 07:30\nAbwesenheit\n\nA - Arzt\n\nBuchung ausführen?";
        // Kostenstelle looks its entry up in list 1. The kind line carries a trailing space in
        // this question.
        QTest::newRow("correction Kostst. with a cost centre")
            << punch(A, 3) << Intent{Correction{K, on6th(7, 30), 12}} << corrected(K, 0, 12)
            << "0001_0_202412060730_1_0_12_-1_-1_"
            << "Freitag 06.12.2024 07:30\nKostenstelle \n\n4711 - Lager\n\nBuchung ausführen?";
        // Chosen 0 gives an empty entry, so the question keeps an empty line where the entry would
        // stand.
        QTest::newRow("correction Kostst. with the header: no line for it")
            << Buchrec{} << Intent{Correction{K, on6th(7, 30), 0}} << corrected(K, 0, 0)
            << "0001_0_202412060730_1_0_0_-1_-1_"
            << "Freitag 06.12.2024 07:30\nKostenstelle \n\n\nBuchung ausführen?";
    }

    void compose()
    {
        QFETCH(Buchrec, pending);
        QFETCH(Intent, intent);
        QFETCH(Buchrec, composed);
        // The previews write the position with the device's separator: a German device here.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The guard puts back the C locale even when a QCOMPARE below returns early, so later test
        // functions see an unchanged default.
        const auto back = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        // A fresh Core for each row, so the SavePunch paths checked below are only this row's.
        Core core;
        // SavePunch is answered "OK_", which the sender takes as Sent.
        core.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));

        const Buchrec b = composePunch(pending, intent);
        // Area rows expect no time after composing. Only a correction's valid time is compared,
        // through its SQL text.
        QCOMPARE(b.Zeit.isValid(), composed.Zeit.isValid());
        if (composed.Zeit.isValid())
            QCOMPARE(b.Zeit.sqlText(), composed.Zeit.sqlText());
        QCOMPARE(b.Art, composed.Art);
        QCOMPARE(b.Stat, composed.Stat);
        QCOMPARE(b.KostSt, composed.KostSt);
        QCOMPARE(b.Lon, composed.Lon);
        QCOMPARE(b.Lat, composed.Lat);

        // What the area shows, and what a tap then sends: a punch of a booking area takes the
        // time and position of its tap.
        const auto *correction = std::get_if<PunchIntent::Correction>(&intent);
        QString preview;
        Buchrec sent = b;
        // A correction is sent exactly as composed. The other intents get their time and position
        // from the tap in the branch below.
        if (correction) {
            // Cost-centre corrections name an entry of list 1 and all other kinds one of list 0,
            // matching the expected "4711 - Lager" and "A - Arzt".
            const int typ = b.Art == PunchKind::Kostenstelle ? 1 : 0;
            preview = correctionQuestion(b.Zeit, b.Art,
                correction->chosen > 0 ? core.entry(typ, correction->chosen) : QString(),
                QLocale());
        } else {
            // A project preview names the project (list 2) and the work type (list 3) from Stat
            // and KostSt, followed by the position.
            if (std::holds_alternative<PunchIntent::Project>(intent)) {
                preview
                    = projectPreview(core.entry(2, b.project()), core.entry(3, b.workType()), Here);
            } else {
                const PunchPreview p = punchPreview(b, core.db, core.translator);
                // The position line is added only when punchPreview reports the punch bookable.
                preview = p.bookable ? p.text + QLatin1Char('\n') + positionLine(Here) : p.text;
            }
            // This stands in for the tap: its time and position replace whatever the composed
            // punch carried.
            sent.Zeit = TapTime;
            sent.Lon = Here.longitude;
            sent.Lat = Here.latitude;
        }
        QTEST(preview, "preview");
        // Exactly one request must have gone out, carrying the row's fields in the order
        // 0001_0_time_kind_status_costcentre_lon_lat_.
        QCOMPARE(QCoro::waitFor(core.sender.SendPunch(sent, false)), PunchSender::Sent);
        QFETCH(QString, request);
        QCOMPARE(core.fake.paths(QStringLiteral("SavePunch")),
            QStringList{QStringLiteral("/datasnap/rest/VYKURest/SavePunch/") + request});
    }

    // The weekday and the time separator are the device's.
    void questionText_data()
    {
        // The device locale chooses the weekday word and the separator between hours and minutes.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("first");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                                << "Sonntag 05.01.2025 23:07";
        QTest::newRow("Finnish: a dot between hours and minutes")
            << QLocale(QLocale::Finnish, QLocale::Finland) << "sunnuntaina 05.01.2025 23.07";
    }

    void questionText()
    {
        QFETCH(QLocale, locale);
        const QString text = correctionQuestion(DayTime::fromDate(QDate(2025, 1, 5), QTime(23, 7)),
            PunchKind::Kostenstelle, QString(), locale);
        QFETCH(QString, first);
        // With a cost-centre kind and no entry, everything after the first line is fixed.
        QCOMPARE(text, first + QStringLiteral("\nKostenstelle \n\n\nBuchung ausführen?"));
    }

    void correctionChecks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("chosen"); // the index of the entry, 0 the header
        QTest::addColumn<int>("day"); // of December 2024; now is the 9th, 12:00
        QTest::addColumn<QString>("problem");

        // The kinds are stored as their integer codes so the column holds an int. correctionChecks
        // turns them back with PunchKind(type).
        const int koGe = kindCode(PunchKind::Automatik);
        const int status = kindCode(PunchKind::Abwesenheit);
        const int kostSt = kindCode(PunchKind::Kostenstelle);
        const QString noTime = QStringLiteral("Bitte Uhrzeit angeben");
        const QString noEntry = QStringLiteral("Bitte Status oder Kostenstelle angeben");
        const QString later
            = QStringLiteral("Buchungzeit grösser aktuelle Uhrzeit, bitte korrigieren");
        // For Status, midnight is allowed when a reason is chosen.
        QTest::newRow("Status at midnight with a reason")
            << status << QTime(0, 0) << 1 << 6 << QString();
        // A Status correction dated the 20th, after now, is still accepted.
        QTest::newRow("Status on a day ahead") << status << QTime(7, 30) << 1 << 20 << QString();
        QTest::newRow("Status without a reason") << status << QTime(7, 30) << 0 << 6 << noEntry;
        // For Ko/Ge, midnight counts as no time, even with a reason chosen.
        QTest::newRow("Ko/Ge at midnight, even with a reason")
            << koGe << QTime(0, 0) << 1 << 6 << noTime;
        QTest::newRow("Ko/Ge later today") << koGe << QTime(12, 1) << 0 << 9 << later;
        // A time equal to now is refused: a Ko/Ge correction today must be strictly earlier than
        // 12:00.
        QTest::newRow("Ko/Ge now is not earlier") << koGe << QTime(12, 0) << 0 << 9 << later;
        QTest::newRow("Ko/Ge earlier today, no entry needed")
            << koGe << QTime(11, 59) << 0 << 9 << QString();
        // Unlike Status, Kostenstelle with the header chosen raises no problem.
        QTest::newRow("Kostst. with the header") << kostSt << QTime(7, 30) << 0 << 6 << QString();
        QTest::newRow("Kostst. at midnight") << kostSt << QTime(0, 0) << 1 << 6 << noTime;
    }

    void correctionChecks()
    {
        QFETCH(int, type);
        QFETCH(QTime, time);
        QFETCH(int, chosen);
        QFETCH(int, day);
        // The chosen time goes in twice, alone and inside the full moment, because
        // correctionProblem takes both.
        const DayTime at = DayTime::fromDate(QDate(2024, 12, day), time);
        const DayTime now = DayTime::fromDate(QDate(2024, 12, 9), QTime(12, 0));
        // An empty string in the problem column means the correction passes.
        QTEST(correctionProblem(PunchKind(type), time, chosen, at, now), "problem");
    }

    // A row an older version (or another client) stored with a kind this one does not know is
    // sent with its code; a punch of such a kind is stored and read back with it.
    void unknownKindRoundTrips()
    {
        Core core;
        // The row is written straight into the table with ART 3, bypassing the composer, as a row
        // from elsewhere would be.
        QVERIFY(core.db.run(QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) "
                                           "values (?,?,?,?,?,?)"),
            {QStringLiteral("2024-12-09 07:58:00"), 3, 4, 7, 0, 0}));
        core.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        // Exactly one punch goes out, and its request carries kind 3 unchanged.
        QCOMPARE(QCoro::waitFor(core.offline.SendOfflinePunches()).sent, 1);
        QCOMPARE(core.fake.paths(QStringLiteral("SavePunch")),
            QStringList{QStringLiteral(
                "/datasnap/rest/VYKURest/SavePunch/0001_0_202412090758_3_4_7_0_0_")});

        // Not taken: stored with its code, shown with it, and sent with it the next time.
        core.fake.clearRequests();
        // Answering "ERR" makes SendPunch(b, true) store the punch instead of counting it as sent.
        core.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("ERR")));
        Buchrec b = punch(PunchKind(-7), 4, 7, 8.5, 50.5);
        b.Zeit = TapTime;
        QCOMPARE(QCoro::waitFor(core.sender.SendPunch(b, true)), PunchSender::Stored);
        QString error;
        // byTime gives nothing and fills error when the table cannot be read, so the message
        // explains a failed check.
        const auto waiting = core.queue.byTime(&error);
        QVERIFY2(waiting && waiting->size() == 1, qPrintable(error));
        // The stored row is read back into a punch to prove that the code -7 survives the table.
        const Buchrec back = punchOf(waiting->first().row);
        QCOMPARE(kindCode(back.Art), -7);
        // For a code outside the known kinds, PunchKindText gives the number itself.
        QCOMPARE(PunchKindText(back.Art), QStringLiteral("-7"));
        core.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        QCOMPARE(QCoro::waitFor(core.offline.SendOfflinePunches()).sent, 1);
        // last() skips the refused attempt made after clearRequests, and checks the resend from
        // the queue.
        QCOMPARE(core.fake.paths(QStringLiteral("SavePunch")).last(),
            QStringLiteral(
                "/datasnap/rest/VYKURest/SavePunch/0001_0_202412090815_-7_4_7_8.5_50.5_"));
    }
};

// QTEST_MAIN builds an application object before the test functions run.
QTEST_MAIN(TestPunchComposer)
#include "tst_punchcomposer.moc"
