// The program as main() builds it, with one difference: right after the start it taps
// "Kommen - Gehen" and "Buchen" on the first tab, then goes on running until it is killed.
// tst_killedpunch kills it the moment the punch is logged as stored and opens its folder
// again. Every log line goes to standard output as "MEMO> text", flushed at once.
//
//   vyapp-punchandwait --documents DIR --workdir DIR
#include "app/appdialogs.h"
#include "app/appoptions.h"
#include "app/services.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "booking/punchtab.h"

#include <QApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QString error;
    const AppOptions options = AppOptions::parse(QApplication::arguments(), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    Clock clock;
    PrintingDialogs dialogs;
    AppServices services(clock, dialogs);
    TabbedForm form(options, services);
    QObject::connect(&form.log(), &Log::lineAdded, &form, [](const QString &line) {
        std::printf("MEMO> %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    form.FormCreate();
    form.show();

    // The tap comes once the resend the start-up began is over (a tap during it would be
    // refused as busy).
    auto *tap = new QTimer(&form);
    tap->setInterval(20);
    QObject::connect(tap, &QTimer::timeout, &form, [&form, &services, tap] {
        if (services.link.isBusy())
            return;
        tap->stop();
        auto *first = form.findChild<PunchTab *>(QStringLiteral("TIVY"));
        first->BtnKOGEClick();
        QCoro::connect(first->BtnBuchenOKClick(), &form, [] {
            std::printf("PUNCHED\n");
            std::fflush(stdout);
        });
    });
    tap->start();
    // Nobody killed it: it ends by itself, so no test leaves it behind.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
