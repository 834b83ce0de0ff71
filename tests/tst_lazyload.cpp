// The libraries the program loads on first use, as the program meets them: this test is linked
// like the program (the window's parts and the core library, not the scan or network library),
// so the scan library with Qt Multimedia and zxing-cpp, and the network library with Qt
// Network, are loaded only by what the test does.
#include "base/log.h"
#include "i18n/translator.h"
#include "scan/cameraview.h"
#include "scan/scanfront.h"
#include "server/platformnetwork.h"
#include "store/database.h"
#include "support/dialogrecorder.h"
#include "support/warnings.h"

#include <QTest>
#include <QToolButton>
#include <dlfcn.h>
#include <memory>

namespace {

// Whether the process has loaded the library of this name (without loading it).
bool isLoaded(const char *soname)
{
    void *handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // the reference RTLD_NOLOAD took
    return handle != nullptr;
}

bool anyScanPartLoaded()
{
    return isLoaded("libvyscan.so") || isLoaded("libQt6Multimedia.so.6")
        || isLoaded("libZXing.so.2") || isLoaded("libZXing.so.1");
}

QString sampleFolder(const char *name)
{
    return QStringLiteral(VY_SOURCE_DIR "/tools/demo-server/qr/") + QLatin1String(name);
}

// A window with the two QR buttons and the end button, and what a scan reports to.
struct ScanWindow {
    inline static int windows = 0;
    Database db{QStringLiteral("scanlibrary%1").arg(++windows)};
    Log log;
    Translator translator{db, log};
    DialogRecorder dialogs;
    QWidget window;
    QToolButton *costCentre = new QToolButton(&window);
    QToolButton *project = new QToolButton(&window);
    QToolButton *end = new QToolButton(&window);
    QStringList costCentreCodes;
    std::unique_ptr<ScanFront> front;

    explicit ScanWindow(const QString &imagesDir, QString library = ScanFront::defaultLibrary())
    {
        window.resize(480, 640);
        front = std::make_unique<ScanFront>(
            ScannerParts{log, dialogs, translator, window, *costCentre, *project, *end},
            ScanHooks{{}, [this](const QString &code) { costCentreCodes << code; },
                [](const QString &) { return false; }},
            imagesDir, nullptr, std::move(library));
        front->prepare();
        window.show();
    }
};

} // namespace

class TestLazyLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Multimedia says once per process that it converts frames on the CPU (offscreen
        // has no graphics backend).
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("^(?!This plugin does not support)(?!.*No RHI backend).*")));
    }

    // Runs first (the scan side brings Qt Network with Qt Multimedia). The network library:
    // loaded when the network's state is first asked for (a server call, a waiting punch), once.
    void networkLibraryAtFirstAsk()
    {
        QVERIFY(!isLoaded("libvynet.so"));
        QVERIFY(!isLoaded("libQt6Network.so.6"));
        PlatformNetwork *first = platformNetwork();
        QVERIFY(isLoaded("libvynet.so"));
        QVERIFY(isLoaded("libQt6Network.so.6"));
        QCOMPARE(platformNetwork(), first);
        // Where the platform has a backend, its state is one of the known ones.
        if (first)
            QVERIFY(int(first->reachability()) <= int(Reachability::Online));
    }

    // Runs before the first tap: nothing of the scan side is loaded yet.
    void missingLibraryIsACameraThatCannotStart()
    {
        QVERIFY(!anyScanPartLoaded());
        ScanWindow w(QString(), QStringLiteral("libvyscan-missing.so"));
        QCOMPARE(w.front->stateText(), QStringLiteral("idle | purpose 0 | frames 0 | camera"));
        for (int tap = 1; tap <= 2; ++tap) {
            QTest::mouseClick(w.costCentre, Qt::LeftButton);
            // Tried again at each tap; the buttons are not left pressed.
            QCOMPARE(w.dialogs.messages.size(), tap);
            QVERIFY(w.dialogs.messages.last().startsWith(
                QStringLiteral("Kamera nicht verfügbar\nscan library not loaded: ")));
            QVERIFY(w.log.lines().last().startsWith(QStringLiteral("error@camera scan library")));
            QVERIFY(!w.costCentre->isChecked());
            QVERIFY(!w.project->isChecked());
            QVERIFY(!w.front->madeEngine());
            QVERIFY(w.front->picture()->isHidden());
        }
        QVERIFY(!anyScanPartLoaded());
    }

    // The window's parts come up without the library; the first tap loads it, and the scan
    // goes on as if the scanner had been there from the start.
    void firstTapLoadsTheLibrary()
    {
        const QString images = sampleFolder("kostenstelle-2100");
        ScanWindow w(images);
        QVERIFY(w.costCentre->isCheckable());
        QVERIFY(w.front->picture()->isHidden());
        const QString before = w.front->stateText();
        QCOMPARE(before, QStringLiteral("idle | purpose 0 | frames 0 | images ") + images);
        QVERIFY(!anyScanPartLoaded());

        QTest::mouseClick(w.costCentre, Qt::LeftButton);
        QVERIFY(isLoaded("libvyscan.so"));
        QVERIFY(isLoaded("libQt6Multimedia.so.6"));
        QVERIFY(w.front->madeEngine());
        QVERIFY(w.costCentre->isChecked()); // the camera runs
        QTRY_COMPARE_WITH_TIMEOUT(w.costCentreCodes, QStringList{QStringLiteral("2100")}, 10000);
        QVERIFY(!w.costCentre->isChecked());
        QVERIFY(w.dialogs.messages.isEmpty());
        QVERIFY(w.front->stateText().startsWith(QStringLiteral("idle | purpose 0 | frames ")));
        QVERIFY(w.front->picture()->shownFrames() >= 1);

        // A second window's scanner, made before any tap, reads as the front did.
        ScanWindow second(images);
        const QString unloaded = second.front->stateText();
        QVERIFY(second.front->engine());
        QCOMPARE(second.front->madeEngine()->stateText(), unloaded);
        // The tap goes to the scanner once, not to it and to the front.
        QTest::mouseClick(second.project, Qt::LeftButton);
        QVERIFY(second.project->isChecked());
        QVERIFY(second.front->stateText().startsWith(QStringLiteral("scanning | purpose 1 ")));
        QTest::mouseClick(second.project, Qt::LeftButton);
        QVERIFY(!second.project->isChecked());
        QVERIFY(second.front->stateText().startsWith(QStringLiteral("idle | purpose 1 ")));
    }
};

QTEST_MAIN(TestLazyLoad)
#include "tst_lazyload.moc"
