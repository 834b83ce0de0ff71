// The employee's name when the server cannot tell it: saving the settings asks the server for
// the name, and a time-out, a refusal or a missing network leave the name the employee had, in
// the top bar and in the settings file. Only the server's "OK_" reply is a name.
#include "base/log.h"
#include "server/serverlink.h"
#include "settings/appparams.h"
#include "settings/settingstab.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"

#include <QTest>

using Reply = FakeServer::Reply;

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
        FormFixture f;
        f.writeIni(
            QStringLiteral("[vyapp]\nkennung=0001\nname=%1\nconn=%2\ntimeout=2\nlocation=0\n")
                .arg(name, address)
                .toUtf8());
        TabbedForm &form = f.start();
        QCOMPARE(control<ElidedLabel>(form, "LblName")->fullText(), name);
        if (server == QLatin1String("offline"))
            form.services().link.setOnlineOverride(false);

        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->click();
        VY_SETTLE();

        QCOMPARE(control<ElidedLabel>(form, "LblName")->fullText(), name);
        const AppParamsFile::ReadResult saved = AppParamsFile::read(f.iniPath(), {});
        QCOMPARE(saved.params.name, name);
        QCOMPARE(saved.params.kennung, QStringLiteral("0001"));
        QVERIFY2(form.log().lines().contains(logLine),
            qPrintable(form.log().lines().join(QLatin1Char('\n'))));
        if (server == QLatin1String("fake"))
            QCOMPARE(
                fake.paths(), QStringList{QStringLiteral("/datasnap/rest/VYKURest/getName/0001")});
    }

    // The next name the server does tell replaces the kept one.
    void nameAfterFailure()
    {
        FakeServer fake;
        fake.enqueue(QStringLiteral("getName"), Reply::raw("Fehler 17"));
        fake.enqueue(QStringLiteral("getName"), Reply::envelope(QStringLiteral("OK_W\\u00f3jcik")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        const QString before = control<ElidedLabel>(form, "LblName")->fullText();

        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->click();
        VY_SETTLE();
        QCOMPARE(control<ElidedLabel>(form, "LblName")->fullText(), before);
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->click();
        VY_SETTLE();
        QCOMPARE(control<ElidedLabel>(form, "LblName")->fullText(), QStringLiteral("Wójcik"));
        QCOMPARE(AppParamsFile::read(f.iniPath(), {}).params.name, QStringLiteral("Wójcik"));
    }
};

QTEST_MAIN(TestEmployeeName)
#include "tst_employeename.moc"
