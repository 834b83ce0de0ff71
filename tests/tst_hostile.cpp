// The window against a hostile server: every server function the client calls, answered in
// every broken or malicious way we know of, driven through the real buttons. Whatever comes
// back, nothing crashes, each call ends within the time-out, one attempt is one request, a
// punch ends sent, stored or rejected, and no failure text or cut list replaces the name, the
// master data, the journal or the translations.
#include "base/log.h"
#include "booking/punchtab.h"
#include "server/serverlink.h"
#include "settings/appparams.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/formfixture.h"
#include "support/logcapture.h"
#include "support/rawserver.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>
#include <functional>

using Script = RawServer::Script;

namespace {

// The time-out of the settings, seconds (the smallest the settings allow).
constexpr int T = 2;
// What a call may take beyond T: the window's own work around it.
constexpr int MarginMs = 1000;
// The longest line the debug log may get from one reply.
constexpr qsizetype MaxLogLine = 2000;

// What the handlers under test ask the server, and how one tap reaches them.
struct Flow {
    QByteArray function; // the function that gets the hostile reply
    int calls; // how often one tap asks it
};

const QList<Flow> &flows()
{
    static const QList<Flow> list{
        {"getTime", 2}, // "Uhrzeit - Buchungen senden" asks twice
        {"getName", 1},
        {"SavePunch", 1},
        {"getAWG", 1},
        {"getKostST", 1},
        {"getProjekt", 1},
        {"getArbeit", 1},
        {"getZeitBuch", 1},
        {"getLangFile", 1},
    };
    return list;
}

QByteArray envelope(const QByteArray &payload)
{
    return R"({"result":[")" + payload + R"("]})";
}

// A well-formed payload of the function with `text` where the function carries a free text
// (the name, a master-data name or code, a journal status, a translation). The hostile texts
// hold no ";", so every list keeps its shape: two records, two bookings, two translations.
QByteArray payloadWith(const QByteArray &function, const QByteArray &text)
{
    if (function == "getTime")
        return "OK_202412091230" + text;
    if (function == "getAWG" || function == "getKostST" || function == "getProjekt"
        || function == "getArbeit")
        return "OK_" + text + ";X;7;Zweiter;Y;8;";
    if (function == "getZeitBuch")
        return "OK_202412090800,Kommt," + text + ",Lager;202412091200,Geht,,;";
    if (function == "getLangFile")
        return R"(OK_DROP TABLE IF EXISTS VYAPPLANG;\r\nCREATE TABLE VYAPPLANG (GER TEXT, ENG TEXT,)"
               R"( FRA TEXT, SPA TEXT, ITA TEXT, POL TEXT);\r\nINSERT INTO VYAPPLANG (GER, ENG))"
               R"( VALUES ('Ende', ')"
            + text + R"(');\r\nINSERT INTO VYAPPLANG (GER, ENG) VALUES ('Buchen', 'Book');)";
    return "OK_" + text; // getName, SavePunch
}

// The sane reply of every function the row does not attack.
QByteArray saneBody(const QByteArray &function)
{
    return envelope(payloadWith(function, "Normal"));
}

Script httpHead(const QByteArray &status, const QByteArray &headers, const QByteArray &body)
{
    return Script::bytes(status + "\r\n" + headers + "\r\n" + body);
}

// One kind of hostile reply. `fails`: the reply is no server answer (the call fails, nothing
// may change); otherwise it is the server's whole answer, however strange its content.
struct Kind {
    const char *name;
    bool fails;
    bool everyFunction; // false: too slow to try on each function
    std::function<Script(const QByteArray &function, const QString &elsewhere)> script;
};

const QList<Kind> &kinds()
{
    static const QList<Kind> list{
        {"no answer at all", true, true,
            [](const QByteArray &, const QString &) { return Script::closeAtOnce(); }},
        {"empty", true, true,
            [](const QByteArray &, const QString &) {
                return Script::bytes("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            }},
        {"garbage status", true, true,
            [](const QByteArray &f, const QString &) {
                return Script::bytes("OK_ garbage \x01\xff\r\n\r\n" + saneBody(f));
            }},
        {"closed after headers", true, true,
            [](const QByteArray &, const QString &) {
                return Script::bytes("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 500\r\n\r\n");
            }},
        {"body cut short", true, true,
            [](const QByteArray &f, const QString &) {
                // The cut comes after the first record, booking or statement.
                const QByteArray body = saneBody(f);
                const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                        "Content-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n";
                return Script::bytes(head + body.left(body.size() - 12));
            }},
        {"redirect to another host", true, true,
            [](const QByteArray &f, const QString &elsewhere) {
                return httpHead("HTTP/1.1 302 Found",
                    "Location: http://" + elsewhere.toLatin1() + "/datasnap/rest/VYKURest/" + f
                        + "/0001\r\nContent-Length: 0\r\n",
                    {});
            }},
        {"10 MB refusal", true, true,
            [](const QByteArray &, const QString &) {
                return Script::http(QByteArray(10 << 20, 'E'), "text/html");
            }},
        {"never-ending trickle", true, false,
            [](const QByteArray &f, const QString &) {
                Script s = Script::http(saneBody(f) + QByteArray(4000, ' '));
                s.trickleMs = 20;
                return s;
            }},
        // Pages that mention "OK_" without being the result envelope: a failure each.
        {"500 page mentioning OK_", true, true,
            [](const QByteArray &, const QString &) {
                const QByteArray body
                    = "<html><body><h1>500</h1>Expected OK_ from backend</body></html>";
                return httpHead("HTTP/1.1 500 Internal Server Error",
                    "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\n",
                    body);
            }},
        {"404 echoing a path with BOOK_", true, true,
            [](const QByteArray &f, const QString &) {
                const QByteArray body
                    = "Not found: /datasnap/rest/VYKURest/" + f + "/BOOK_0_202412091230_1_0_._0_0_";
                return httpHead("HTTP/1.1 404 Not Found",
                    "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\n",
                    body);
            }},
        {"portal page with OK_", true, true,
            [](const QByteArray &f, const QString &) {
                return Script::http("<!DOCTYPE html><html><form>Login<input value=\"OK_\">"
                        + saneBody(f) + "</form></html>",
                    "text/html");
            }},
        {"JSON that is not the envelope", true, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(R"({"error":")" + payloadWith(f, "Normal") + R"("})");
            }},
        {"envelope not beginning with OK_", true, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(R"({"result":["Fehler )" + payloadWith(f, "Normal") + R"("]})");
            }},
        {"envelope with white space and a byte-order mark", false, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(
                    "\xef\xbb\xbf { \"result\" :\r\n [ \"" + payloadWith(f, "Normal") + "\"]}");
            }},
        {"10 MB", false, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(envelope(payloadWith(f, QByteArray(10 << 20, 'x'))));
            }},
        {"invalid UTF-8", false, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(envelope(payloadWith(f, "M\xc3\x28ller \xff\xfe\xed\xa0\x80")));
            }},
        {"NUL bytes", false, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(envelope(payloadWith(f, QByteArray("A\0B\0", 4))));
            }},
        {"quotes and SQL in fields", false, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(envelope(payloadWith(
                    f, R"(O'Brien \"x\" ') DROP TABLE VYAPPBUCH -- <b>bold</b> %s %n)")));
            }},
        {"broken escapes", false, true,
            [](const QByteArray &f, const QString &) {
                return Script::http(
                    envelope(payloadWith(f, R"(\u00 \u12G4 \uD800 x\uDC00 \u \x \)")));
            }},
    };
    return list;
}

