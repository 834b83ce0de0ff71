// The position sensor: when it runs, what a fix does to the first tab, which fixes count, and
// that punches go out with what is known (0, 0 when nothing is) without anybody waiting.
#include "app/appoptions.h"
#include "app/services.h"
#include "app/statedump.h"
#include "base/log.h"
#include "booking/positiontracker.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/nmea.h"
#include "support/scriptedsource.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "widgets/bookingarea.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCoroTask>
#include <QGeoPositionInfo>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <limits>

using Reply = FakeServer::Reply;

namespace {

// The fix used throughout; paths and log lines show it with five decimals, longitude before
// latitude.
constexpr double Lat = 50.11092;
constexpr double Lon = 8.68245;

// Lets the queued deliveries (buffer reads, passed-on fixes) run.
void settle()
{
    // A fixed number of rounds, not a wait for a condition, so a test can check afterwards that no
    // further fix was handed on.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// QTRY_COMPARE waits for exact equality; a coordinate read from NMEA is only close.
bool near(double a, double b)
{
    // Tolerance in degrees for a coordinate parsed back from NMEA text.
    return qAbs(a - b) < 1e-9;
}

int countLines(const QStringList &lines, const QString &prefix)
{
    // Used to prove a log entry appears an exact number of times, such as the one error@LS1 line
    // despite two starts.
    return int(std::count_if(
        lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); }));
}

} // namespace

// init creates a fresh server and fixture for each test and cleanup deletes both, so no window,
// source or stored punch carries over.
class TestPosition : public QObject {
    Q_OBJECT

    FakeServer *m_fake = nullptr;
    FormFixture *m_f = nullptr;

