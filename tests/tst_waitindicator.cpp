// A slow server does not look like a hung app: while a request takes longer than a moment,
// the control that started it shows a moving bar and reports itself busy to a screen reader;
// a quick answer shows nothing, and the bar goes with the answer or the time-out.
#include "booking/punchtab.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "widgets/waitindicator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Reply = FakeServer::Reply;

namespace {

QProgressBar *barOf(QWidget *control)
{
    return control->findChild<QProgressBar *>(QString(), Qt::FindDirectChildrenOnly);
}

// What the control showed while its request was under way, looked at every 25 ms.
struct Seen {
    bool bar = false;
    bool busy = false;
    bool accessibleBusy = false;
    qint64 firstShownMs = -1;

    void look(QWidget *control, qint64 elapsedMs)
    {
        QProgressBar *b = barOf(control);
        const bool moving = b && !b->isHidden() && b->minimum() == 0 && b->maximum() == 0;
        if (moving && firstShownMs < 0)
            firstShownMs = elapsedMs;
        bar = bar || moving;
        busy = busy || WaitIndicator::isBusy(control);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        accessibleBusy = accessibleBusy || (iface && iface->state().busy);
    }
};

} // namespace

class TestWaitIndicator : public QObject {
    Q_OBJECT

private:
    // Starts the control's request against a server that answers after `delayMs` (-1: not
    // within the time-out) and watches the control until the handler is through.
    void watch(const QString &name, const QString &function, int delayMs, Seen &seen)
    {
        FakeServer fake;
        fake.setDefault(
            QStringLiteral("getTime"), Reply::envelope(QStringLiteral("OK_202412090815")));
        const Reply reply = Reply::envelope(function == QLatin1String("getTime")
                ? QStringLiteral("OK_202412090815")
                : QStringLiteral("OK_"));
        fake.setDefault(function, reply.delayed(delayMs >= 0 ? delayMs : 10000));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget *target = control<QWidget>(&form, qPrintable(name));

        QElapsedTimer clock;
        QTimer poll;
        connect(&poll, &QTimer::timeout, target, [&] { seen.look(target, clock.elapsed()); });
        if (name == QLatin1String("BtnBuchenOK"))
            tabPage<PunchTab>(form, "TIVY")->BtnKOGEClick(); // a punch to send
        clock.start();
        poll.start(25);
        if (name == QLatin1String("BtnBuchenOK"))
            QCoro::waitFor(tabPage<PunchTab>(form, "TIVY")->BtnBuchenOKClick());
        else
            qobject_cast<QAbstractButton *>(target)->click();
        VY_SETTLE();
        poll.stop();
        // The wait is over: the bar and the busy state are gone.
        Seen after;
        after.look(target, clock.elapsed());
        QVERIFY(!after.bar);
        QVERIFY(!after.busy);
        QVERIFY(!after.accessibleBusy);
    }

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void slowAnswerShowsTheWait_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("function");
        QTest::newRow("booking area") << "BtnBuchenOK"
                                      << "SavePunch";
        QTest::newRow("save settings") << "CBSaveParams"
                                       << "getName";
        QTest::newRow("master data") << "CBAwg"
                                     << "getAWG";
        QTest::newRow("projects") << "CBProjekt"
                                  << "getProjekt";
        QTest::newRow("server time") << "cbSendBuch"
                                     << "getTime";
        QTest::newRow("language file") << "BtnSprache"
                                       << "getLangFile";
        QTest::newRow("journal refresh") << "BtnGetBuch"
                                         << "getZeitBuch";
        QTest::newRow("time accounts refresh") << "BtnGetKonten"
                                               << "getKonten";
        QTest::newRow("vacation refresh") << "BtbGetUrlaub"
                                          << "getUrlaub";
        QTest::newRow("applications refresh") << "BtnGetAntrag"
                                              << "getAntrag";
    }

    void slowAnswerShowsTheWait()
    {
        QFETCH(QString, control);
        QFETCH(QString, function);
        Seen seen;
        watch(control, function, 1200, seen);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(seen.bar);
        // Not before the delay (the poll's 25 ms may see it a little late, never early).
        QVERIFY2(seen.firstShownMs >= WaitIndicator::DelayMs - 5,
            qPrintable(QString::number(seen.firstShownMs)));
        QVERIFY(seen.busy);
        QVERIFY(seen.accessibleBusy);
    }

    // A refresh or settings button is disabled while it waits: its bar still draws in the
    // highlight colour, not the grey of a disabled control.
    void barKeepsItsColourInADisabledControl()
    {
        QWidget window;
        window.resize(240, 80);
        auto *button = new QPushButton(QStringLiteral("Aktualisieren"), &window);
        button->setObjectName(QStringLiteral("Refresh"));
        button->setGeometry(0, 0, 240, 48);
        auto *indicator = new WaitIndicator(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setEnabled(false);
        const WaitShown shown(indicator);
        auto *bar = button->findChild<QProgressBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        const QColor highlight = bar->palette().color(QPalette::Active, QPalette::Highlight);
        QVERIFY(highlight.hsvSaturation() > 80);
        // Some of the moving chunk shows the highlight's hue, fully coloured.
        const auto coloured = [&] {
            const QImage image = bar->grab().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.hsvSaturation() > 80 && std::abs(c.hsvHue() - highlight.hsvHue()) < 20)
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY(coloured());
    }

    void quickAnswerShowsNothing()
    {
        Seen seen;
        watch(QStringLiteral("BtnGetKonten"), QStringLiteral("getKonten"), 0, seen);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!seen.bar);
        QVERIFY(!seen.busy);
    }

    void timeOutEndsTheWait()
    {
        // No answer within the 2 s of the settings: the wait shows, then ends with the time-out.
        Seen seen;
        watch(QStringLiteral("BtnGetKonten"), QStringLiteral("getKonten"), -1, seen);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(seen.bar);
        QVERIFY(seen.accessibleBusy);
    }
};

QTEST_MAIN(TestWaitIndicator)
#include "tst_waitindicator.moc"
