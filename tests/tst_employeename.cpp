// The employee's name when the server cannot tell it: saving the settings asks the server for
// the name, and a time-out, a refusal or a missing network leave the name the employee had, in
// the name label and in the settings file. Only the server's "OK_" reply is a name. The settings
// handlers with their tab and the name label, without the window.
#include "base/clock.h"
#include "base/log.h"
#include "server/masterdata.h"
#include "server/serverlink.h"
#include "server/servertime.h"
#include "settings/appparams.h"
#include "settings/settingscontroller.h"
#include "settings/settingstab.h"
#include "support/controls.h"
#include "support/corefixture.h"
#include "support/fakeserver.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using Reply = FakeServer::Reply;

namespace {

// The settings tab, the name label and their handlers on the core, started from a settings
// file as the start-up does: the fields and the label from the file.
struct Settings : PunchCore {
    FixedClock clock{QDateTime(QDate(2024, 12, 9), QTime(8, 15, 42))};
    ServerTime serverTime{link, clock, log};
    MasterDataDownload masterData{link, db};
    SettingsTab tab{settings};
    ElidedLabel name{QStringLiteral("LblName")};
    SettingsController controller{
        {log, translator, dialogs, db, link, serverTime, masterData, offline}, tab, name};

    explicit Settings(const QByteArray &ini) : PunchCore(QStringLiteral("employeename"))
    {
        QFile f(iniPath());
        if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size())
            qFatal("no settings file");
        f.close();
        const AppParams params = AppParamsFile::read(iniPath(), {}).params;
        tab.applyParams(params);
        name.setFullText(params.name);
        controller.setSettingsPath(iniPath());
    }
    QString iniPath() const { return dir.filePath(QStringLiteral("VYAPP.INI")); }
    void save()
    {
        control<CornerButton>(tab, "CBSaveParams")->click();
        VY_SETTLE();
    }
};

} // namespace

class TestEmployeeName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void nameKeptOnFailure_data()
    {
        QTest::addColumn<QString>("server"); // closed, silent, fake, offline
        QTest::addColumn<QByteArray>("body"); // what the fake server answers to getName
        QTest::addColumn<QString>("logLine"); // the log line that says why
        // "Ende" tapped while the save waits ends the app without resuming the save, so the file
        // keeps the name it had: tst_endsequence, through the program's own end.

        QTest::newRow("closed port") << "closed" << QByteArray() << "error@getName: Timeout...";
        QTest::newRow("silent server") << "silent" << QByteArray() << "error@getName: Timeout...";
        QTest::newRow("an answer without OK_")
            << "fake" << QByteArray("Fehler 17") << "error@getName: Fehler 17";
        QTest::newRow("a refusal with line breaks")
            << "fake" << QByteArray("Fehler\r\nkennung=6666\n")
            << "error@getName: Fehler  kennung=6666 ";
        QTest::newRow("an empty answer") << "fake" << QByteArray() << "error@getName: Timeout...";
        QTest::newRow("offline") << "offline" << QByteArray() << "kein Internet";
    }

    void nameKeptOnFailure()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, body);
        QFETCH(QString, logLine);

        FakeServer fake;
        fake.setDefault(QStringLiteral("getName"), Reply::raw(body, "application/json"));
        SilentServer silent;
        const QString address = server == QLatin1String("fake") ? fake.address()
            : server == QLatin1String("silent")                 ? silent.address()
                                                                : closedPortAddress();
        const QString name = QStringLiteral("Müller, Hans");
        Settings f(
            QStringLiteral("[vyapp]\nkennung=0001\nname=%1\nconn=%2\ntimeout=2\nlocation=0\n")
                .arg(name, address)
                .toUtf8());
        QCOMPARE(f.name.fullText(), name);
        if (server == QLatin1String("offline"))
            f.link.setOnlineOverride(false);

        f.save();

        QCOMPARE(f.name.fullText(), name);
        const AppParamsFile::ReadResult saved = AppParamsFile::read(f.iniPath(), {});
        QCOMPARE(saved.params.name, name);
        QCOMPARE(saved.params.kennung, QStringLiteral("0001"));
        QVERIFY2(
            f.log.lines().contains(logLine), qPrintable(f.log.lines().join(QLatin1Char('\n'))));
        if (server == QLatin1String("fake"))
            QCOMPARE(
                fake.paths(), QStringList{QStringLiteral("/datasnap/rest/VYKURest/getName/0001")});
    }

    // The next name the server does tell replaces the kept one.
    void nameAfterFailure()
    {
        Settings f("[vyapp]\nkennung=0001\nname=Kowalski\ntimeout=2\nlocation=0\n");
        f.tab.findChild<QLineEdit *>(QStringLiteral("EdtServer"))->setText(f.fake.address());
        f.fake.enqueue(QStringLiteral("getName"), Reply::raw("Fehler 17"));
        f.fake.enqueue(
            QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_W\\u00f3jcik")));

        f.save();
        QCOMPARE(f.name.fullText(), QStringLiteral("Kowalski"));
        f.save();
        QCOMPARE(f.name.fullText(), QStringLiteral("Wójcik"));
        QCOMPARE(AppParamsFile::read(f.iniPath(), {}).params.name, QStringLiteral("Wójcik"));
    }
};

QTEST_MAIN(TestEmployeeName)
#include "tst_employeename.moc"
