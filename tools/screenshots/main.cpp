// Makes the README's screenshots: the real window against a running demo server, the settings
// saved, the master data and the reports downloaded the way the buttons do it, a punch
// prepared on the first tab; then a picture of the window.
//
//   vyapp-screenshots --server 127.0.0.1:PORT --dir DIR --layout phone|desktop --out FILE.png
#include "app/appdialogs.h"
#include "app/appoptions.h"
#include "app/services.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "booking/punchtab.h"
#include "settings/settingscontroller.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window keeps its parts private: they are found as a user finds them, by name.
template <class T>
T *part(const QObject &form, const char *name)
{
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption server(
        QStringLiteral("server"), QStringLiteral("Demo server."), QStringLiteral("host:port"));
    const QCommandLineOption dir(
        QStringLiteral("dir"), QStringLiteral("Settings and database."), QStringLiteral("dir"));
    const QCommandLineOption layout(
        QStringLiteral("layout"), QStringLiteral("phone or desktop."), QStringLiteral("layout"));
    const QCommandLineOption out(
        QStringLiteral("out"), QStringLiteral("The picture."), QStringLiteral("file"));
    const QCommandLineOption tab(QStringLiteral("tab"),
        QStringLiteral("The tab shown: VY, BU, KO, ..."), QStringLiteral("tab"),
        QStringLiteral("VY"));
    parser.addOptions({server, dir, layout, out, tab});
    parser.process(app);
    if (!parser.isSet(server) || !parser.isSet(dir) || !parser.isSet(out)) {
        std::fputs("usage: vyapp-screenshots --server HOST:PORT --dir DIR --layout phone|desktop "
                   "--out FILE.png [--tab VY]\n",
            stderr);
        return 2;
    }

    QDir().mkpath(parser.value(dir));
    QFile ini(QDir(parser.value(dir)).filePath(QStringLiteral("VYAPP.INI")));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    ini.write(QStringLiteral("[vyapp]\nkennung=0001\nconn=%1\ntimeout=5\nlocation=0\n")
                  .arg(parser.value(server))
                  .toUtf8());
    ini.close();

    AppOptions options;
    options.documentsDir = parser.value(dir);
    options.workDir = parser.value(dir);
    options.layout = parser.value(layout) == QLatin1String("phone") ? AppOptions::Layout::Phone
                                                                    : AppOptions::Layout::Desktop;
    Clock clock;
    PrintingDialogs dialogs;
    AppServices services(clock, dialogs);
    TabbedForm form(options, services);
    form.FormCreate();
    form.show();
    settle(300);

    // What a first-time user does: save the settings (the name comes from the server), fetch
    // the master data and the reports.
    // One after the other, as a user waits for each answer: the link takes one request at a
    // time and would refuse a tap during another's wait ("busy@...").
    auto *settings = part<SettingsController>(form, "SettingsController");
    QCoro::waitFor(settings->BtnSaveParamsClick());
    QCoro::waitFor(settings->Btn_UpdateAWGClick());
    QCoro::waitFor(settings->BtnGetProjClick());
    QCoro::waitFor(part<JournalTab>(form, "TIBuchungen")->BtnGetBuchClick());
    QCoro::waitFor(part<AccountsTab>(form, "TIKonto")->BtnGetKontenClick());
    QCoro::waitFor(part<VacationTab>(form, "TIUrlaub")->BtbGetUrlaubClick());
    QCoro::waitFor(part<WorkflowTab>(form, "TIWorkFlow")->BtnGetAntragClick());
    part<PunchTab>(form, "TIVY")->BtnKOGEClick();
    const QString wanted = parser.value(tab);
    QTabWidget *tabs = part<QTabWidget>(form, "TC1");
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == wanted)
            tabs->setCurrentIndex(i);
    }
    settle(500);
    const QPixmap shot = form.grab();
    return shot.save(parser.value(out)) ? 0 : 1;
}