QStringList rows(Database &db, const QString &sql)
{
    QStringList out;
    const SqlResult r = db.run(sql);
    if (!r.ok)
        return {QStringLiteral("failed: ") + r.error};
    for (const QSqlRecord &rec : r.rows) {
        QStringList cells;
        for (int i = 0; i < rec.count(); ++i)
            cells << rec.value(i).toString().left(40);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

int kindOf(const QByteArray &function)
{
    return function == "getAWG"    ? 0
        : function == "getKostST"  ? 1
        : function == "getProjekt" ? 2
        : function == "getArbeit"  ? 3
                                   : -1;
}

bool hasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return c.category() == QChar::Other_Control || c == QChar::LineSeparator; });
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("kind"); // index into kinds()
        for (int k = 0; k < kinds().size(); ++k) {
            for (const Flow &flow : flows()) {
                // A trickle costs T per call: three functions show it.
                if (!kinds().at(k).everyFunction && flow.function != "getName"
                    && flow.function != "SavePunch" && flow.function != "getAWG")
                    continue;
                QTest::addRow("%s to %s", kinds().at(k).name, flow.function.constData())
                    << flow.function << flow.calls << k;
            }
        }
    }

    void reply()
    {
        QFETCH(QByteArray, function);
        QFETCH(int, calls);
        QFETCH(int, kind);
        const Kind &hostile = kinds().at(kind);

        RawServer elsewhere; // another origin with sane answers: a redirect must not reach it
        RawServer server;
        for (const Flow &flow : flows()) {
            server.setScript(flow.function, Script::http(saneBody(flow.function)));
            elsewhere.setScript(flow.function, Script::http(saneBody(flow.function)));
        }
        server.setScript(function, hostile.script(function, elsewhere.address()));

        const QString name = QStringLiteral("Müller, Hans");
        FormFixture f;
        f.writeIni(
            QStringLiteral("[vyapp]\nkennung=0001\nname=%1\nconn=%2\ntimeout=%3\nlocation=0\n")
                .arg(name, server.address())
                .arg(T)
                .toUtf8());
        TabbedForm &form = f.start();
        Database &db = f.services().db;
        for (int typ = 0; typ < 4; ++typ) {
            QVERIFY(
                db.run(QStringLiteral("insert into VYAPPAWG values (?,?,?,?)"),
                      {QStringLiteral("Alt %1").arg(typ), QStringLiteral("A%1").arg(typ), 1, typ})
                    .ok);
        }
        QVERIFY(db.run(QStringLiteral("insert into VYAPPBUCH2 values (?,?,?,?,?)"),
                      {QStringLiteral("202412060700"), QStringLiteral("Kommt"), QStringLiteral("."),
                          QStringLiteral("Alt"), 1})
                    .ok);
        QVERIFY(db.run(QStringLiteral("create table VYAPPLANG (GER TEXT, ENG TEXT)")).ok);
        QVERIFY(db.run(QStringLiteral("insert into VYAPPLANG values (?,?)"),
                      {QStringLiteral("Ende"), QStringLiteral("End")})
                    .ok);
        const QString awgSql = QStringLiteral("select TEXT, KURZ, LNR from VYAPPAWG where TYP=%1 "
                                              "order by LNR")
                                   .arg(kindOf(function));
        const QString journalSql = QStringLiteral("select * from VYAPPBUCH2 order by LNR");
        const QString langSql = QStringLiteral("select * from VYAPPLANG");
        const QStringList awgBefore = rows(db, awgSql);
        const QStringList journalBefore = rows(db, journalSql);
        const QStringList langBefore = rows(db, langSql);
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();

        LogCapture debugLog;
        QElapsedTimer took;
        took.start();
        if (function == "getTime")
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "cbSendBuch")->click();
        else if (function == "getName")
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")
                ->click();
        else if (function == "SavePunch")
            QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        else if (function == "getAWG" || function == "getKostST")
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")->click();
        else if (function == "getProjekt" || function == "getArbeit")
            control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")->click();
        else if (function == "getZeitBuch")
            control<QToolButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnGetBuch")->click();
        else if (function == "getLangFile")
            control<QPushButton>(tabPage<SettingsTab>(form, "TISettings"), "BtnSprache")->click();
        VY_SETTLE();
        const qint64 ms = took.elapsed();
        const QStringList log = form.log().lines();
        const QString logText = log.join(QLatin1Char('\n'));

        // Every call ends within T; one attempt is one request; a redirect elsewhere is not
        // followed; SQL in a reply changes no table.
        QVERIFY2(ms <= calls * T * 1000 + MarginMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QCOMPARE(server.requestCount(function), calls);
        QCOMPARE(elsewhere.requestCount(), 0);
        QVERIFY(!f.services().link.isBusy());
        // The log says what happened in lines a person can read: a huge reply is cut.
        for (const QString &line : debugLog.lines())
            QVERIFY2(line.size() <= MaxLogLine, qPrintable(line.left(100)));
        for (const char *table : {"VYAPPBUCH", "VYAPPAWG", "VYAPPBUCH2"}) {
            const QStringList count = rows(db, QStringLiteral("select count(*) from ") + table);
            QVERIFY2(!count.first().startsWith(QStringLiteral("failed")), table);
        }
        QCOMPARE(
            rows(db, QStringLiteral("select count(*) from VYAPPAWG where TEXT like 'Timeout%'")),
            QStringList{"0"});
        QVERIFY(control<ElidedLabel>(form, "LblName")->fullText()
            != QLatin1String(ServerLink::TimeoutText));

        if (function == "getTime") {
            QCOMPARE(log.last(),
                hostile.fails ? QStringLiteral("PhoneTime: 09.12.2024 08:15")
                              : QStringLiteral("ServerTime: 09.12.2024 12:30"));
        } else if (function == "getName") {
            // A failure keeps the name; the server's name is one line of at most 100
            // characters, and the file holds the label's name under the same identifier.
            const AppParams saved = AppParamsFile::read(f.iniPath(), {}).params;
            QCOMPARE(saved.kennung, QStringLiteral("0001"));
            if (hostile.fails)
                QCOMPARE(control<ElidedLabel>(form, "LblName")->fullText(), name);
            QVERIFY(control<ElidedLabel>(form, "LblName")->fullText().size() <= 100);
            QVERIFY(!hasControl(control<ElidedLabel>(form, "LblName")->fullText()));
            QCOMPARE(saved.name, control<ElidedLabel>(form, "LblName")->fullText().trimmed());
            QCOMPARE(control<ElidedLabel>(form, "LblName")->textFormat(), Qt::PlainText);
        } else if (function == "SavePunch") {
            // Sent (the reply held "OK_") or stored for later, once; either way "gebucht!".
            const QStringList stored = rows(db, QStringLiteral("select count(*) from VYAPPBUCH"));
            QCOMPARE(stored, QStringList{hostile.fails ? "1" : "0"});
            QCOMPARE(control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text(),
                QStringLiteral("gebucht!"));
            QVERIFY2(!log.filter(hostile.fails ? QStringLiteral("Buchung gespeichert:")
                                               : QStringLiteral("Buchung gesendet:"))
                          .isEmpty(),
                qPrintable(logText));
        } else if (kindOf(function) >= 0) {
            if (hostile.fails) {
                QCOMPARE(rows(db, awgSql), awgBefore);
            } else {
                const QStringList now = rows(db, awgSql);
                QCOMPARE(now.size(), 2);
                QVERIFY2(now.at(0).endsWith(QStringLiteral("|7")), qPrintable(now.at(0)));
                QVERIFY2(now.at(1).endsWith(QStringLiteral("|8")), qPrintable(now.at(1)));
            }
            QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBAwg")
                         ->isChecked());
            QVERIFY(!control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBProjekt")
                         ->isChecked());
        } else if (function == "getZeitBuch") {
            const QStringList now = rows(db, journalSql);
            if (hostile.fails)
                QCOMPARE(now, journalBefore);
            else
                QCOMPARE(now.size(), 3); // the stamp row and two bookings
        } else if (function == "getLangFile") {
            // Taken whole (no message), or rolled back with the message: never half.
            const QStringList now = rows(db, langSql);
            if (hostile.fails) {
                QCOMPARE(now, langBefore);
                QCOMPARE(f.dialogs.messages, QStringList());
            } else if (f.dialogs.messages.isEmpty()) {
                QCOMPARE(now.size(), 2);
            } else {
                QCOMPARE(now, langBefore);
                QCOMPARE(f.dialogs.messages.size(), 1);
            }
        }
        if (function != "getLangFile")
            QCOMPARE(f.dialogs.messages, QStringList());
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
