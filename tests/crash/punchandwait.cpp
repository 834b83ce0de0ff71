// The program as main() builds it, with one difference: right after the start it taps
// "Kommen - Gehen" and "Buchen" on the first tab (or "Einstellungen sichern", or nothing), then
// goes on running until it is killed or ends itself. Every log line goes to standard output as
// "MEMO> text" and every message as "MSG> text", flushed at once.
//
//   vyapp-punchandwait --documents DIR --workdir DIR [--tap punch|save|none]
//                      [--end button|close --end-at tap|awaited|timeout]
//
// tst_killedpunch kills it the moment the punch is logged as stored and opens its folder again.
// tst_endsequence has it end itself through the window's own controls, as a user would: with
// --end it taps the end button (or closes the window) right after the tap, within the punch's
// flash (tap), once a server call is awaited after the tap (awaited) or at the first
// "Timeout..." line (timeout), printing "ENDING" just before; "BEGUN" says the end sequence
// has begun.
// It ends through the program's own end sequence, so SIGTERM, SIGINT and SIGHUP end it too.
#include "app/appdialogs.h"
#include "app/appoptions.h"
#include "app/endsequence.h"
#include "app/services.h"
#include "app/startup.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "booking/punchtab.h"
#include "settings/settingstab.h"
#include "store/databaselock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

void print(const char *prefix, const QString &text)
{
    std::printf("%s%s\n", prefix, qPrintable(text));
    std::fflush(stdout);
}

// Takes "--name value" out of the arguments; `fallback` when it is not there.
QString takeOption(QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    const QString tap = takeOption(arguments, QStringLiteral("--tap"), QStringLiteral("punch"));
    const QString ending = takeOption(arguments, QStringLiteral("--end"), {});
    const QString endAt
        = takeOption(arguments, QStringLiteral("--end-at"), QStringLiteral("awaited"));
    QString error;
    const AppOptions options = AppOptions::parse(arguments, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    Clock clock;
    PrintingDialogs dialogs;
    DatabaseLock lock(Startup::databasePathFor(options));
    if (lock.tryLock() == DatabaseLock::Outcome::HeldByAnother) {
        std::fprintf(stderr, "database held by %s\n", qPrintable(lock.holder()));
        return 1;
    }
    AppServices services(clock, dialogs);
    EndSequence end(services.db, &lock);
    end.watchSignals();
    TabbedForm form(options, services);
    end.watch(form);
    QObject::connect(&end, &EndSequence::begun, &form, [] { print("BEGUN", {}); });
    QObject::connect(
        &form.log(), &Log::lineAdded, &form, [](const QString &line) { print("MEMO> ", line); });
    form.FormCreate();
    form.show();

    // The end the test asked for, through the window's own controls.
    const auto endNow = [&form, ending] {
        print("ENDING", {});
        if (ending == QLatin1String("close"))
            form.close();
        else
            form.findChild<QToolButton *>(QStringLiteral("BtnEnde"))->click();
    };
    // Armed once the tap is made: the next call awaited, or the first time-out, ends the app.
    // The end comes from the event loop, as a tap would: whatever the line's handler does next
    // in the same turn (a run that ends, a punch stored) comes first.
    const auto armEnd = [&] {
        if (ending.isEmpty())
            return;
        if (endAt == QLatin1String("tap")) {
            QTimer::singleShot(0, &form, endNow);
        } else if (endAt == QLatin1String("timeout")) {
            QObject::connect(&form.log(), &Log::lineAdded, &form, [&](const QString &line) {
                if (line == QLatin1String(ServerLink::TimeoutText) && !end.hasBegun())
                    QTimer::singleShot(0, &form, endNow);
            });
        } else if (services.link.isBusy()) {
            QTimer::singleShot(0, &form, endNow);
        } else {
            QObject::connect(&services.link, &ServerLink::busyChanged, &form, [&](bool busy) {
                if (busy && !end.hasBegun())
                    QTimer::singleShot(0, &form, endNow);
            });
        }
    };

    if (tap == QLatin1String("none")) {
        armEnd();
    } else {
        // The tap comes once the resend the start-up began is over (a tap during it would be
        // refused as busy).
        auto *tapTimer = new QTimer(&form);
        tapTimer->setInterval(20);
        QObject::connect(tapTimer, &QTimer::timeout, &form, [&, tapTimer] {
            if (services.link.isBusy())
                return;
            tapTimer->stop();
            if (tap == QLatin1String("save")) {
                form.findChild<SettingsTab *>(QStringLiteral("TISettings"))
                    ->findChild<QAbstractButton *>(QStringLiteral("CBSaveParams"))
                    ->click();
            } else {
                auto *first = form.findChild<PunchTab *>(QStringLiteral("TIVY"));
                first->BtnKOGEClick();
                QCoro::connect(first->BtnBuchenOKClick(), &form, [] { print("PUNCHED", {}); });
            }
            armEnd();
        });
        tapTimer->start();
    }
    // Nobody ended it: it ends by itself, so no test leaves it behind.
    QTimer::singleShot(60000, &form, [&end] { end.begin(0); });
    return end.complete(QApplication::exec());
}
