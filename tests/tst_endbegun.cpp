// Once the end of the app has begun, nothing new starts and nobody is resumed. A call awaited
// when the end begins does not resume its caller when its answer comes, and a box open then does
// not resume its caller when it is answered; a call asked for afterwards is not sent, and a box
// asked for afterwards does not open. Each such caller stays suspended for good.
//
// The end stays begun for the rest of the process, as in the app: the first test starts its
// waits, then begins the end; the tests after it find it begun.
#include "app/appdialogs.h"
#include "base/ending.h"
#include "base/livesettings.h"
#include "base/log.h"
#include "server/httpexchange.h"
#include "server/serverlink.h"
#include "support/fakeserver.h"
#include "support/warnings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <memory>

namespace {

// An exchange that answers "OK_" once it is let go.
class GatedExchange final : public HttpExchange {
public:
    std::atomic_bool started{false};
    std::atomic_bool letGo{false};
    std::atomic_bool returned{false};

    HttpResult get(const HttpRequest &, const std::atomic_bool &cancel) override
    {
        started = true;
        while (!letGo.load() && !cancel.load())
            QThread::msleep(2);
        HttpResult answer;
        answer.complete = true;
        answer.status = 200;
        answer.contentType = "application/json";
        answer.body = R"({"result":["OK_202412090815"]})";
        returned = true;
        return answer;
    }
};

int visibleBoxes()
{
    int n = 0;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (qobject_cast<const QMessageBox *>(w) && w->isVisible())
            ++n;
    }
    return n;
}

} // namespace

class TestEndBegun : public QObject {
    Q_OBJECT

    // Set by a caller that was resumed. Members, not locals: a caller resumed after its test
    // would find them still there.
    bool m_callResumed = false;
    bool m_boxResumed = false;
    QWidget m_window;

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void waitsEndingAfterTheEndResumeNobody()
    {
        QVERIFY2(!Ending::begun(), "this test must run first");
        auto exchange = std::make_shared<GatedExchange>();
        LiveSettings settings;
        settings.server = QStringLiteral("127.0.0.1:9");
        settings.timeout = 30;
        Log log;
        ServerLink link(settings, log, exchange);
        link.setOnlineOverride(true);
        QCoro::connect(link.call(QStringLiteral("getTime")), this,
            [this](const ServerLink::Result &) { m_callResumed = true; });
        MessageBoxDialogs boxes(&m_window);
        QCoro::connect(boxes.showMessage(QStringLiteral("Buchung gespeichert")), this,
            [this] { m_boxResumed = true; });
        QTRY_VERIFY(exchange->started.load());
        auto *box = m_window.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(MessageBoxDialogs::openBoxes(), 1);

        Ending::begin();
        // The answer comes, and the box is answered: both waits end, and nobody goes on.
        exchange->letGo = true;
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(Ending::leftSuspended(), 2);
        QVERIFY(exchange->returned.load());
        QVERIFY(!m_callResumed);
        QVERIFY(!m_boxResumed);
        // The call still counts as awaited: the end knows a handler is left suspended.
        QVERIFY(link.isBusy());
        QCOMPARE(ServerLink::awaitedCalls(), 1);
    }

    void callAskedForIsNotSent()
    {
        Ending::begin();
        FakeServer fake;
        LiveSettings settings;
        settings.server = fake.address();
        Log log;
        ServerLink link(settings, log);
        link.setOnlineOverride(true);
        const int before = Ending::leftSuspended();
        const QCoro::Task<ServerLink::Result> call = link.call(QStringLiteral("getTime"));
        QVERIFY(!call.isReady());
        QCOMPARE(Ending::leftSuspended(), before + 1);
        // Nothing was prepared, let alone sent.
        QVERIFY(!link.isBusy());
        QVERIFY(link.lastResourcePath().isEmpty());
        QVERIFY(log.lines().isEmpty());
        QVERIFY(fake.paths().isEmpty());
    }

    void boxAskedForDoesNotOpen()
    {
        Ending::begin();
        MessageBoxDialogs boxes(&m_window);
        const int before = Ending::leftSuspended();
        const qsizetype boxesBefore = m_window.findChildren<QMessageBox *>().size();
        const QCoro::Task<> message = boxes.showMessage(QStringLiteral("Keine Verbindung .."));
        const QCoro::Task<bool> question = boxes.confirm(QStringLiteral("Buchung senden?"));
        QVERIFY(!message.isReady());
        QVERIFY(!question.isReady());
        QCOMPARE(Ending::leftSuspended(), before + 2);
        QCOMPARE(visibleBoxes(), 0);
        QCOMPARE(m_window.findChildren<QMessageBox *>().size(), boxesBefore);
    }
};

QTEST_MAIN(TestEndBegun)
#include "tst_endbegun.moc"
