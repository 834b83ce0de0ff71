// A punch is kept from its tap: written to the offline table before the flash and before any
// request, owned by its tap until it settles (deleted when the server took or refused it,
// released to wait otherwise), and never counted, listed or resent while it is on its way.
// Also the order around a punch: what a handler starts (the resend of stored punches, the
// journal's refresh) is over before the steps that follow it.
#include "app/services.h"
#include "base/clock.h"
#include "booking/bookingreset.h"
#include "booking/correctionpanel.h"
#include "booking/offlinequeue.h"
#include "booking/positiontracker.h"
#include "booking/punchmessages.h"
#include "booking/punchroad.h"
#include "booking/punchsender.h"
#include "booking/punchtab.h"
#include "i18n/translator.h"
#include "server/servertime.h"
#include "settings/settingscontroller.h"
#include "store/punchqueue.h"
#include "support/controls.h"
#include "support/corefixture.h"
#include "support/dialogrecorder.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/timefield.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <memory>

using Reply = FakeServer::Reply;

namespace {

const QString SavePunchPrefix = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/0001_0_");

// The rows of VYAPPBUCH as "ZEIT ART", in the order of their numbers: owned or waiting alike.
QStringList rowsOf(Database &db)
{
    QStringList out;
    for (const QSqlRecord &r :
        db.run(QStringLiteral("select ZEIT,ART from VYAPPBUCH order by LNR")).rows)
        out << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
    return out;
}

// The time fields of the SavePunch requests, in their order.
QStringList sentTimes(const FakeServer &fake)
{
    QStringList out;
    for (const QString &p : fake.paths(QStringLiteral("SavePunch")))
        out << p.mid(SavePunchPrefix.size(), 12);
    return out;
}

QCoro::Task<bool> ready(bool value)
{
    co_return value;
}

// A second connection to the same file that holds the write lock while it lives: every write
// of the app fails once its busy time-out has passed (readers go on, as in the app's
// write-ahead log).
class WriteLock {
public:
    explicit WriteLock(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLock() { release(); }
    [[nodiscard]] bool isHeld() const { return m_held; }
    void release()
    {
        if (!QSqlDatabase::contains(Name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(Name, false);
            if (m_held)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(Name);
        m_held = false;
    }

private:
    static inline const QString Name = QStringLiteral("writelock");
    bool m_held = false;
};

// The services of a punch without a window, as a life of the app has them; the database file
// outlives them, so a test can start "the next life" on it.
struct Life : PunchServices {
    ServerTime serverTime;
    PositionTracker position;
    PunchRoad road;

    Life(Database &db, Log &log, ServerLink &link, FixedClock &clock)
        : PunchServices(db, log, link), serverTime(link, clock, log), position(log),
          road(queue, sender, serverTime, position, clock)
    {
    }

    // A tap on a booking area: the flash answers at once, after `atFlash` has looked.
    PunchSender::Result tap(const std::function<void()> &atFlash = {})
    {
        Buchrec punch;
        punch.Art = PunchKind::Automatik;
        return QCoro::waitFor(road.book({punch, [atFlash] {
                                             if (atFlash)
                                                 atFlash();
                                             return ready(true);
                                         }}));
    }
};

struct Core : CoreFixture {
    FixedClock clock{QDateTime(QDate(2024, 12, 9), QTime(8, 15, 42))};
    std::unique_ptr<Life> life = std::make_unique<Life>(db, log, link, clock);

    Core() : CoreFixture(QStringLiteral("writtenfirst")) { }

    // The app ends and starts again on the same file: what was owned in memory is gone.
    Life &restart()
    {
        life.reset();
        life = std::make_unique<Life>(db, log, link, clock);
        return *life;
    }
};

// A window on a server that takes everything, with one punch waiting from earlier.
struct OneWaiting {
    FakeServer fake;
    FormFixture f;

    OneWaiting()
    {
        fake.setDefault(QStringLiteral("getTime"), Reply::envelope("OK_202412090830"));
        fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope("OK_"));
        f.startFor(fake.address());
        if (!f.services().queue.insert({QStringLiteral("2024-12-09 07:00:00"), 0, 0, 0, 0, 0}).ok)
            qFatal("no waiting punch");
    }
};

} // namespace

class TestWrittenFirst : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    // Each outcome settles the row the tap wrote: gone when the server dealt with the punch,
    // waiting otherwise, with the server's time when it was had and the tap's when not.
    void tapSettlesItsRow_data()
    {
        QTest::addColumn<QByteArray>("getTime");
        QTest::addColumn<QByteArray>("savePunch");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("sentTime");
        QTest::addColumn<QStringList>("rows");

        const QByteArray time = R"({"result":["OK_202412090830"]})";
        QTest::newRow("taken") << time << QByteArray(R"({"result":["OK_"]})")
                               << int(PunchSender::Sent) << "202412090830" << QStringList{};
        QTest::newRow("identifier refused")
            << time << QByteArray(R"({"result":["OK_ERR_IMSI"]})") << int(PunchSender::Rejected)
            << "202412090830" << QStringList{};
        QTest::newRow("refused, with the server's time")
            << time << QByteArray("Internal error") << int(PunchSender::Stored) << "202412090830"
            << QStringList{"2024-12-09 08:30:00 0"};
        // The tap's own time, not the device's after the time-out.
        QTest::newRow("refused, no server time")
            << QByteArray("no time") << QByteArray("Internal error") << int(PunchSender::Stored)
            << "202412090815" << QStringList{"2024-12-09 08:15:42 0"};
    }

