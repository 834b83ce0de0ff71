// The QR scanner: the permission, the frames counted and decoded, the one-frame hand-off, the
// timers, the application state, what a code does to the tabs, and where the picture lies.
#include "app/services.h"
#include "app/tabbedform.h"
#include "base/log.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "scan/cameraview.h"
#include "scan/framehandoff.h"
#include "scan/framesource.h"
#include "scan/imagefoldersource.h"
#include "scan/scanfront.h"
#include "scan/scanner.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/formfixture.h"
#include "support/qrframes.h"
#include "support/warnings.h"
#include "widgets/bookingarea.h"
#include "widgets/picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <tuple>

using namespace QrFrames;

namespace {

// The text the scanner shows when the permission stub asks for a rationale first; the permission
// test expects exactly this string among the dialog messages.
const QString Rationale = QStringLiteral("The app needs to access the camera to scan barcodes ...");
// The message expected whenever the answer is not a single Granted state, including two Granted
// states and an empty list.
const QString Denied = QStringLiteral("Keine Berechtigung für Camera/Barcode");

// Answers the permission request from a script: a rationale first when asked, then the states.
class StubPermission final : public CameraPermission {
public:
    // The states handed to the result callback; by the permission rows, only a list of exactly one
    // Granted counts as a grant.
    QList<State> states{State::Granted};
    // When true, request goes through the rationale callback, and the result only fires when the
    // scanner calls the continuation it is given.
    bool rationaleFirst = false;
    // Every name ever requested is appended, so a test can count requests across several taps.
    QStringList asked;

    void request(
        const QStringList &names, const Rationale &rationale, const Result &result) override
    {
        // Recorded before answering, so a request shows up here even when the answer is a denial.
        asked += names;
        // The continuation captures this, names and result, so it must not be called after the
        // stub is gone; the scanner owns the stub once setPermission takes it.
        if (rationaleFirst)
            rationale(names, [names, result, this] { result(names, states); });
        else
            result(names, states);
    }
};

// A camera that delivers nothing by itself: the test pushes the frames into the sink.
class StubSource final : public FrameSource {
public:
    // Read by available(); false makes a tap report that no camera was found, without starting
    // anything.
    bool present = true;
    QString startError; // set: the camera reports an error at construction
    // Set only by a successful start, cleared by stop and fail; tests read it to see whether the
    // scanner really released the camera.
    bool active = false;

    bool available() const override { return present; }
    // The sink is ignored: no frame ever comes from this source, and tests push frames into the
    // scanner's own video sink instead.
    bool start(QVideoSink *, QString *error) override
    {
        // A non-empty startError fails the start and leaves active false; error is dereferenced,
        // so the caller must pass a valid pointer.
        if (!startError.isEmpty()) {
            *error = startError;
            return false;
        }
        active = true;
        return true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    // The last field of stateText, as in "idle | purpose 0 | frames 0 | stub".
    QString describe() const override { return QStringLiteral("stub"); }
    // Mimics a camera dropping out while running: it marks itself inactive before emitting failed,
    // so a slot that checks isActive already sees the camera off.
    void fail(const QString &error)
    {
        active = false;
        Q_EMIT failed(error);
    }
};

// A decoder that answers a set text, and that the test can hold until it releases it.
struct HeldDecoder {
    // Incremented before any wait, so a held decode is already counted; atomic because the decode
    // runs on another thread while the test thread keeps polling.
    std::atomic<int> calls{0};
    // Read on the decoding thread at each call; while true, every call blocks on gate.
    std::atomic<bool> held{false};
    // Starts with no permits, so acquire blocks until release adds one; each release frees exactly
    // one held call.
    QSemaphore gate;
    QString text; // empty: no code

    // The lambda captures this, so the HeldDecoder must outlive every decode the scanner starts;
    // cleanup releases a held call before the fixture goes.
    Scanner::DecodeFunction function()
    {
        return [this](const GreyFrame &) {
            ++calls;
            if (held)
                gate.acquire();
            // r.text stays unset for an empty text, which the scanner takes as no code:
            // everyFourthFrameIsDecoded keeps scanning on that answer.
            QrDecoder::Result r;
            if (!text.isEmpty())
                r.text = text;
            return r;
        };
    }
    // held is cleared before the permit is added, so the woken call and any later one pass
    // straight through.
    void release()
    {
        held = false;
        gate.release();
    }
};

} // namespace

// Drives a FormFixture window. startForm swaps stubs in after the fixture starts; the folder tests
// build the fixture themselves so the real source and decoder stay in place.
class TestScanner : public QObject {
    Q_OBJECT

private:
    // Replaced by each startForm and reset in cleanup, after any held decode has been released.
    std::unique_ptr<FormFixture> m_f;
    // Points into an object the scanner owns after setPermission; valid only while m_f lives.
    StubPermission *m_permission = nullptr;
    // Points into the source the scanner owns after setSource; valid only while m_f lives.
    StubSource *m_source = nullptr;
    // Owned here rather than by the scanner, because the decode function only holds a pointer back
    // to this object.
    std::unique_ptr<HeldDecoder> m_decoder;
    // A 320×240 picture of code 2100, the frame push sends when given no image.
    QImage m_small = codeImage(QStringLiteral("2100"), QSize(320, 240));

