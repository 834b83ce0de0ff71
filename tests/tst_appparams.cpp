// Reading and writing VYAPP.INI.
#include "base/livesettings.h"
#include "settings/appparams.h"
#include "settings/settingstab.h"
#include "support/controls.h"
#include "support/warnings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Started as "tst_appparams --save-into <path> <kennung>": saves once, prints the outcome.
constexpr char SaveChildArg[] = "--save-into";

int saveChild(const char *path, const char *kennung)
{
    AppParams p;
    p.kennung = QString::fromUtf8(kennung);
    // This name makes the saved file longer than 20 bytes, so in the "cut off after a few bytes"
    // row the write fails part-way instead of at the first byte.
    p.name = QStringLiteral("A name long enough to need more than a few bytes of the disk");
    p.conn = QStringLiteral("10.0.0.5:5001");
    QString error;
    const bool ok = AppParamsFile::save(QString::fromLocal8Bit(path), p, &error);
    // The parent checks that the line starts with the outcome word, and on failure that some
    // reason text follows it.
    std::printf("%s %s\n", ok ? "saved" : "failed", error.toLocal8Bit().constData());
    // The exit code is always 0: the parent only checks for a normal exit and reads the outcome
    // from stdout.
    return 0;
}

} // namespace

// All slots work on VYAPP.INI inside one temporary directory that lives as long as the test
// object. Because init() removes the file, every test and every data row starts with no file.
class TestAppParams : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Every helper and test uses this single file name inside m_dir.
    QString path() const { return m_dir.filePath(QStringLiteral("VYAPP.INI")); }
    // Truncates, so the file holds exactly the given bytes. If the open fails, QVERIFY returns
    // from this helper only; the calling test goes on, but it is already marked failed.
    void write(const QByteArray &content)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // Returns an empty array when the file cannot be opened, so callers see a missing file the
    // same way as an empty one.
    QByteArray content() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // The rows show that the time-out field clamps to the range 2..20: "25" and "30" become 20,
    // and "1" becomes 2.
    void typedTimeout_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("in range") << "5" << 5;
        QTest::newRow("two digits in range") << "12" << 12;
        QTest::newRow("over the maximum: the maximum") << "25" << 20;
        QTest::newRow("far over") << "30" << 20;
        QTest::newRow("under the minimum: the minimum") << "1" << 2;
    }

    // What the user types into the time-out field is what the next request uses.
    void typedTimeout()
    {
        QFETCH(QString, typed);
        LiveSettings live;
        SettingsTab tab(live);
        QSpinBox *field = control<QSpinBox>(&tab, "EdTimeout");
        // Focus and select-all make the typed keys replace the whole value instead of adding to
        // it. Return then commits the value.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // Both the spin box and LiveSettings must hold the clamped value, so the clamping reaches
        // the live setting as well as the display.
        QTEST(field->value(), "value");
        QTEST(live.timeoutSeconds(), "value");
    }

    void init()
    {
        failOnUnexpectedWarnings();
        // The next test or row starts without a file, which read() treats as "no file".
        QFile::remove(path());
    }

    // Where the kennung column is "<random>", the value came from the generator passed to read().
    // Other rows keep the identifier read from the file.
    void read_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QString>("kennung");
        QTest::addColumn<bool>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("sprache");
        QTest::addColumn<int>("pickerIndex");

        // Must match the string returned by the generator lambda in read(), so these rows prove
        // the generator's value was used.
        const QString rnd = QStringLiteral("<random>");
        QTest::newRow("no file") << QByteArray() << rnd << true << "name, vorname"
                                 << "127.0.0.1:5001" << 2 << "GER" << 0;
        // An identifier that is present but empty stays empty. Only a missing file or "LEER" gets
        // the generated value.
        QTest::newRow("kennung present but empty")
            << QByteArray("[vyapp]\nkennung=\n") << "" << true << "name, vorname"
            << "127.0.0.1:5001" << 2 << "GER" << 0;
        QTest::newRow("kennung LEER")
            << QByteArray("[vyapp]\nkennung=LEER\n") << rnd << true << "name, vorname"
            << "127.0.0.1:5001" << 2 << "GER" << 0;
        // Out-of-range values clamp like the spin box (30 becomes 20). Text that is not a number,
        // as in the next row, falls back to the default 2.
        QTest::newRow("timeout above range") << QByteArray("[vyapp]\nkennung=0001\ntimeout=30\n")
                                             << "0001" << true << "name, vorname"
                                             << "127.0.0.1:5001" << 20 << "GER" << 0;
        QTest::newRow("timeout not a number") << QByteArray("[vyapp]\nkennung=0001\ntimeout=abc\n")
                                              << "0001" << true << "name, vorname"
                                              << "127.0.0.1:5001" << 2 << "GER" << 0;
        // The order of keys does not matter: timeout comes before kennung here.
        QTest::newRow("timeout in range")
            << QByteArray("[vyapp]\ntimeout=7\nkennung=7\n") << "7" << true << "name, vorname"
            << "127.0.0.1:5001" << 7 << "GER" << 0;
        // The language is matched case-sensitively. "ger" is kept as text in sprache, but the
        // picker selects nothing (-1). "POL" selects index 5.
        QTest::newRow("language lower case selects nothing")
            << QByteArray("[vyapp]\nkennung=1\nsprache=ger\n") << "1" << true << "name, vorname"
            << "127.0.0.1:5001" << 2 << "ger" << -1;
        QTest::newRow("language POL")
            << QByteArray("[vyapp]\nkennung=1\nsprache=POL\n") << "1" << true << "name, vorname"
            << "127.0.0.1:5001" << 2 << "POL" << 5;
        // location is read only as a number. "true" is treated like a missing key (default true),
        // 0 means false, and any other number, such as 2, means true.
        QTest::newRow("location as a word counts as missing")
            << QByteArray("[vyapp]\nkennung=1\nlocation=true\n") << "1" << true << "name, vorname"
            << "127.0.0.1:5001" << 2 << "GER" << 0;
        QTest::newRow("location 0")
            << QByteArray("[vyapp]\nkennung=1\nlocation=0\n") << "1" << false << "name, vorname"
            << "127.0.0.1:5001" << 2 << "GER" << 0;
        QTest::newRow("location 2 is true")
            << QByteArray("[vyapp]\nkennung=1\nlocation=2\n") << "1" << true << "name, vorname"
            << "127.0.0.1:5001" << 2 << "GER" << 0;
        QTest::newRow("name with comma and umlauts")
            << QByteArray("[vyapp]\nkennung=0001\nname=M\xc3\xbcller, J\xc3\xb6rg\n"
                          "conn=https://zeit.example.com/\n")
            << "0001" << true << QString::fromUtf8("Müller, Jörg") << "https://zeit.example.com/"
            << 2 << "GER" << 0;
        // A 100000-byte name reads back as its first 100 characters.
        QTest::newRow("a long name is cut")
            << "[vyapp]\nkennung=1\nname=" + QByteArray(100000, 'W') + "\n"
            << "1" << true << QString(100, QLatin1Char('W')) << "127.0.0.1:5001" << 2 << "GER" << 0;
        // The literal is split because "\x01C" would be taken as a single hex escape. The tab and
        // the \x01 each become one blank.
        QTest::newRow("control characters in the name become blanks")
            << QByteArray("[vyapp]\nkennung=1\nname=A\tB\x01"
                          "C\n")
            << "1" << true << "A B C"
            << "127.0.0.1:5001" << 2 << "GER" << 0;
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, kennung);
        // An empty file column means nothing is written, so read() sees no file at all.
        if (!file.isEmpty())
            write(file);
        // The lambda stands in for the random identifier. Its result appears only in the rows that
        // expect "<random>".
        const auto r = AppParamsFile::read(path(), [] { return QStringLiteral("<random>"); });
        // ok holds even when no file exists, so a missing file is not a failure.
        QVERIFY(r.ok);
        QCOMPARE(r.params.kennung, kennung);
        QTEST(r.params.location, "location");
        QTEST(r.params.name, "name");
        QTEST(r.params.conn, "conn");
        QTEST(r.params.timeout, "timeout");
        QTEST(r.params.sprache, "sprache");

        // The settings tab shows the same, and selects the language exactly.
        LiveSettings live;
        SettingsTab tab(live);
        // applyParams fills the tab's widgets and also the LiveSettings passed to its constructor,
        // as the checks on live below show.
        tab.applyParams(r.params);
        QTEST(control<QComboBox>(&tab, "CboSprache")->currentIndex(), "pickerIndex");
        QCOMPARE(control<QLineEdit>(&tab, "EdtKennung")->text(), kennung);
        // The identifier field stays editable after the parameters are applied.
        QVERIFY(!control<QLineEdit>(&tab, "EdtKennung")->isReadOnly());
        QTEST(live.timeoutSeconds(), "timeout");
        QCOMPARE(live.kennung(), kennung);
        // Reading never creates the file.
        QCOMPARE(QFile::exists(path()), !file.isEmpty());
    }

    // Draws 200 identifiers, and each must parse as an integer between 0 and 999998. Reading a
    // missing file with an empty generator ({}) must still give an identifier of that shape.
    void randomIdentifierIsInRange()
    {
        for (int i = 0; i < 200; ++i) {
            bool ok = false;
            const int n = AppParamsFile::randomKennung().toInt(&ok);
            QVERIFY(ok);
            QVERIFY(n >= 0 && n <= 999998);
        }
        const auto r = AppParamsFile::read(path(), {});
        // Either "0" or one to six digits with no leading zero: "42" matches, "042" and "1234567"
        // do not.
        QVERIFY(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,5})$"))
                    .match(r.params.kennung)
                    .hasMatch());
    }

    void unreadableFileIsAFailure()
    {
        // A directory with the file's name makes both read and save fail. save must also fill in a
        // reason.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("VYAPP.INI"))); // a folder, not a file
        const auto r = AppParamsFile::read(path(), {});
        QVERIFY(!r.ok);
        QString error;
        AppParams p;
        QVERIFY(!AppParamsFile::save(path(), p, &error));
        QVERIFY(!error.isEmpty());
        // Removed here because init() only calls QFile::remove, which does not remove a directory.
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("VYAPP.INI")));
    }

    // save creates the missing "new/Documents" folders. saveSprache then changes the language in
    // that same file, and read returns the new value.
    void saveCreatesTheDocumentsFolder()
    {
        const QString nested = m_dir.filePath(QStringLiteral("new/Documents/VYAPP.INI"));
        AppParams p;
        p.kennung = QStringLiteral("0001");
        QVERIFY(AppParamsFile::save(nested, p));
        QVERIFY(AppParamsFile::saveSprache(nested, QStringLiteral("ENG")));
        QCOMPARE(AppParamsFile::read(nested, {}).params.sprache, QStringLiteral("ENG"));
    }

    // A disk that fills up while the file is written: the write fails part-way, the old file
    // stays byte for byte and the failure is reported. The child process may write only
    // fileLimit bytes per file (as if the disk were full after them).
    void fullDiskKeepsTheOldFile_data()
    {
        // A limit of 0 makes the first byte fail, 20 fails part-way through the write, and 4096
        // leaves room for the whole file.
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("nothing fits") << 0 << "failed";
        QTest::newRow("cut off after a few bytes") << 20 << "failed";
        QTest::newRow("room enough") << 4096 << "saved";
    }

    // The old file holds an admin comment and an unknown key foo=bar. This shows that a successful
    // save keeps foreign keys, and that a failed save changes nothing.
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, fileLimit);
        QFETCH(QString, outcome);
        const QByteArray old("; written by the admin\n[vyapp]\nkennung=0001\nname=Alt\nfoo=bar\n");
        write(old);

        QProcess child;
        // The modifier runs in the child after fork and before exec, so the file-size limit
        // applies only to the child's writes, never to this test process.
        child.setChildProcessModifier([fileLimit] {
            // Past the limit write() fails with EFBIG instead of killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are equal, so the child cannot raise its own limit.
            const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        // Starts this same binary with exactly the three arguments main recognises, so it goes
        // into saveChild instead of the test run.
        child.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(SaveChildArg), path(), QStringLiteral("0042")});
        // If the child does not finish within 20 s, the row fails instead of hanging.
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QString printed = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        QVERIFY2(printed.startsWith(outcome), qPrintable(printed));
        // On success the new identifier is written and the unknown key from the old file survives.
        if (outcome == QLatin1String("saved")) {
            QVERIFY(content().contains("kennung=0042\n"));
            QVERIFY(content().contains("foo=bar\n"));
        } else {
            // With no room, the file must be exactly the old bytes, and the printed line must
            // carry a reason after "failed".
            QVERIFY2(printed.size() > outcome.size(), "the failure names its reason");
            QCOMPARE(content(), old);
        }
        // No temporary file is left beside it.
        QCOMPARE(
            QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("VYAPP.INI")});
    }

    // Whatever the values hold, each key stays one line: nothing can add a key or a section.
    void saveWritesNoControlCharacter_data()
    {
        // Each row tries to smuggle a line break into one value: LF, CR with a section header, the
        // break inside conn or inside kennung, and NEL, LINE SEPARATOR and NUL.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<QString>("kennung");
        QTest::newRow("line feed adds a key") << "Evil\nkennung=6666"
                                              << "10.0.0.5:5001"
                                              << "0001";
        QTest::newRow("carriage return and a section") << "Evil\r[vyapp]\rkennung=6666"
                                                       << "10.0.0.5:5001"
                                                       << "0001";
        QTest::newRow("in the server") << "Name"
                                       << "10.0.0.5:5001\nkennung=6666"
                                       << "0001";
        QTest::newRow("in the identifier") << "Name"
                                           << "x"
                                           << "0001\nname=other";
        // Mixes U+0085, U+2028 and a NUL character in the name.
        QTest::newRow("next line, line separator, NUL")
            << QStringLiteral("A\u0085B\u2028C") + QChar(0) + "D"
            << "x"
            << "0001";
    }

    void saveWritesNoControlCharacter()
    {
        QFETCH(QString, name);
        QFETCH(QString, conn);
        QFETCH(QString, kennung);
        // A control character already in the file is flattened too.
        write("[vyapp]\nfoo=a\x01"
              "b\n");
        AppParams p;
        p.kennung = kennung;
        p.name = name;
        p.conn = conn;
        QVERIFY(AppParamsFile::save(path(), p));
        const QByteArray c = content();
        // Every byte apart from \n must be at least 0x20, which rules out CR, tab and NUL. UTF-8
        // continuation bytes are at least 0x80 and pass this check, which is why the next line
        // looks for the encodings of U+0085 and U+2028 separately.
        for (const char ch : c)
            QVERIFY2(ch == '\n' || uchar(ch) >= 0x20, qPrintable(QString::number(uchar(ch))));
        QVERIFY(!c.contains("\xc2\x85") && !c.contains("\xe2\x80\xa8"));
        // With the file split at \n, there must be exactly one line starting "kennung=", one
        // starting "name=" and one section header.
        const QList<QByteArray> lines = c.split('\n');
        auto count = [&](const char *start) {
            return std::count_if(lines.begin(), lines.end(),
                [&](const QByteArray &l) { return l.startsWith(start); });
        };
        QCOMPARE(count("kennung="), 1);
        QCOMPARE(count("name="), 1);
        QCOMPARE(count("["), 1);
        // The foreign key's "a\x01b" comes back as "a b".
        QVERIFY(lines.contains("foo=a b"));
        const auto r = AppParamsFile::read(path(), {});
        // The expected read-back: every Other_Control character (LF, CR, tab, NUL, U+0085) and
        // U+2028 becomes one blank. For example, "Evil\nkennung=6666" reads back as "Evil
        // kennung=6666".
        auto blanked = [](QString s) {
            for (QChar &ch : s)
                if (ch.category() == QChar::Other_Control || ch == QChar(0x2028))
                    ch = QLatin1Char(' ');
            return s;
        };
        QCOMPARE(r.params.kennung, blanked(kennung));
        QCOMPARE(r.params.name, blanked(name));
        QCOMPARE(r.params.conn, blanked(conn));
    }

    // The existing file has an admin comment, a language, a foreign key and a second section. save
    // must write its own keys and keep all the rest.
    void saveWritesKeysAndKeepsOthers()
    {
        write("; written by the admin\n[vyapp]\nsprache=ENG\nfoo=bar\n[other]\nx=1\n");
        AppParams p;
        p.kennung = QStringLiteral("0001");
        p.name = QString::fromUtf8("Müller, Hans");
        p.conn = QStringLiteral("10.0.0.5:5001");
        p.timeout = 5;
        p.location = false;
        QVERIFY(AppParamsFile::save(path(), p));
        const QByteArray c = content();
        QVERIFY(!c.startsWith("\xEF\xBB\xBF")); // no byte-order mark
        // location is written as "0", the numeric form that read() accepts. The file's sprache=ENG
        // is still present, although p's language was not set.
        for (const char *line :
            {"kennung=0001\n", "name=M\xc3\xbcller, Hans\n", "conn=10.0.0.5:5001\n", "timeout=5\n",
                "location=0\n", "sprache=ENG\n", "foo=bar\n", "x=1\n", "; written by the admin"})
            QVERIFY2(c.contains(line), line);
        // What was saved reads back the same.
        const auto r = AppParamsFile::read(path(), {});
        QCOMPARE(r.params.name, p.name);
        QCOMPARE(r.params.location, false);

        // saveSprache changes only the language line, and the identifier written earlier stays.
        QVERIFY(AppParamsFile::saveSprache(path(), QStringLiteral("POL")));
        QVERIFY(content().contains("sprache=POL\n"));
        QVERIFY(content().contains("kennung=0001\n"));
    }
};

// Child mode is checked first: with exactly four arguments and --save-into, the process saves once
// and exits without a QApplication or a test run. Otherwise it runs the tests like QTEST_MAIN
// would.
int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], SaveChildArg) == 0)
        return saveChild(argv[2], argv[3]);
    QApplication app(argc, argv);
    TestAppParams test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appparams.moc"