    void tapSettlesItsRow()
    {
        QFETCH(QByteArray, getTime);
        QFETCH(QByteArray, savePunch);
        Core c;
        c.fake.setDefault(QStringLiteral("getTime"), Reply::raw(getTime, "application/json"));
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::raw(savePunch, "application/json"));
        Life &life = *c.life;

        QStringList atFlash;
        int countAtFlash = -1;
        const PunchSender::Result result = life.tap([&] {
            atFlash = rowsOf(c.db);
            countAtFlash = life.queue.count().value_or(-1);
            // The device's clock moves on during the wait; the punch keeps its tap's time.
            c.clock.set(QDateTime(QDate(2024, 12, 9), QTime(8, 17, 5)));
        });

        // On the disk before the flash, and not waiting: it is on its way.
        QCOMPARE(atFlash, QStringList{"2024-12-09 08:15:42 0"});
        QCOMPARE(countAtFlash, 0);
        QTEST(int(result), "result");
        QFETCH(QString, sentTime);
        QCOMPARE(sentTimes(c.fake), QStringList{sentTime});
        QTEST(rowsOf(c.db), "rows");
        QVERIFY(life.queue.ownedNow().isEmpty());
        QFETCH(QStringList, rows);
        QCOMPARE(life.queue.count().value_or(-1), int(rows.size()));
    }