    // The scanner, loaded now if no tap has loaded it yet.
    Scanner &scanner() { return dynamic_cast<Scanner &>(*m_f->form->scanner()->engine()); }
    // The overlay the scanner draws frames into; tests check whether it is hidden and how many
    // frames it has shown.
    CameraView *imgcamera() { return m_f->form->scanner()->picture(); }
    PunchTab &punchTab() { return *tabPage<PunchTab>(*m_f->form, "TIVY"); }
    QToolButton *kostButton() { return control<QToolButton>(&punchTab(), "BtnQRKostSt"); }
    // The project tab's scan button; it and kostButton start and stop the same scanner, so their
    // checked states move together.
    QToolButton *projectButton()
    {
        return control<QToolButton>(tabPage<ProjectTab>(*m_f->form, "TIPROJEKT"), "BtnQRProject");
    }

    // A window with a stub camera, a stub permission and the held decoder.
    void startForm(AppOptions::Layout layout = AppOptions::Layout::Desktop)
    {
        // A fresh fixture per test, so no scanner state, frame count or log line carries over from
        // the previous test.
        m_f = std::make_unique<FormFixture>();
        m_f->start(layout);
        // Drops messages produced while starting, so tests compare only what the scan itself
        // shows.
        m_f->dialogs.messages.clear();
        auto permission = std::make_unique<StubPermission>();
        m_permission = permission.get();
        // Installed through scanner(), which loads the scanner before any tap; the permission has
        // to be in place before the first click asks for it.
        scanner().setPermission(std::move(permission));
        auto source = std::make_unique<StubSource>();
        m_source = source.get();
        scanner().setSource(std::move(source));
        m_decoder = std::make_unique<HeldDecoder>();
        // The scanner receives a function that points back into m_decoder, which stays owned by
        // the test.
        scanner().setDecoder(m_decoder->function());
    }
    // One frame from the camera's side, then the UI thread's turn.
    void push(const QImage &image = {})
    {
        // setVideoFrame plays the camera thread's part; processEvents then gives the UI thread its
        // turn to take, count, show and perhaps decode the frame. Without processEvents the frame
        // stays on its way.
        scanner().videoSink()->setVideoFrame(nv12(image.isNull() ? m_small : image));
        QCoreApplication::processEvents();
    }
    // FScanInProgress stays true while a decode runs; QTRY keeps the event loop turning so the
    // result can come back to the UI thread.
    void waitForDecode() { QTRY_VERIFY(!scanner().FScanInProgress); }
    // Rows of TYP 1 are the ones the cost-centre picker shows after FillCostCentres in these
    // tests.
    void addCostCentre(const QString &kurz, const QString &text, int lnr)
    {
        QVERIFY(
            m_f->services()
                .db
                .run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,1)"),
                    {text, kurz, lnr})
                .ok);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Multimedia says once per process that it converts frames on the CPU (offscreen
        // has no graphics backend): let it say so before warnings count.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No RHI backend")));
        // Converting a frame here lets the once-per-process warning come while it is still
        // ignored, and checks that nv12 yields a frame that converts back.
        QVERIFY(!nv12(m_small).toImage().isNull());
    }
    // From here on, any warning a test does not expect fails it.
    void init() { failOnUnexpectedWarnings(); }
    void cleanup()
    {
        // A decode still blocked on the gate would hold its thread while the scanner is torn down;
        // releasing it first lets that decode finish.
        if (m_decoder && m_decoder->held)
            m_decoder->release();
        m_f.reset();
    }

    // The rows give the states the stub answers, whether a rationale comes first, the messages
    // expected and whether the camera ends up running.
    void permission_data()
    {
        QTest::addColumn<QList<CameraPermission::State>>("states");
        QTest::addColumn<bool>("rationale");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("scanning");
        using S = CameraPermission::State;
        QTest::newRow("granted: the camera starts")
            << QList<S>{S::Granted} << false << QStringList() << true;
        QTest::newRow("denied: the message, no camera")
            << QList<S>{S::Denied} << false << QStringList{Denied} << false;
        QTest::newRow("rationale first, then the camera")
            << QList<S>{S::Granted} << true << QStringList{Rationale} << true;
        // Two Granted states for the one requested name still count as a denial: the grant needs
        // exactly one Granted state.
        QTest::newRow("two states are no grant")
            << QList<S>{S::Granted, S::Granted} << false << QStringList{Denied} << false;
        QTest::newRow("no state is no grant")
            << QList<S>{} << false << QStringList{Denied} << false;
    }
    void permission()
    {
        QFETCH(QList<CameraPermission::State>, states);
        QFETCH(bool, rationale);
        QFETCH(QStringList, messages);
        QFETCH(bool, scanning);
        startForm();
        m_permission->states = states;
        m_permission->rationaleFirst = rationale;
        // The stub answers synchronously inside the click, so every effect can be checked right
        // after it.
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // One tap asks once, for the single name CAMERA.
        QCOMPARE(m_permission->asked, QStringList{QStringLiteral("CAMERA")});
        QCOMPARE(m_f->dialogs.messages, messages);
        QCOMPARE(scanner().isScanning(), scanning);
        QCOMPARE(m_source->isActive(), scanning);
        // Both buttons look pressed while the camera runs, and only then.
        QCOMPARE(kostButton()->isChecked(), scanning);
        QCOMPARE(projectButton()->isChecked(), scanning);
    }

