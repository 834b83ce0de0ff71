// The program as main() builds it, with one difference: right after the start it taps a punch
// (the first tab's "Kommen - Gehen" and "Buchen", the project tab's area on a picked project and
// work type, or a correction answered "yes"), or "Einstellungen sichern", or nothing, then goes
// on running until it is killed or ends itself. Every log line goes to standard output as
// "MEMO> text" and every message as "MSG> text", flushed at once.
//
//   vyapp-punchandwait --documents DIR --workdir DIR
//                      [--tap punch|project|correction|save|none]
//                      [--end button|close|sigterm|sigkill
//                       --end-at tap|awaited|timeout|getTime|SavePunch|answer]
//
// tst_killedpunch kills it the moment the punch is logged as stored and opens its folder again.
// tst_endsequence has it end itself through the window's own controls, as a user would: with
// --end it taps the end button (or closes the window) right after the tap, within the punch's
// flash (tap), once a server call is awaited after the tap (awaited) or at the first
// "Timeout..." line (timeout), printing "ENDING" just before; "BEGUN" says the end sequence
// has begun.
// tst_punchphases ends it in each phase of a tapped punch: within the flash (tap), while the
// tap's getTime or SavePunch is awaited, or the moment SavePunch's answer is in, before the
// punch's road goes on (answer). Besides the end button and the close, it ends by SIGTERM or
// SIGKILL sent to itself: the flash lasts 100 ms and the answer is in for one turn of the event
// loop, which only the program itself can hit every time. A SIGTERM still arrives as from
// outside, through the program's signal handler.
//   project:    the first project and the first work type after "------" are picked.
//   correction: the journal's day is yesterday, "Ko/Ge" at 12:34; the question is answered yes.
// It ends through the program's own end sequence, so SIGTERM, SIGINT and SIGHUP end it too.
#include "app/appdialogs.h"
#include "app/appoptions.h"
#include "app/endsequence.h"
#include "app/services.h"
#include "app/startfiles.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "base/ending.h"
#include "booking/correctionpanel.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "settings/settingstab.h"
#include "store/databaselock.h"
#include "views/journaltab.h"
#include "widgets/picker.h"
#include "widgets/timefield.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <cstdio>
#include <unistd.h>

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

// The messages printed, and every question answered yes: the correction is booked. Like the
// program's own boxes, nothing is shown and nobody resumed once the end has begun.
class YesDialogs final : public Dialogs {
public:
    QCoro::Task<> showMessage(QString text) override
    {
        if (Ending::begun())
            co_await Ending::NotResumed{};
        print("MSG> ", text.replace(QLatin1Char('\n'), QLatin1String("\\n")));
    }
    QCoro::Task<bool> confirm(QString text) override
    {
        co_await showMessage(text);
        co_return true;
    }
};

// The tap on the project tab's area, with the first project and the first work type picked.
QCoro::Task<> tapProject(TabbedForm &form)
{
    auto *tab = form.findChild<ProjectTab *>(QStringLiteral("TIPROJEKT"));
    tab->findChild<QListWidget *>(QStringLiteral("LbxProjekte"))->setCurrentRow(0);
    tab->findChild<QListWidget *>(QStringLiteral("LbxArbeit"))->setCurrentRow(1);
    tab->LbxProjekteItemClick();
    return tab->BtnPRBuchClick();
}

// A correction for yesterday, "Ko/Ge" at 12:34: always before now.
QCoro::Task<> tapCorrection(TabbedForm &form, QDate today)
{
    form.findChild<JournalTab *>(QStringLiteral("TIBuchungen"))->startAt(today.addDays(-1));
    auto *panel = form.findChild<CorrectionPanel *>(QStringLiteral("RectBuchKorr"));
    panel->findChild<Picker *>(QStringLiteral("CboBTyp"))->setCurrentIndex(0);
    panel->findChild<Picker *>(QStringLiteral("CboKStat"))->setCurrentIndex(0);
    panel->findChild<TimeField *>(QStringLiteral("EdtTime"))->setTime(QTime(12, 34));
    return panel->cbBuchClick();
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
    YesDialogs dialogs;
    DatabaseLock lock(StartFiles::databasePathFor(options));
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

    // The end the test asked for: through the window's own controls, or a signal.
    const auto endNow = [&form, ending] {
        print("ENDING", {});
        if (ending == QLatin1String("sigterm"))
            ::kill(::getpid(), SIGTERM);
        else if (ending == QLatin1String("sigkill"))
            ::kill(::getpid(), SIGKILL);
        else if (ending == QLatin1String("close"))
            form.close();
        else
            form.findChild<QToolButton *>(QStringLiteral("BtnEnde"))->click();
    };
    // The call that a phase names, from its resource path.
    const auto calling = [&services](const char *function) {
        return services.link.lastResourcePath().startsWith(
            QLatin1StringView(ServerLink::ResourceRoot) + QLatin1StringView(function));
    };
    // Armed just before the tap (a correction reaches its SavePunch within the tap): the phase
    // the test asked for ends the app.
    const auto armPhase = [&] {
        if (ending.isEmpty())
            return false;
        if (endAt == QLatin1String("getTime") || endAt == QLatin1String("SavePunch")) {
            // Awaited: the call has started and its caller waits (its path is set in the same
            // turn as the busy flag).
            const QByteArray function = endAt == QLatin1String("getTime")
                ? QByteArray(ServerFunction::GetTime)
                : QByteArray(ServerFunction::SavePunch);
            QObject::connect(
                &services.link, &ServerLink::busyChanged, &form, [&, function](bool busy) {
                    if (!busy || end.hasBegun())
                        return;
                    QTimer::singleShot(0, &form, [&, function] {
                        if (calling(function.constData()) && services.link.isBusy()
                            && !end.hasBegun())
                            endNow();
                    });
                });
            return true;
        }
        if (endAt == QLatin1String("answer")) {
            // The answer is in and the link free again; the punch's road has not gone on yet:
            // its row is not settled. The end comes at once, inside the link's notice, a turn
            // before any tap could: a kill here leaves the row of a punch the server has.
            QObject::connect(&services.link, &ServerLink::busyChanged, &form, [&](bool busy) {
                if (!busy && calling(ServerFunction::SavePunch) && !end.hasBegun())
                    endNow();
            });
            return true;
        }
        return false;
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
            const bool phaseArmed = armPhase();
            const auto punched = [] { print("PUNCHED", {}); };
            if (tap == QLatin1String("save")) {
                form.findChild<SettingsTab *>(QStringLiteral("TISettings"))
                    ->findChild<QAbstractButton *>(QStringLiteral("CBSaveParams"))
                    ->click();
            } else if (tap == QLatin1String("project")) {
                QCoro::connect(tapProject(form), &form, punched);
            } else if (tap == QLatin1String("correction")) {
                QCoro::connect(tapCorrection(form, clock.now().date()), &form, punched);
            } else {
                auto *first = form.findChild<PunchTab *>(QStringLiteral("TIVY"));
                first->BtnKOGEClick();
                QCoro::connect(first->BtnBuchenOKClick(), &form, punched);
            }
            if (!phaseArmed)
                armEnd();
        });
        tapTimer->start();
    }
    // Nobody ended it: it ends by itself, so no test leaves it behind.
    QTimer::singleShot(60000, &form, [&end] { end.begin(0); });
    return end.complete(QApplication::exec());
}