    // A window with "Location enabled" on or off and the given source (nullptr: none).
    TabbedForm &start(bool location, QGeoPositionInfoSource *source)
    {
        // Written before start() so the window reads it: identifier 0001, the fake's address,
        // timeout 2, and location 1 or 0 from the flag.
        m_f->writeIni(
            QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=2\nlocation=%2\n")
                .arg(m_fake->address(), location ? QStringLiteral("1") : QStringLiteral("0"))
                .toUtf8());
        TabbedForm &form = m_f->start();
        // The source is handed over after the window starts; nullptr is passed on as it is, which
        // the "none" row of noPositionSendsZero relies on.
        m_f->services().position.setSource(source);
        return form;
    }
    QString lastSavePunch() const
    {
        const QStringList paths = m_fake->paths(QStringLiteral("SavePunch"));
        // An empty string when nothing was sent, so the endsWith checks fail instead of reading
        // past an empty list.
        return paths.isEmpty() ? QString() : paths.last();
    }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        // The German locale gives the button text decimal commas, while the log line and the path
        // keep points.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_fake = new FakeServer;
        // Defaults for every test: a fixed server time and each SavePunch accepted, unless a test
        // sets another reply.
        m_fake->setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        m_f = new FormFixture;
    }
    void cleanup()
    {
        delete m_f;
        delete m_fake;
        // Restores the C locale so the German one does not leak into what runs after this test.
        QLocale::setDefault(QLocale::c());
    }

    void switchOffNeverStarts()
    {
        auto *source = new ScriptedSource;
        TabbedForm &form = start(false, source);
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        // With location=0 a preparation does not start the source at all.
        QCOMPARE(source->starts, 0);
        QVERIFY(!m_f->services().position.sensorActive());
        source->deliver(Lat, Lon); // a source that talks anyway is not listened to
        settle();
        // Salmon is the fill of a prepared area without a fix; a fix taken turns it LightGreen, as
        // the next test shows.
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        // The punch goes out with 0 for both coordinates.
        QVERIFY(lastSavePunch().endsWith(QStringLiteral("_0_0_")));
        QCOMPARE(source->starts, 0);
    }

    void fixPreparesThePunchAgain()
    {
        Nmea::BufferSource nmea;
        TabbedForm &form = start(true, nmea.source);
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        // The spy counts only fixes the tracker passes on after its own checks.
        QSignalSpy passed(&m_f->services().position, &PositionTracker::locationChanged);

        tab->BtnKOGEClick();
        QVERIFY(m_f->services().position.sensorActive());
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);
        // Stopped so that the isActive check below shows the fix started the reset timer again.
        control<QTimer>(form, "Timer1")->stop();
        nmea.write(Nmea::rmc(Lat, Lon));
        // The NMEA buffer is read through queued deliveries, so the fix arrives only as events are
        // processed.
        QTRY_COMPARE(passed.size(), 1);
        QCOMPARE(m_f->services().position.location().latitude, Lat);
        QCOMPARE(m_f->services().position.location().longitude, Lon);
        // The log joins both values with points and no space before Lat; the button text below
        // uses commas and a space.
        QVERIFY(form.log().lines().contains(QStringLiteral(" Lon: 8.68245Lat: 50.11092")));
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(),
            QStringLiteral("Kommen-Gehen\n Lon: 8,68245 Lat: 50,11092"));
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::LightGreen);
        QVERIFY(control<QTimer>(form, "Timer1")->isActive()); // the reset is put off

        // Under 5 m from the last fix passed on: nothing; 6 m: handled.
        nmea.write(Nmea::rmc(Nmea::north(Lat, 3), Lon, 43));
        // Measured from the last fix passed on: the 3 m step is dropped and the 6 m one handled,
        // so the spy reaches two.
        nmea.write(Nmea::rmc(Nmea::north(Lat, 6), Lon, 44));
        QTRY_COMPARE(passed.size(), 2);
        QVERIFY(qAbs(m_f->services().position.location().latitude - Nmea::north(Lat, 6)) < 1e-6);
        // Further rounds prove no third fix is handed on and only two position lines were logged.
        settle();
        QCOMPARE(passed.size(), 2);
        QCOMPARE(countLines(form.log().lines(), QStringLiteral(" Lon: ")), 2);

        // A booking stops the sensor; a fix then changes nothing.
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QVERIFY(!m_f->services().position.sensorActive());
        // The punch carries the 6 m fix, the latest one passed on, formatted as FormatCoord writes
        // it.
        QVERIFY(lastSavePunch().endsWith(QStringLiteral("_8.68245_")
            + FormatCoord(m_f->services().position.location().latitude) + QLatin1Char('_')));
        // Written after the booking stopped the sensor: it is not passed on and "gebucht!" stays.
        nmea.write(Nmea::rmc(Nmea::north(Lat, 50), Lon, 45));
        settle();
        QCOMPARE(passed.size(), 2);
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("gebucht!"));

        // The reset stops it too (it was started again by a preparation).
        tab->BtnKOGEClick();
        QVERIFY(m_f->services().position.sensorActive());
        // Called directly, as the timer would call it, so the test does not wait for the interval.
        form.Timer1Timer();
        VY_SETTLE();
        QVERIFY(!m_f->services().position.sensorActive());
    }

    void disabledLightGreenAreaTurnsSalmon()
    {
        Nmea::BufferSource nmea;
        TabbedForm &form = start(true, nmea.source);
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        // A known location makes the prepared area LightGreen at once.
        m_f->services().position.setLocation({Lat, Lon});
        tab->BtnKOGEClick();
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::LightGreen);
        // Without a cost centre the area is disabled but keeps its fill until the next fix.
        tab->BtnBuKostClick(); // no cost centre: disabled, the fill stays
        QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::LightGreen);
        QSignalSpy passed(&m_f->services().position, &PositionTracker::locationChanged);
        // A 20 m move is passed on; the disabled area then turns Salmon and shows "Kostenstelle"
        // instead of coordinates.
        nmea.write(Nmea::rmc(Nmea::north(Lat, 20), Lon));
        QTRY_COMPARE(passed.size(), 1);
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);
        QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("Kostenstelle"));
    }

    void switchedOffKeepsTheLastFix()
    {
        Nmea::BufferSource nmea;
        TabbedForm &form = start(true, nmea.source);
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        nmea.write(Nmea::rmc(Lat, Lon));
        QTRY_VERIFY(near(m_f->services().position.location().longitude, Lon));

        // With the box cleared the next preparation leaves the sensor off, yet location() still
        // returns the last fix.
        control<QCheckBox>(tabPage<SettingsTab>(form, "TISettings"), "CkbLocation")
            ->setChecked(false);
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        QVERIFY(!m_f->services().position.sensorActive());
        QCOMPARE(m_f->services().position.location().latitude, Lat);

        // A project booking while the sensor is off carries the last fix.
        seedProject(form);
        control<QListWidget>(tabPage<ProjectTab>(form, "TIPROJEKT"), "LbxProjekte")
            ->setCurrentRow(0);
        tabPage<ProjectTab>(form, "TIPROJEKT")->LbxProjekteItemClick();
        QCoro::waitFor(tabPage<ProjectTab>(form, "TIPROJEKT")->BtnPRBuchClick());
        VY_SETTLE(); // the resend an accepted punch starts
        // The path ends with the longitude and latitude of the fix taken before location was
        // switched off.
        QVERIFY2(lastSavePunch().endsWith(QStringLiteral("_9_100_0_8.68245_50.11092_")),
            qPrintable(lastSavePunch()));
        QVERIFY(!m_f->services().position.sensorActive());
    }

    void unusableFixIsIgnored_data()
    {
        // Each row has one coordinate that cannot be used: NaN, a latitude past 90, a longitude
        // past 180, or infinity.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("NaN latitude") << nan << Lon;
        QTest::newRow("NaN longitude") << Lat << nan;
        QTest::newRow("latitude beyond the pole") << 91.0 << Lon;
        QTest::newRow("longitude out of range") << Lat << 181.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << Lon;
    }

    void unusableFixIsIgnored()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        auto *source = new ScriptedSource;
        TabbedForm &form = start(true, source);
        QSignalSpy passed(&m_f->services().position, &PositionTracker::locationChanged);
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        // One preparation starts the source once.
        QCOMPARE(source->starts, 1);
        source->deliver(latitude, longitude);
        source->deliver(Lat, Lon); // a good one after it is taken
        // The spy reaches one only through the good fix: the bad one is dropped, not stored as the
        // location.
        QTRY_COMPARE(passed.size(), 1);
        QCOMPARE(m_f->services().position.location().latitude, Lat);
        QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        QVERIFY(lastSavePunch().endsWith(QStringLiteral("_8.68245_50.11092_")));
    }

    void noPositionSendsZero_data()
    {
        // Each row: how the source fails and the log line expected, cut to Log::MemoWidth before
        // matching.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no source") << "none"
                                   << "error@LS1 keine Positionsquelle: Position 0, 0";
        QTest::newRow("NMEA file that cannot be opened")
            << "file"
            << "error@LS1 kein Zugriff auf nmea: Position 0, 0";
        QTest::newRow("access refused") << "access"
                                        << "error@LS1 kein Zugriff auf unnamed: Position 0, 0";
        QTest::newRow("source closed") << "closed"
                                       << "error@LS1 unnamed geschlossen: Position 0, 0";
    }

    void noPositionSendsZero()
    {
        QFETCH(QString, kind);
        QGeoPositionInfoSource *source = nullptr;
        if (kind == QLatin1String("file")) {
            // A missing file still yields a source, named nmea in the log line, whose start then
            // fails.
            source
                = PositionTracker::createSource(m_f->dir.filePath(QStringLiteral("missing.nmea")));
            // Qt says so at each of the two starts below.
            for (int i = 0; i < 2; ++i)
                QTest::ignoreMessage(
                    QtWarningMsg, "QNmeaPositionInfoSource: cannot open QIODevice data source");
        } else if (kind != QLatin1String("none")) {
            auto *scripted = new ScriptedSource;
            // The scripted source reports this error when started; any kind other than "access"
            // gives ClosedError.
            scripted->startError = kind == QLatin1String("access")
                ? QGeoPositionInfoSource::AccessError
                : QGeoPositionInfoSource::ClosedError;
            source = scripted;
        }
        TabbedForm &form = start(true, source);
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE(); // the resend an accepted punch starts
        // The second start fails too, yet the log keeps a single error@LS1 line.
        tab->BtnKOGEClick(); // a second start says nothing more
        // With no fix the coordinate fields carry 0 and 0.
        QVERIFY(lastSavePunch().endsWith(QStringLiteral("_0_0_0_0_0_")));
        // The failure goes to the log only; no message box is shown.
        QVERIFY(m_f->dialogs.messages.isEmpty());
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);
        QFETCH(QString, logLine);
        QCOMPARE(countLines(form.log().lines(), QStringLiteral("error@LS1")), 1);
        // Lines are kept only up to Log::MemoWidth characters, so the expected text is cut the
        // same way.
        QVERIFY2(form.log().lines().contains(logLine.left(Log::MemoWidth)),
            qPrintable(form.log().lines().join(QLatin1Char('|'))));
    }

    void nmeaFileDeliversAfterThePreparation()
    {
        // --nmea names the track file that QFINDTESTDATA finds under data/.
        AppOptions options = AppOptions::parse(
            {QStringLiteral("vyapp"), QStringLiteral("--nmea"), QFINDTESTDATA("data/track.nmea")},
            nullptr);
        QVERIFY(options.nmeaFile.endsWith(QStringLiteral("track.nmea")));
        TabbedForm &form = start(true, PositionTracker::createSource(options.nmeaFile));
        QCOMPARE(m_f->services().position.sourceName(), QStringLiteral("nmea"));
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        // The first fix is read inside the start, but handled only once the preparation is done.
        QCOMPARE(m_f->services().position.location().longitude, 0.0);
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::Salmon);
        QTRY_COMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::LightGreen);
        QCOMPARE(m_f->services().position.location().latitude, Lat);
        // The last dump line shows latitude, longitude, the sensor state and the source name.
        QCOMPARE(dumpState(&form).last(),
            QStringLiteral("Location: 50.11092 8.68245 | sensor on | nmea"));
    }

    void noFixTouchesABookingOnItsWay()
    {
        // A fix arrives while the punch is on its way, and another while the punch stored
        // earlier follows it: "gebucht!" stays, and the punch has the position of the tap.
        m_fake->setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")).delayed(200));
        Nmea::BufferSource nmea;
        TabbedForm &form = start(true, nmea.source);
        // A punch stored before the tap, so the accepted one is followed by a resend of this row,
        // the second SavePunch.
        QVERIFY(m_f->services()
                    .db
                    .run(QStringLiteral("insert into VYAPPBUCH (ZEIT,ART,STAT,KOSTST,LON,LAT) "
                                        "values ('2024-12-09 07:00:00',0,0,0,0,0)"))
                    .ok);
        PunchTab *tab = tabPage<PunchTab>(form, "TIVY");
        tab->BtnKOGEClick();
        nmea.write(Nmea::rmc(Lat, Lon));
        QTRY_VERIFY(near(m_f->services().position.location().longitude, Lon));

        int written = 0;
        // Each SavePunch writes a fix 20 m further north; tab as context object drops the
        // connection when the tab goes.
        connect(m_fake, &FakeServer::requestReceived, tab, [&](const QString &path) {
            if (!path.contains(QStringLiteral("SavePunch")))
                return;
            ++written;
            nmea.write(Nmea::rmc(Nmea::north(Lat, 20.0 * written), Lon, 42 + written));
        });
        QCoro::waitFor(tab->BtnBuchenOKClick());
        VY_SETTLE();
        // Neither fix was taken: the location keeps Lat, the area keeps its booked state, and the
        // first path has the tap's position.
        QCOMPARE(written, 2); // the punch and the resend
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->text(), QStringLiteral("gebucht!"));
        QCOMPARE(control<BookingArea>(tab, "BtnBuchenOK")->fill(), BookingArea::SpringGreen);
        QVERIFY(!control<BookingArea>(tab, "BtnBuchenOK")->isEnabled());
        QCOMPARE(m_f->services().position.location().latitude, Lat);
        QVERIFY(m_fake->paths(QStringLiteral("SavePunch"))
                    .first()
                    .endsWith(QStringLiteral("_8.68245_50.11092_")));
    }

    void noFixTouchesAProjectBookingOnItsWay()
    {
        m_fake->setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")).delayed(200));
        Nmea::BufferSource nmea;
        TabbedForm &form = start(true, nmea.source);
        seedProject(form);
        tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick();
        nmea.write(Nmea::rmc(Lat, Lon));
        QTRY_VERIFY(near(m_f->services().position.location().longitude, Lon));
        // Saved so the project booking can be shown to leave the first tab's text unchanged.
        const QString firstTab
            = control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text();

        control<QListWidget>(tabPage<ProjectTab>(form, "TIPROJEKT"), "LbxProjekte")
            ->setCurrentRow(0);
        tabPage<ProjectTab>(form, "TIPROJEKT")->LbxProjekteItemClick();
        // A fix 30 m north is written at each SavePunch of the project booking.
        connect(m_fake, &FakeServer::requestReceived, tabPage<ProjectTab>(form, "TIPROJEKT"),
            [&](const QString &path) {
                if (path.contains(QStringLiteral("SavePunch")))
                    nmea.write(Nmea::rmc(Nmea::north(Lat, 30), Lon, 50));
            });
        QCoro::waitFor(tabPage<ProjectTab>(form, "TIPROJEKT")->BtnPRBuchClick());
        VY_SETTLE();
        QCOMPARE(
            control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->text(), firstTab);
        // The fix written during the booking is not taken.
        QCOMPARE(m_f->services().position.location().latitude, Lat);
        QVERIFY(m_f->services().position.sensorActive()); // the project tab leaves the sensor alone
        QCOMPARE(control<BookingArea>(tabPage<ProjectTab>(form, "TIPROJEKT"), "BtnPRBuch")->text(),
            QStringLiteral("gebucht!"));
    }

private:
    void seedProject(TabbedForm &form)
    {
        // One project row, then both lists refilled so that row 0 of LbxProjekte exists for the
        // tests that select it.
        QVERIFY(m_f->services()
                    .db
                    .run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values "
                                        "('Neubau Halle','P100',100,2)"))
                    .ok);
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillProjects();
        tabPage<ProjectTab>(form, "TIPROJEKT")->FillWorkTypes();
    }
};

// Runs every private slot of TestPosition, with init before and cleanup after each.
QTEST_MAIN(TestPosition)
#include "tst_position.moc"