    // how picks the failure: none clears present, construction sets startError, running fails the
    // source after start, and silent fires the first-frame timeout.
    void cameraMissingOrFailing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        // The general message; both error cases append the camera's own text after a newline.
        const QString na = QStringLiteral("Kamera nicht verfügbar");
        QTest::newRow("no video input") << "none"
                                        << "Keine Kamera gefunden";
        QTest::newRow("error at construction") << "construction" << na + "\nCamera is in use";
        QTest::newRow("error while running") << "running" << na + "\nDevice lost";
        QTest::newRow("no frame within 5 s") << "silent" << na;
    }
    void cameraMissingOrFailing()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        startForm();
        m_source->present = how != QLatin1String("none");
        if (how == QLatin1String("construction"))
            m_source->startError = QStringLiteral("Camera is in use");
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // The running and silent cases need a started camera: the start arms the 5000 ms
        // first-frame timer, and only then can these failures come.
        if (how == QLatin1String("running") || how == QLatin1String("silent")) {
            QVERIFY(scanner().isScanning());
            QVERIFY(scanner().firstFrameTimer().isActive());
            QCOMPARE(scanner().firstFrameTimer().interval(), 5000);
            // For the silent case, calling firstFrameMissing stands in for the timer firing, so
            // the test does not wait 5 s.
            if (how == QLatin1String("running"))
                m_source->fail(QStringLiteral("Device lost"));
            else
                scanner().firstFrameMissing();
        }
        // Every failure path ends the same way: exactly one message, camera released, overlay
        // hidden and button unchecked.
        QCOMPARE(m_f->dialogs.messages, QStringList{message});
        QVERIFY(!scanner().isScanning());
        QVERIFY(!m_source->isActive());
        QVERIFY(imgcamera()->isHidden());
        QVERIFY(!kostButton()->isChecked());
    }

    void firstFrameStopsTheFiveSecondTimer()
    {
        startForm();
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        push();
        // The first delivered frame disarms the timer, so a camera that starts slowly but works is
        // not reported missing.
        QVERIFY(!scanner().firstFrameTimer().isActive());
        // When the window itself is not shown, isVisible is false for the overlay too, so this
        // check accepts that case and isHidden is checked below.
        QVERIFY(imgcamera()->isVisible() || !m_f->form->isVisible());
        QVERIFY(!imgcamera()->isHidden());
    }

    void sixtySecondsWithoutACodeStop()
    {
        startForm();
        QTest::mouseClick(projectButton(), Qt::LeftButton);
        push();
        // The 60 s timer is armed once frames flow; the test calls the timeout slot directly
        // instead of waiting a minute.
        QVERIFY(scanner().noCodeTimer().isActive());
        QCOMPARE(scanner().noCodeTimer().interval(), 60000);
        scanner().noCodeTooLong();
        QVERIFY(!scanner().isScanning());
        QVERIFY(imgcamera()->isHidden());
        QVERIFY(!projectButton()->isChecked());
        // A stop for lack of a code only writes this log line; no message dialog appears.
        QVERIFY(m_f->form->log().lines().contains(QStringLiteral("stop@scan: 60 s ohne Code")));
        QVERIFY(m_f->dialogs.messages.isEmpty());
    }

    void everyFourthFrameIsDecoded()
    {
        startForm();
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // The decoder's call count after each of the eight frames.
        QList<int> calls;
        for (int i = 1; i <= 8; ++i) {
            push();
            waitForDecode();
            calls << m_decoder->calls;
        }
        // Only frames whose count is a multiple of four are decoded: frame 4 raises the count from
        // 0 to 1 and frame 8 from 1 to 2, while the other frames are only shown.
        QCOMPARE(calls, (QList<int>{0, 0, 0, 1, 1, 1, 1, 2}));
        // Each of the eight frames is counted, whether it is only shown or also decoded.
        QCOMPARE(scanner().FFrameTake, 8);
        QCOMPARE(imgcamera()->shownFrames(), 8);
        QVERIFY(scanner().isScanning()); // no code: the camera goes on
    }

    void framesDuringADecodeAreShownNotCounted()
    {
        startForm();
        // The held decoder keeps the fourth frame's decode open, so the next five frames arrive
        // while FScanInProgress is true.
        m_decoder->held = true;
        m_decoder->text = QStringLiteral("2100");
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            push();
        QTRY_COMPARE(m_decoder->calls.load(), 1);
        QVERIFY(scanner().FScanInProgress);
        QVERIFY(scanner().stateText().startsWith(QLatin1String("decoding")));
        for (int i = 0; i < 5; ++i)
            push();
        // The count stays at 4: the five frames pushed during the decode are shown (9 in all) but
        // not counted, so they do not move the every-fourth schedule.
        QCOMPARE(scanner().FFrameTake, 4);
        QCOMPARE(imgcamera()->shownFrames(), 9);
        QCOMPARE(m_decoder->calls.load(), 1);
        // After the release the result reaches the UI thread, fills the edit and stops the scan;
        // QTRY turns the event loop this needs.
        m_decoder->release();
        QTRY_COMPARE(control<QLineEdit>(&punchTab(), "EdtKostSt")->text(), QStringLiteral("2100"));
        QVERIFY(!scanner().FScanInProgress);
        QVERIFY(!scanner().isScanning());
    }

    void theCountRunsOnAcrossScans()
    {
        startForm();
        // A scan start does not reset FFrameTake: from 7, the very first frame makes 8 and is
        // decoded at once.
        scanner().FFrameTake = 7;
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        push();
        waitForDecode();
        QCOMPARE(m_decoder->calls.load(), 1);
        QCOMPARE(scanner().FFrameTake, 8);
    }

    // Each row taps one button to start and one to stop; the button of the second tap sets the
    // purpose, iQRTyp.
    void secondTapStops_data()
    {
        QTest::addColumn<bool>("firstOnProject");
        QTest::addColumn<bool>("secondOnProject");
        QTest::newRow("cost centre twice") << false << false;
        QTest::newRow("cost centre, then project") << false << true;
        QTest::newRow("project, then cost centre") << true << false;
    }
    void secondTapStops()
    {
        QFETCH(bool, firstOnProject);
        QFETCH(bool, secondOnProject);
        startForm();
        QTest::mouseClick(firstOnProject ? projectButton() : kostButton(), Qt::LeftButton);
        push();
        QVERIFY(!imgcamera()->isHidden());
        // Both buttons are checked while scanning, whichever one started it.
        QVERIFY(kostButton()->isChecked() && projectButton()->isChecked());
        QTest::mouseClick(secondOnProject ? projectButton() : kostButton(), Qt::LeftButton);
        QVERIFY(!scanner().isScanning());
        QVERIFY(!m_source->isActive());
        QVERIFY(imgcamera()->isHidden());
        // The stopping tap still records its own purpose.
        QCOMPARE(scanner().iQRTyp, secondOnProject ? Scanner::Project : Scanner::CostCentre);
        QVERIFY(!kostButton()->isChecked() && !projectButton()->isChecked());
        // A stop does not ask for permission again; only the first tap asked.
        QCOMPARE(m_permission->asked.size(), 1); // the second tap asks nothing
    }

    void aFrameOnItsWayIsDroppedAtTheStop()
    {
        startForm();
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        push();
        // The camera's thread hands over a frame; the tap comes before the UI thread takes it.
        scanner().videoSink()->setVideoFrame(nv12(m_small));
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // The event loop now reaches the frame from before the stop; it must be dropped, so
        // shownFrames stays at 1.
        QCoreApplication::processEvents();
        QVERIFY(imgcamera()->isHidden());
        QCOMPARE(imgcamera()->shownFrames(), 1);
        // A last frame the camera sends after the stop is not shown either.
        push();
        QVERIFY(imgcamera()->isHidden());
        QCOMPARE(imgcamera()->shownFrames(), 1);
        // Nor does a frame from before a stop turn up in the next scan.
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        push();
        scanner().videoSink()->setVideoFrame(nv12(m_small));
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        QVERIFY(scanner().isScanning());
        QCoreApplication::processEvents();
        QCOMPARE(imgcamera()->shownFrames(), 2);
    }

    void background_data()
    {
        // state goes to AppEventHandler, phone to setInactiveStops, and stops is the expected
        // outcome.
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("stops");
        QTest::newRow("hidden") << Qt::ApplicationHidden << false << true;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << false << true;
        // Inactive only stops the camera when setInactiveStops is true, as on a phone; on a
        // desktop it just means another window has focus.
        QTest::newRow("inactive on a phone") << Qt::ApplicationInactive << true << true;
        QTest::newRow("inactive on a desktop: another window")
            << Qt::ApplicationInactive << false << false;
        QTest::newRow("active") << Qt::ApplicationActive << true << false;
    }
    void background()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(bool, phone);
        QFETCH(bool, stops);
        startForm();
        scanner().setInactiveStops(phone);
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        push();
        scanner().videoSink()->setVideoFrame(nv12(m_small)); // on its way
        // Called directly with the state instead of changing the application's real state.
        scanner().AppEventHandler(state);
        QCoreApplication::processEvents();
        QCOMPARE(scanner().isScanning(), !stops);
        QCOMPARE(m_source->isActive(), !stops);
        // The picture keeps the last frame; a frame on its way does not come back.
        QVERIFY(!imgcamera()->isHidden());
        // When stopped, the frame on its way is dropped and the count stays 1; when still running,
        // it is shown as the second.
        QCOMPARE(imgcamera()->shownFrames(), stops ? 1 : 2);
        if (stops) {
            QTest::mouseClick(kostButton(), Qt::LeftButton);
            QVERIFY(scanner().isScanning()); // the next tap starts it again
        }
    }

    void aDecodeReleasedAfterTheStopIsApplied()
    {
        startForm();
        m_decoder->held = true;
        // Spaces around the code: the edit gets it trimmed while the log keeps it as read.
        m_decoder->text = QStringLiteral(" 2100 ");
        QTest::mouseClick(projectButton(), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            push();
        QTRY_COMPARE(m_decoder->calls.load(), 1);
        // A tap during the held decode stops the scan and switches the purpose, so the released
        // result is applied for the cost centre rather than the project.
        QTest::mouseClick(kostButton(), Qt::LeftButton); // stops, purpose now cost centre
        QVERIFY(!scanner().isScanning());
        m_decoder->release();
        QTRY_COMPARE(control<QLineEdit>(&punchTab(), "EdtKostSt")->text(), QStringLiteral("2100"));
        QVERIFY(m_f->form->log().lines().contains(QStringLiteral(" 2100 ")));
    }

    void scannedCostCentre_data()
    {
        // code is what the decoder answers, typed the edit afterwards, selected the picker index
        // and kostSt the number in the pending punch.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("kostSt");
        // The leading control character and space and the trailing space and tab are stripped,
        // leaving 2100, which selects index 2 and punches LNR 52.
        QTest::newRow("GS before, tab after") << "\x1D 2100 \t"
                                              << "2100" << 2 << 52;
        QTest::newRow("lower case finds upper case") << "lager"
                                                     << "lager" << 1 << 12;
        // Index 0 and KostSt 0 mean no cost centre was chosen, even though the picker's header
        // entry sits at index 0.
        QTest::newRow("the header's letters select nothing") << "kost"
                                                             << "kost" << 0 << 0;
        QTest::newRow("no such code") << "9999"
                                      << "9999" << 0 << 0;
    }
    void scannedCostCentre()
    {
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(int, selected);
        QFETCH(int, kostSt);
        startForm();
        addCostCentre(QStringLiteral("LAGER"), QStringLiteral("Lager"), 12);
        addCostCentre(QStringLiteral("2100"), QStringLiteral("Baustelle Nord"), 52);
        // Reloads the picker from the database, so the rows just inserted are there before the
        // scan.
        tabPage<PunchTab>(*m_f->form, "TIVY")->FillCostCentres();
        m_decoder->text = code;
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // With four frames the fourth is decoded, as in everyFourthFrameIsDecoded.
        for (int i = 0; i < 4; ++i)
            push();
        QTRY_VERIFY(!scanner().isScanning());
        QCOMPARE(control<QLineEdit>(&punchTab(), "EdtKostSt")->text(), typed);
        QCOMPARE(control<Picker>(&punchTab(), "CboKostSt")->currentIndex(), selected);
        QCOMPARE(tabPage<PunchTab>(*m_f->form, "TIVY")->pendingPunch().KostSt, kostSt);
        QVERIFY(imgcamera()->isHidden());
        // The memo has the code whole, its control characters made visible.
        QString shown = code;
        for (QChar &c : shown)
            if (c.category() == QChar::Other_Control)
                c = QChar::ReplacementCharacter;
        QVERIFY(m_f->form->log().lines().contains(shown));
    }

    void cameraStartEmptiesTheCodeWithoutItsSearch()
    {
        startForm();
        addCostCentre(QStringLiteral("2100"), QStringLiteral("Baustelle Nord"), 52);
        tabPage<PunchTab>(*m_f->form, "TIVY")->FillCostCentres();
        // Typing runs the edit's own search, which selects LNR 52 before any scan.
        QTest::keyClicks(control<QLineEdit>(&punchTab(), "EdtKostSt"), QStringLiteral("2100"));
        QCOMPARE(tabPage<PunchTab>(*m_f->form, "TIVY")->pendingPunch().KostSt, 52);
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // The camera start empties the edit without running that search, so the punch keeps 52 and
        // the picker stays at index 1.
        QCOMPARE(control<QLineEdit>(&punchTab(), "EdtKostSt")->text(), QString());
        QCOMPARE(tabPage<PunchTab>(*m_f->form, "TIVY")->pendingPunch().KostSt, 52);
        QCOMPARE(control<Picker>(&punchTab(), "CboKostSt")->currentIndex(), 1);
    }

    void markupInACodeIsShownAsText()
    {
        startForm();
        // The cost centre's text is markup, which the booking label must show literally.
        addCostCentre(QStringLiteral("2100"), QStringLiteral("<b>X</b><img src=x>"), 52);
        tabPage<PunchTab>(*m_f->form, "TIVY")->FillCostCentres();
        m_decoder->text = QStringLiteral("2100");
        punchTab().BtnBuKostClick();
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            push();
        QTRY_VERIFY(!scanner().isScanning());
        QLabel *label = control<BookingArea>(&punchTab(), "BtnBuchenOK")->label();
        // The label holds the code, a dash and the text with the markup untouched; plain text
        // format keeps it from being rendered.
        QVERIFY(label->text().contains(QStringLiteral("2100 - <b>X</b><img src=x>")));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The project tab's booking label is plain text as well, with no scan needed to make it
        // so.
        QCOMPARE(control<BookingArea>(tabPage<ProjectTab>(*m_f->form, "TIPROJEKT"), "BtnPRBuch")
                     ->label()
                     ->textFormat(),
            Qt::PlainText);
    }

    void projectCodeGoesAsRead()
    {
        // The project tab's selection gets the code untrimmed; a code that names no project
        // leaves the preview as it was.
        startForm();
        // The leading space is kept; no project is inserted here, so the code names none and the
        // preview stays as before.
        m_decoder->text = QStringLiteral(" P100");
        const QString before
            = control<BookingArea>(tabPage<ProjectTab>(*m_f->form, "TIPROJEKT"), "BtnPRBuch")
                  ->text();
        QTest::mouseClick(projectButton(), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            push();
        QTRY_VERIFY(!scanner().isScanning());
        QVERIFY(m_f->form->log().lines().contains(QStringLiteral(" P100")));
        QCOMPARE(
            control<BookingArea>(tabPage<ProjectTab>(*m_f->form, "TIPROJEKT"), "BtnPRBuch")->text(),
            before);
        // A project scan leaves the cost-centre edit untouched.
        QCOMPARE(control<QLineEdit>(&punchTab(), "EdtKostSt")->text(), QString());
    }

    void overlayLeavesTheButtonsFree_data()
    {
        // Each layout is tried on both tabs; tab 0 uses the cost-centre button and tab 1 the
        // project button.
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<int>("tab");
        QTest::newRow("desktop, first tab") << AppOptions::Layout::Desktop << 0;
        QTest::newRow("desktop, project tab") << AppOptions::Layout::Desktop << 1;
        QTest::newRow("phone, first tab") << AppOptions::Layout::Phone << 0;
        QTest::newRow("phone, project tab") << AppOptions::Layout::Phone << 1;
    }
    void overlayLeavesTheButtonsFree()
    {
        QFETCH(AppOptions::Layout, layout);
        QFETCH(int, tab);
        startForm(layout);
        TabbedForm &form = *m_f->form;
        form.show();
        // The window must be exposed before geometries and isVisible mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        control<QTabWidget>(form, "TC1")->setCurrentIndex(tab);
        QTest::mouseClick(tab == 0 ? kostButton() : projectButton(), Qt::LeftButton);
        // A 1280×720 frame; the overlay scales its image to its own height, as checked at the end.
        push(codeImage(QStringLiteral("x"), QSize(1280, 720)));
        CameraView *view = imgcamera();
        QVERIFY(view->isVisible());
        QCOMPARE(view->parentWidget(), &form);
        // The overlay is a child of the form, placed at (50, 5) and wider than half the form.
        QCOMPARE(view->geometry().topLeft(), QPoint(50, 5));
        QVERIFY(view->width() > form.width() / 2);
        if (tab == 0)
            QCOMPARE(view->height(), 195);
        // Over the tabs, under none of the buttons the employee needs.
        QVERIFY(view->geometry().bottom()
            > control<QTabWidget>(form, "TC1")->mapTo(&form, QPoint(0, 0)).y());
        // Every button visible in this layout must lie outside the overlay; buttons the layout
        // hides are skipped.
        for (QWidget *b : QList<QWidget *>{
                 control<QToolButton>(form, "BtnEnde"), kostButton(), projectButton()}) {
            if (!b->isVisibleTo(&form))
                continue;
            // The button's rectangle in form coordinates, the same space as the overlay's
            // geometry, since the form is its parent.
            const QRect r(b->mapTo(&form, QPoint(0, 0)), b->size());
            QVERIFY2(!view->geometry().intersects(r), qPrintable(b->objectName()));
        }
        QCOMPARE(view->image().height(), view->height());
    }

    void overlayRect()
    {
        // With no buttons in the way, a 574×623 form gives left 50, top 5, width 574 - 50 - 2 =
        // 522 and height 195.
        QCOMPARE(cameraOverlayRect(QSize(574, 623), {}), QRect(50, 5, 522, 195));
        // The end button at the right end of the top bar cuts the right edge.
        const QRect end(526, 12, 48, 48);
        const QRect r = cameraOverlayRect(QSize(574, 623), {end});
        // The end button at x 526 caps the width at 526 - 2 - 50 = 474, leaving a two-pixel gap.
        QCOMPARE(r, QRect(50, 5, 526 - 2 - 50, 195));
        QVERIFY(!r.intersects(end));
        // A button low on the left cuts the lower edge.
        const QRect qr(20, 150, 73, 48);
        const QRect r2 = cameraOverlayRect(QSize(574, 623), {end, qr});
        // The button at y 150 caps the bottom at 147, three pixels above it; bottom() is the last
        // row inside the rectangle.
        QCOMPARE(r2.bottom(), 150 - 3);
        QVERIFY(!r2.intersects(qr));
    }

    void stateLine()
    {
        startForm();
        // Four fields: the state, the purpose (1 after a project tap), the frames counted and the
        // source's describe text.
        QCOMPARE(scanner().stateText(), QStringLiteral("idle | purpose 0 | frames 0 | stub"));
        QTest::mouseClick(projectButton(), Qt::LeftButton);
        push();
        QCOMPARE(scanner().stateText(), QStringLiteral("scanning | purpose 1 | frames 1 | stub"));
    }

    void imageFolderStandsInForTheCamera_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("typed"); // the cost-centre edit afterwards
        QTest::addColumn<bool>("selected"); // cost centre 2100 taken into the punch
        QTest::newRow("a QR code") << "kostenstelle-2100"
                                   << "2100" << true;
        // A barcode is read and applied exactly as a QR code.
        QTest::newRow("a Code 128 barcode") << "kostenstelle-2100-code128"
                                            << "2100" << true;
        // The EAN-13 number is typed in full but names no cost centre, so the punch keeps its
        // earlier value.
        QTest::newRow("an EAN-13 that names no cost centre") << "artikel-ean13"
                                                             << "4006381333931" << false;
    }
    void imageFolderStandsInForTheCamera()
    {
        // The real window with the folder source, the desktop permission and the real decoder,
        // on a demo folder for the first tab: the first code read stops it.
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(bool, selected);
        const QString images = sampleDir() + QLatin1Char('/') + folder;
        m_f = std::make_unique<FormFixture>();
        // Setting cameraImagesDir before start makes the fixture use an image-folder source;
        // describe confirms this below.
        m_f->cameraImagesDir = images;
        m_f->start();
        // Inserted after start, because the database belongs to the started fixture.
        addCostCentre(QStringLiteral("2100"), QStringLiteral("Baustelle Nord"), 52);
        tabPage<PunchTab>(*m_f->form, "TIVY")->FillCostCentres();
        // The punch's cost centre before the scan, expected to survive a code that selects
        // nothing.
        const int before = tabPage<PunchTab>(*m_f->form, "TIVY")->pendingPunch().KostSt;
        Scanner &s = scanner();
        QCOMPARE(s.source().describe(), QStringLiteral("images ") + images);
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        QVERIFY(s.isScanning());
        // Up to 10 s, because the folder source delivers frames on its own timer.
        QTRY_COMPARE_WITH_TIMEOUT(
            control<QLineEdit>(&punchTab(), "EdtKostSt")->text(), typed, 10000);
        QVERIFY(!s.isScanning());
        QVERIFY(!s.source().isActive());
        QCOMPARE(
            tabPage<PunchTab>(*m_f->form, "TIVY")->pendingPunch().KostSt, selected ? 52 : before);
        // At least four frames were taken, since only every fourth one is decoded.
        QVERIFY(s.FFrameTake >= 4);
        QVERIFY(m_f->dialogs.messages.isEmpty());
    }

    void scannedProject_data()
    {
        QTest::addColumn<QString>("code");
        // The expected row of the project list, or -1 for a row left as it was.
        QTest::addColumn<int>("selected"); // the project list's row; -1: as it was
        QTest::newRow("a project's code") << "P100" << 0;
        QTest::newRow("lower case finds it") << "p200" << 1;
        QTest::newRow("a code that names no project") << "XYZ" << -1;
        // The code equals P200's text, not its code, and still selects row 1.
        QTest::newRow("markup in the code is shown as text") << "<b>X</b>" << 1;
    }

    // A project code selects its project; the preview is headed by the code as read, shown as
    // plain text, and the booking-reset timer runs ten seconds again.
    void scannedProject()
    {
        QFETCH(QString, code);
        QFETCH(int, selected);
        startForm();
        Database &db = m_f->services().db;
        // Two projects of TYP 2 and one row of TYP 3, loaded below by FillProjects and
        // FillWorkTypes.
        for (const auto &[kurz, text, lnr, typ] :
            QList<std::tuple<QString, QString, int, int>>{{"P100", "Neubau Halle", 100, 2},
                {"P200", "<b>X</b>", 200, 2}, {"MA", "Maurerarbeiten", 7, 3}})
            QVERIFY(
                db.run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)"),
                      {text, kurz, lnr, typ})
                    .ok);
        tabPage<ProjectTab>(*m_f->form, "TIPROJEKT")->FillProjects();
        tabPage<ProjectTab>(*m_f->form, "TIPROJEKT")->FillWorkTypes();
        auto *projects = m_f->form->findChild<QListWidget *>(QStringLiteral("LbxProjekte"));
        auto *area = m_f->form->findChild<BookingArea *>(QStringLiteral("BtnPRBuch"));
        QVERIFY(projects && area);
        const QString before = area->text();
        const int rowBefore = projects->currentRow();
        // Stopped first, so an active Timer1 afterwards proves the scan restarted it, and an
        // inactive one proves it was left alone.
        control<QTimer>(*m_f->form, "Timer1")->stop();
        m_decoder->text = code;
        QTest::mouseClick(projectButton(), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            push();
        QTRY_VERIFY(!scanner().isScanning());
        if (selected < 0) {
            QCOMPARE(projects->currentRow(), rowBefore);
            QCOMPARE(area->text(), before);
            QVERIFY(!control<QTimer>(*m_f->form, "Timer1")->isActive());
            return;
        }
        QCOMPARE(projects->currentRow(), selected);
        // The preview's first line is the code exactly as read, such as p200 in lower case.
        QCOMPARE(area->text().section(QLatin1Char('\n'), 0, 0), code);
        QCOMPARE(area->label()->textFormat(), Qt::PlainText);
        QVERIFY(area->isEnabled());
        QVERIFY(control<QTimer>(*m_f->form, "Timer1")->isActive());
        QCOMPARE(control<QTimer>(*m_f->form, "Timer1")->interval(), 10000);
        // The pending punch takes the project's LNR: 100 for row 0 and 200 for row 1.
        QCOMPARE(tabPage<ProjectTab>(*m_f->form, "TIPROJEKT")->pendingPunch().project(),
            selected == 0 ? 100 : 200);
    }

    void imageFolderSelectsTheProject()
    {
        // The real window with the folder source on the demo folder the README names for the
        // project tab.
        m_f = std::make_unique<FormFixture>();
        m_f->cameraImagesDir = sampleDir() + QStringLiteral("/projekt-P300");
        m_f->start();
        Database &db = m_f->services().db;
        // P300 is inserted second, so it is the row the scan is expected to select.
        QVERIFY(db.run(QStringLiteral(
                           "insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values"
                           " ('Neubau Halle','P100',100,2), ('Sanierung Schule','P300',300,2)"))
                    .ok);
        tabPage<ProjectTab>(*m_f->form, "TIPROJEKT")->FillProjects();
        auto *projects = m_f->form->findChild<QListWidget *>(QStringLiteral("LbxProjekte"));
        QVERIFY(projects);
        QTest::mouseClick(projectButton(), Qt::LeftButton);
        QVERIFY(scanner().isScanning());
        // Waits up to 10 s for the folder's frames to select row 1.
        QTRY_COMPARE_WITH_TIMEOUT(projects->currentRow(), 1, 10000);
        QVERIFY(projects->currentItem()->text().startsWith(QStringLiteral("P300")));
        QVERIFY(!scanner().isScanning());
    }

    // Large photos in the folder: each is read and scaled to fit 1280×720 on the source's own
    // thread (readFramePicture asserts it is not the UI thread), and only the scaled frames are
    // handed over, as a camera's, so the UI thread never converts or copies a large picture.
    void largePicturesAreScaledOffTheUiThread()
    {
        QTemporaryDir images;
        const QString code = QStringLiteral("2100");
        // Two pictures are larger than 1280×720, one in each orientation, and one is smaller; the
        // JPEG at quality 90 checks that a lossy file still reads.
        QVERIFY(codeImage(code, QSize(4096, 3000)).save(images.filePath(QStringLiteral("a.png"))));
        QVERIFY(codeImage(code, QSize(3000, 4096))
                    .save(images.filePath(QStringLiteral("b.jpg")), "JPEG", 90));
        QVERIFY(codeImage(code, QSize(641, 361)).save(images.filePath(QStringLiteral("c.png"))));
        // The source and a hand-off are used on their own, without the window, so frames can be
        // checked as they leave the hand-off.
        ImageFolderSource source(images.path());
        QVideoSink sink;
        FrameHandOff handOff;
        std::atomic<int> onUiThread{0};
        // DirectConnection runs the lambda on the thread that emits videoFrameChanged, so
        // onUiThread counts frames emitted on the UI thread.
        connect(
            &sink, &QVideoSink::videoFrameChanged, &handOff,
            [&](const QVideoFrame &frame) {
                if (QThread::currentThread() == qApp->thread())
                    ++onUiThread;
                handOff.offer(frame);
            },
            Qt::DirectConnection);
        QList<QVideoFrame> frames;
        connect(
            &handOff, &FrameHandOff::frameReady, this, [&](const QVideoFrame &f) { frames << f; });
        QString error;
        QVERIFY2(source.start(&sink, &error), qPrintable(error));
        QVERIFY(source.isActive());
        // Waits for at least six frames to reach this object through frameReady.
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 6, 10000);
        source.stop();
        // No frame was emitted from the UI thread.
        QCOMPARE(onUiThread.load(), 0);
        QSet<QSize> sizes;
        for (const QVideoFrame &f : std::as_const(frames)) {
            QVERIFY2(f.width() <= 1280 && f.height() <= 720,
                qPrintable(QStringLiteral("%1x%2").arg(f.width()).arg(f.height())));
            QCOMPARE(f.pixelFormat(), QVideoFrameFormat::Format_BGRX8888);
            // 4096×3000 fits by height: 720/3000 of 4096 gives 983×720; 3000×4096 gives 527×720;
            // 641×361 already fits and is kept.
            sizes << f.size();
        }
        // The aspect is kept; a small picture stays as it is.
        QCOMPARE(sizes, (QSet<QSize>{QSize(983, 720), QSize(527, 720), QSize(641, 361)}));
        // What is handed over still reads as the code.
        for (const QVideoFrame &f : std::as_const(frames))
            QCOMPARE(QrDecoder().decode(greyCopy(f)).text.value_or(QString()), code);
        // Once stopped, nothing more reaches the sink.
        QSignalSpy after(&sink, &QVideoSink::videoFrameChanged);
        // Three intervals pass without a frame, so the source's timer is off after stop.
        QVERIFY(!after.wait(3 * ImageFolderSource::IntervalMs));
    }

    // A folder whose pictures only look like pictures: the source stops and says why.
    void unreadablePicturesStopTheFolder()
    {
        QTemporaryDir images;
        QFile fake(images.filePath(QStringLiteral("broken.png")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // Eight header bytes followed by 64 filler bytes: the name and the start of the file
        // suggest an image, but it does not read as one.
        fake.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
        fake.close();
        ImageFolderSource source(images.path());
        QVideoSink sink;
        QSignalSpy failed(&source, &FrameSource::failed);
        QString error;
        // The start still succeeds; the failure comes later, from the reading.
        QVERIFY2(source.start(&sink, &error), qPrintable(error));
        // failed arrives asynchronously within 5 s of the start returning true.
        QVERIFY(failed.wait(5000));
        // The only file cannot be read, so the folder reports that it has no images.
        QCOMPARE(
            failed.first().first().toString(), QStringLiteral("no images in ") + images.path());
        QVERIFY(!source.isActive());
    }

    void emptyFolderIsNoCamera()
    {
        QTemporaryDir images;
        m_f = std::make_unique<FormFixture>();
        m_f->cameraImagesDir = images.path();
        m_f->start();
        m_f->dialogs.messages.clear();
        QTest::mouseClick(kostButton(), Qt::LeftButton);
        // An empty folder gives the same message as a missing video input, and scanning never
        // starts.
        QCOMPARE(m_f->dialogs.messages, QStringList{QStringLiteral("Keine Kamera gefunden")});
        QVERIFY(!scanner().isScanning());
    }
};

// Creates the application object and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