    // A correction is written with its own time and position, and has no flash.
    void correctionIsWrittenAsComposed()
    {
        Core c;
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::raw("down", "text/plain"));
        Buchrec punch;
        punch.Zeit = DayTime::fromDate(QDate(2024, 12, 6), QTime(7, 30));
        punch.Art = PunchKind::Abwesenheit;
        punch.Stat = 3;
        punch.Lon = -1;
        punch.Lat = -1;
        QCOMPARE(QCoro::waitFor(c.life->road.book({punch, {}})), PunchSender::Stored);
        QVERIFY(c.fake.paths(QStringLiteral("getTime")).isEmpty());
        QCOMPARE(c.fake.paths(QStringLiteral("SavePunch")),
            QStringList{SavePunchPrefix + "202412060730_5_3_0_-1_-1_"});
        const SqlResult r = c.db.run(QStringLiteral("select ZEIT,LON,LAT from VYAPPBUCH"));
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.rows[0].value(0).toString(), QStringLiteral("2024-12-06 07:30:00"));
        QCOMPARE(r.rows[0].value(1).toDouble(), -1.0);
        QCOMPARE(r.rows[0].value(2).toDouble(), -1.0);
    }

    // A punch without a time is neither written nor sent.
    void noTimeNoRow()
    {
        Core c;
        QCOMPARE(QCoro::waitFor(c.life->road.book({Buchrec{}, {}})), PunchSender::NotSent);
        QVERIFY(rowsOf(c.db).isEmpty());
        QVERIFY(c.fake.requests().isEmpty());
    }

    // A write that fails (here: the table is gone) leaves the punch the old road: sent when
    // the server takes it.
    void failedWriteStillSends()
    {
        Core c;
        c.fake.setDefault(QStringLiteral("getTime"), Reply::envelope("OK_202412090830"));
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope("OK_"));
        QVERIFY(c.db.run(QStringLiteral("drop table VYAPPBUCH")).ok);
        QCOMPARE(c.life->tap(), PunchSender::Sent);
        QCOMPARE(sentTimes(c.fake), QStringList{"202412090830"});
    }

    // Rows owned by a tap are not waiting: not counted, not listed, not sent by any run;
    // released, they wait and the next run sends them. A run leaves what starts waiting
    // while it goes on for the next one.
    void ownedRowsAreNotWaiting()
    {
        Core c;
        PunchQueue &q = c.life->queue;
        QVERIFY(q.insert({QStringLiteral("2024-12-09 07:00:00"), 0, 0, 0, 0, 0}).ok);
        const auto owned = q.writeOwned({QStringLiteral("2024-12-09 07:10:00"), 0, 0, 0, 0, 0});
        QVERIFY(owned);
        QCOMPARE(q.count().value_or(-1), 1);
        QCOMPARE(q.byTime(nullptr)->size(), 1);

        // The run sends the old punch; meanwhile the owned one is released and a new one
        // stored: both are left for the next run.
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope("OK_").delayed(300));
        connect(&c.fake, &FakeServer::requestReceived, this, [&](const QString &path) {
            if (!path.contains(QStringLiteral("202412090700")))
                return;
            (void)q.settleWaiting(*owned);
            QVERIFY(q.insert({QStringLiteral("2024-12-09 07:20:00"), 0, 0, 0, 0, 0}).ok);
        });
        QCOMPARE(QCoro::waitFor(c.life->offline.SendOfflinePunches()).sent, 1);
        QCOMPARE(sentTimes(c.fake), QStringList{"202412090700"});
        QCOMPARE(q.count().value_or(-1), 2);

        c.fake.clearRequests();
        QCOMPARE(QCoro::waitFor(c.life->offline.SendOfflinePunches()).sent, 2);
        QCOMPARE(sentTimes(c.fake), (QStringList{"202412090710", "202412090720"}));
        QVERIFY(rowsOf(c.db).isEmpty());
    }

    // Two taps on their way at once (a project tap during the first tab's flash) each own a
    // row and settle it by their own outcome.
    void twoTapsSettleApart()
    {
        Core c;
        // The first's wait for the time keeps the link busy when the second asks.
        c.fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope("OK_202412090830").delayed(200));
        c.fake.enqueue(QStringLiteral("SavePunch"), Reply::envelope("OK_"));
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::raw("down", "text/plain"));
        Life &life = *c.life;
        const auto flash = [](int ms) {
            return [ms]() -> QCoro::Task<bool> {
                return [](int wait) -> QCoro::Task<bool> {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
                    co_return true;
                }(ms);
            };
        };
        Buchrec first;
        Buchrec project;
        project.Art = PunchKind::Projekt;
        project.setProject(12);
        project.setWorkType(3);
        QCoro::Task<PunchSender::Result> a = life.road.book({first, flash(100)});
        QCoro::Task<PunchSender::Result> b = life.road.book({project, flash(100)});
        QCOMPARE(life.queue.ownedNow().size(), 2);
        QCOMPARE(life.queue.count().value_or(-1), 0);
        const PunchSender::Result ra = QCoro::waitFor(std::move(a));
        const PunchSender::Result rb = QCoro::waitFor(std::move(b));
        QCOMPARE(ra, PunchSender::Sent);
        // The second found the link busy with the first: it waits.
        QCOMPARE(rb, PunchSender::Stored);
        QVERIFY(life.queue.ownedNow().isEmpty());
        QCOMPARE(rowsOf(c.db), QStringList{"2024-12-09 08:15:42 9"});
        QCOMPARE(life.queue.count().value_or(-1), 1);
    }

    // A settle commit that fails while another program holds the table loses nothing: a
    // taken punch whose row could not go is not sent again in this life, and once after the
    // restart; a refused punch whose new time could not be written waits with its tap's time.
    void failedSettle_data()
    {
        QTest::addColumn<QByteArray>("savePunch");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<bool>("heldBack"); // this life sends it no more
        QTest::addColumn<QStringList>("sentAfterRestart");

        QTest::newRow("delete fails") << QByteArray(R"({"result":["OK_"]})")
                                      << int(PunchSender::Sent) << QStringList{"kept@SendPunch"}
                                      << true
                                      // The copy carries the time of the tap: the server's time is
                                      // written only when the row is released to wait.
                                      << QStringList{"202412090830", "202412090815"};
        QTest::newRow("update fails") << QByteArray("Internal error") << int(PunchSender::Stored)
                                      << QStringList{"error@SendPunch", "Buchung gespeichert:"}
                                      << false << QStringList{"202412090830", "202412090815"};
    }

    void failedSettle()
    {
        QFETCH(QByteArray, savePunch);
        Core c;
        c.fake.setDefault(QStringLiteral("getTime"), Reply::envelope("OK_202412090830"));
        c.fake.enqueue(QStringLiteral("SavePunch"), Reply::raw(savePunch, "application/json"));
        c.fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope("OK_"));
        Life &life = *c.life;
        const QString path = c.dir.filePath(QStringLiteral("VYAPP.s3db"));
        std::unique_ptr<WriteLock> lock;
        // The lock is taken once the row is written.
        const PunchSender::Result result
            = life.tap([&] { lock = std::make_unique<WriteLock>(path); });
        QVERIFY(lock && lock->isHeld());
        QTEST(int(result), "result");
        QFETCH(QStringList, logged);
        for (const QString &start : logged) {
            const QStringList lines = c.log.lines();
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const QString &l) { return l.startsWith(start); }),
                qPrintable(start));
        }
        QVERIFY(life.dialogs.messages.isEmpty()); // nothing says it could not be stored
        QCOMPARE(rowsOf(c.db).size(), 1);
        QFETCH(bool, heldBack);
        QCOMPARE(life.queue.ownedNow().size(), heldBack ? 1 : 0);
        if (heldBack) {
            // The server has it: a run of this life does not send it again, even while its
            // delete still fails.
            (void)QCoro::waitFor(life.offline.SendOfflinePunches());
            QCOMPARE(c.fake.paths(QStringLiteral("SavePunch")).size(), 1);
        }
        lock.reset();

        // The next start sends it, once.
        Life &next = c.restart();
        (void)QCoro::waitFor(next.offline.SendOfflinePunches());
        QTEST(sentTimes(c.fake), "sentAfterRestart");
        QVERIFY(rowsOf(c.db).isEmpty());
    }

    // Through the window: while a punch waits for the server's time, the top bar's count and
    // the list of waiting punches do not show it; once refused, it counts.
    void inFlightNotShownAsWaiting()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("getTime"), Reply::envelope("OK_202412090830").delayed(800));
        fake.setDefault(QStringLiteral("SavePunch"), Reply::raw("down", "text/plain"));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        Database &db = f.services().db;
        QVERIFY(
            f.services().queue.insert({QStringLiteral("2024-12-09 07:00:00"), 0, 0, 0, 0, 0}).ok);
        auto *label = form.findChild<QPushButton *>(QStringLiteral("LblOffline"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Offline: 1"));

        auto *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        QCoro::Task<> tapped = tab->BtnBuchenOKClick();
        QCOMPARE(rowsOf(db).size(), 2); // written before the flash
        QTRY_VERIFY(ServerLink::awaitedCalls() > 0); // getTime awaited
        QCOMPARE(label->text(), QStringLiteral("Offline: 1"));
        auto *journal = tabPage<JournalTab>(form, "TIBuchungen");
        journal->ShowOfflinePunches();
        QCOMPARE(rowCount(gridOf(journal)), 2); // the title and the one waiting punch
        QCoro::waitFor(std::move(tapped));
        VY_SETTLE();
        QCOMPARE(label->text(), QStringLiteral("Offline: 2"));
        QCOMPARE(rowsOf(db), (QStringList{"2024-12-09 07:00:00 0", "2024-12-09 08:30:00 0"}));
    }

    // The reset timer starts once the resend an accepted punch began is over, not during it.
    void timerWaitsForTheResend()
    {
        OneWaiting w;
        FormFixture &f = w.f;
        TabbedForm &form = *w.f.form;
        auto *timer = control<QTimer>(form, "Timer1");
        QList<bool> timerDuringRun;
        f.dialogs.onMessage = [&](const QString &) { timerDuringRun << timer->isActive(); };
        auto *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        QCoro::waitFor(tab->BtnBuchenOKClick());
        QCOMPARE(f.dialogs.messages, QStringList{"1 Buchung(en) gesendet"});
        QCOMPARE(timerDuringRun, QList<bool>{false});
        QVERIFY(timer->isActive());
    }

    // "Uhrzeit - Buchungen senden" stays held until the punches it sends are through.
    void sendButtonHeldThroughTheRun()
    {
        OneWaiting w;
        FormFixture &f = w.f;
        TabbedForm &form = *w.f.form;
        auto *button = control<CornerButton>(form, "cbSendBuch");
        QList<bool> heldDuringRun;
        f.dialogs.onMessage = [&](const QString &) { heldDuringRun << button->isChecked(); };
        button->click();
        QVERIFY(button->isChecked());
        VY_SETTLE();
        QCOMPARE(f.dialogs.messages, QStringList{"1 Buchung(en) gesendet"});
        QCOMPARE(heldDuringRun, QList<bool>{true});
        QVERIFY(!button->isChecked());
    }

    // The start-up hooks up the reset timer once its resend is over.
    void startUpAttachesTheResetAfterItsRun()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope("OK_"));
        FormFixture f;
        f.startFor(closedPortAddress());
        QVERIFY(
            f.services().queue.insert({QStringLiteral("2024-12-09 07:00:00"), 0, 0, 0, 0, 0}).ok);
        QList<bool> attachedDuringRun;
        f.dialogs.onMessage = [&](const QString &) {
            if (f.form)
                attachedDuringRun << f.form->findChild<BookingReset *>()->isAttached();
        };
        TabbedForm &form = f.startFor(fake.address());
        VY_SETTLE();
        QCOMPARE(f.dialogs.messages, QStringList{"1 Buchung(en) gesendet"});
        QCOMPARE(attachedDuringRun, QList<bool>{false});
        QVERIFY(form.findChild<BookingReset *>()->isAttached());
    }

    // A correction's panel is reset once the journal's refresh it started is over.
    void correctionResetAfterTheRefresh()
    {
        FakeServer fake;
        fake.setDefault(QStringLiteral("SavePunch"), Reply::envelope("OK_"));
        fake.setDefault(QStringLiteral("getZeitBuch"), Reply::envelope("OK_").delayed(300));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        auto *panel = tabPage<CorrectionPanel>(form, "RectBuchKorr");
        auto *time = control<TimeField>(panel, "EdtTime");
        time->setTime(QTime(7, 30));
        f.dialogs.answers = {true};
        QCoro::waitFor(panel->cbBuchClick());
        // Over with the refresh: nothing is awaited any more, and only now the time is reset.
        QCOMPARE(ServerLink::awaitedCalls(), 0);
        QCOMPARE(fake.paths(QStringLiteral("getZeitBuch")).size(), 1);
        QCOMPARE(time->time(), QTime(0, 0));
        QVERIFY(!panel->isSending());
    }
};

QTEST_MAIN(TestWrittenFirst)
#include "tst_writtenfirst.moc"
