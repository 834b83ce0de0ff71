// The window's captions in another language, and the language picker.
#include "app/appdialogs.h"
#include "app/applylanguage.h"
#include "app/qttranslation.h"
#include "app/services.h"
#include "app/tabbedform.h"
#include "base/clock.h"
#include "base/log.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "i18n/translator.h"
#include "settings/languagechoice.h"
#include "settings/settingstab.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/dialogrecorder.h"
#include "support/warnings.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/elidedlabel.h"
#include "widgets/picker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// A documents folder with VYAPP.INI and a working folder with VYAPP.s3db holding VYAPPLANG.
struct Install {
    // Removed when the test ends, together with the INI file and the database inside it.
    QTemporaryDir dir;
    AppOptions options;
    DialogRecorder dialogs;
    // A fixed clock keeps whatever the form stamps with the time the same on every run.
    FixedClock clock{QDateTime(QDate(2024, 3, 4), QTime(8, 0))};

    // The INI bytes are written unchanged. Each pair becomes a VYAPPLANG row with GER and ENG
    // filled and the other language columns left null.
    Install(const QByteArray &ini, const Pairs &translations)
    {
        QVERIFY(dir.isValid());
        options.documentsDir = dir.filePath(QStringLiteral("docs"));
        options.workDir = dir.filePath(QStringLiteral("work"));
        options.layout = AppOptions::Layout::Desktop;
        QVERIFY(QDir().mkpath(options.documentsDir));
        QVERIFY(QDir().mkpath(options.workDir));
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();

        // A connection name of its own, so it does not clash with the one the application opens on
        // the same file.
        Database db(QStringLiteral("fixture"));
        QVERIFY(db.open(dbPath()));
        QVERIFY(db.run(QStringLiteral("create table VYAPPLANG (GER STRING, ENG STRING, FRA STRING,"
                                      " SPA STRING, ITA STRING, POL STRING)")));
        for (const auto &[ger, eng] : translations)
            QVERIFY(db.run(
                QStringLiteral("insert into VYAPPLANG (GER, ENG) values (?, ?)"), {ger, eng}));
    }

    QString iniPath() const
    {
        return QDir(options.documentsDir).filePath(QStringLiteral("VYAPP.INI"));
    }
    QString dbPath() const { return QDir(options.workDir).filePath(QStringLiteral("VYAPP.s3db")); }

    // The rows are read in rowid order, which is insertion order. This lets a test compare the
    // captions the window added against their expected order. If the file cannot be opened, the
    // result is an empty list.
    QStringList collected() const
    {
        Database db(QStringLiteral("check"));
        if (!db.open(dbPath()))
            return {};
        QStringList out;
        for (const QSqlRecord &r :
            db.run(QStringLiteral("select GER from VYAPPLANG order by rowid")).rows)
            out << r.value(0).toString();
        return out;
    }
};

// The lines end in CRLF. The comment line and the [other] section let pickerWritesCodeForNextStart
// check that rewriting sprache keeps everything else. The name bytes are UTF-8 for the test's
// "Müller, Hans".
const QByteArray EnglishIni = "[vyapp]\r\nkennung=4711\r\nname=M\xc3\xbcller, Hans\r\n"
                              "conn=127.0.0.1:1\r\ntimeout=3\r\nlocation=0\r\nsprache=ENG\r\n"
                              "; set up by the admin\r\n[other]\r\nkey=value\r\n";

// What the window shows as captions, in its order.
// The captions and the accessible names, in the order the window places them.
const QStringList WindowCaptions{"VY.mobile V3.1", "Ende", "VY", "PR", "BU", "UR", "KO", "WF", "SE",
    "Kommen - Gehen", "Abwesenheitsgrund", "Kostenstelle buchen", "QR-Code Kostenstelle scannen",
    "Kostenstelle Code", "Kostenstellen", "Buchen", "Projekte", "Arbeiten",
    "QR-Code Projekt scannen", "Projekt buchen ...", "Tag", "Woche", "Monat", "<<", ">>",
    "Buchungen aktualisieren", "Warten auf den Server", "Buchungsjournal", "Uhrzeit", "Buchungstyp",
    "Status oder Kostenstelle", "Urlaubskonten aktualisieren", "Urlaubskonten",
    "Zeitkonten aktualisieren", "Zeitkonten", "Anträge aktualisieren", "Anträge", "Kennung",
    "Server", "Timeout [sec]", "Location enabled", "Sprache", "Einstellungen sichern",
    "Aktualisieren (AWG+KostSt)", "Uhrzeit - Buchungen senden", "Projekte aktualisieren",
    "Protokoll", "Fenstergröße ändern"};

template <typename T>
T *child(QWidget *root, const char *name)
{
    // A missing widget logs a warning, and failOnUnexpectedWarnings turns that warning into a test
    // failure rather than a quiet null.
    T *w = root->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

} // namespace

class TstApplyLanguage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }
    void startTranslatesCaptions();
    void captionsInWindowOrder_data();
    void captionsInWindowOrder();
    void pickerWritesCodeForNextStart();
    void pickerCodes_data();
    void pickerCodes();
    void qtButtonsInTheDeviceLanguage_data();
    void qtButtonsInTheDeviceLanguage();
};

// One row per Qt translation. The "C" locale has none, so Qt's own English captions remain.
void TstApplyLanguage::qtButtonsInTheDeviceLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::newRow("German") << "de_DE"
                            << "&Ja"
                            << "&Nein";
    QTest::newRow("French") << "fr_FR"
                            << "&Oui"
                            << "&Non";
    QTest::newRow("Spanish") << "es_ES" << QString::fromUtf8("&Sí") << "&No";
    QTest::newRow("Italian") << "it_IT" << QString::fromUtf8("&Sì") << "&No";
    QTest::newRow("Polish") << "pl_PL"
                            << "&Tak"
                            << "&Nie";
    QTest::newRow("no translation") << "C"
                                    << "&Yes"
                                    << "&No";
}

// The correction's question: Qt's own Yes and No follow the device's language.
void TstApplyLanguage::qtButtonsInTheDeviceLanguage()
{
    QFETCH(QString, locale);
    QTranslator *installed = installQtTranslation(*QCoreApplication::instance(), QLocale(locale));
    // The translator is removed and deleted whichever way the test leaves, so the next row and the
    // next test start without it.
    const auto removed = qScopeGuard([installed] {
        if (installed) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
        }
    });
    // A translator is expected exactly for the locales that are not "C".
    QCOMPARE(installed != nullptr, locale != QLatin1String("C"));

    MessageBoxDialogs boxes;
    // confirm returns a pending task; the box appears asynchronously, and the loop below polls the
    // top-level widgets until a visible one is found.
    QCoro::Task<bool> asked = boxes.confirm(QStringLiteral("Buchung ausführen?"));
    QMessageBox *box = nullptr;
    QTRY_VERIFY([&box] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                box = b;
        }
        return box != nullptr;
    }());
    QTEST(box->button(QMessageBox::Yes)->text(), "yes");
    QTEST(box->button(QMessageBox::No)->text(), "no");
    box->button(QMessageBox::No)->click();
    // Clicking No must settle the task as false.
    QCOMPARE(QCoro::waitFor(std::move(asked)), false);
}

void TstApplyLanguage::startTranslatesCaptions()
{
    // Some pairs have German keys the window never looks up as captions ("Transfer Language File",
    // the name, "Deutsch"). The checks below show that those texts stay as they were.
    Install install(EnglishIni,
        {{"Projekte", "Projects"}, {"SE", "SET"}, {"Kommen - Gehen", "Clock in - out"},
            {"Einstellungen sichern", "Save settings"}, {"Ende", "End"},
            {"Transfer Language File", "Transfer"},
            {QStringLiteral("Müller, Hans"), "Miller, Hans"}, {"Deutsch", "German"},
            {"Kostenstellen", "Cost centres"}, {"Projekt buchen ...", "Book project ..."}});
    AppServices services(install.clock, install.dialogs);
    TabbedForm form(install.options, services);
    // FormCreate runs the whole start-up: it reads the INI's sprache=ENG and applies the captions.
    form.FormCreate();

    QCOMPARE(child<QLabel>(&form, "Label5")->text(), QStringLiteral("Projects"));
    QCOMPARE(control<QTabWidget>(form, "TC1")->tabText(6), QStringLiteral("SET"));
    QCOMPARE(control<CornerButton>(tabPage<PunchTab>(form, "TIVY"), "CBKoGeBuchen")->text(),
        QStringLiteral("Clock in - out"));
    // A booking area's caption, and what it tells a screen reader and the state dump.
    BookingArea *area = control<BookingArea>(tabPage<ProjectTab>(form, "TIPROJEKT"), "BtnPRBuch");
    QCOMPARE(area->text(), QStringLiteral("Book project ..."));
    QCOMPARE(area->accessibleDescription(), QStringLiteral("Book project ..."));
    QVERIFY(area->property("stateText").toString().startsWith(QStringLiteral("Book project ...")));
    QCOMPARE(
        control<CornerButton>(tabPage<SettingsTab>(form, "TISettings"), "CBSaveParams")->text(),
        QStringLiteral("Save settings"));
    // Untouched: the employee's name, plain buttons, the language names.
    QCOMPARE(control<ElidedLabel>(form, "LblName")->text(), QStringLiteral("Müller, Hans"));
    QCOMPARE(control<QToolButton>(form, "BtnEnde")->text(), QStringLiteral("Ende"));
    QCOMPARE(control<QPushButton>(tabPage<SettingsTab>(form, "TISettings"), "BtnSprache")->text(),
        QStringLiteral("Transfer Language File"));
    QCOMPARE(
        control<QComboBox>(tabPage<SettingsTab>(form, "TISettings"), "CboSprache")->itemText(0),
        QStringLiteral("Deutsch"));
    // A picker's header is looked up by the fill that follows, not by the captions.
    QCOMPARE(control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboKostSt")->itemText(0),
        QStringLiteral("Cost centres"));

    // Every caption without a row was collected; nothing but captions was.
    const QStringList rows = install.collected();
    // The table starts with only the pairs above, so finding every other caption proves that
    // lookups without a row add a row.
    for (const QString &caption : WindowCaptions)
        QVERIFY2(rows.contains(caption), qPrintable(caption));
    QVERIFY(rows.contains(QStringLiteral("Abwesenheitsgrund")));
    // The camera picture's accessible name follows the language too.
    QVERIFY(rows.contains(QStringLiteral("Kamerabild")));
    // Neither empty text, the employee number, the name, nor texts outside the caption set may
    // become rows.
    for (const char *other :
        {"", "Englisch", "4711", "Ko/Ge", "Zeiterfassung buchen ...", "LblName"})
        QVERIFY2(!rows.contains(QLatin1String(other)), other);
    // Lookups before the table was opened (the missing tables of a new database) stay
    // German and are not collected.
    QVERIFY(form.log().lines().contains(
        QStringLiteral("Tabelle KONTEN nicht vorhanden: <Parameter sichern")));
    QVERIFY(!rows.contains(QStringLiteral("Tabelle KONTEN nicht vorhanden:")));
    QVERIFY(install.dialogs.messages.isEmpty());
}

void TstApplyLanguage::captionsInWindowOrder_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("collected");
    // The window's own translator also translates the report grids' headers, after the report
    // tabs' captions and before the settings tab's.
    QStringList withHeaders = WindowCaptions;
    // Index of the last report caption plus one. The headers are inserted one after another from
    // there, so they keep their order.
    const qsizetype afterReports = withHeaders.indexOf(QStringLiteral("Anträge")) + 1;
    const QStringList headers{"Wert", "Konto", "Abrechnung", "Jahr", "Antrag", "Fortschritt"};
    for (qsizetype i = 0; i < headers.size(); ++i)
        withHeaders.insert(afterReports + i, headers.at(i));
    QTest::newRow("English collects every caption") << "ENG" << withHeaders;
    // With German in force nothing needs translating, so the table stays empty.
    QTest::newRow("German collects nothing") << "GER" << QStringList();
}

void TstApplyLanguage::captionsInWindowOrder()
{
    QFETCH(QString, language);
    QFETCH(QStringList, collected);

    // A bare INI and an empty VYAPPLANG table, so every caption lookup misses.
    Install install("[vyapp]\r\n", {});
    AppServices services(install.clock, install.dialogs);
    TabbedForm form(install.options, services);
    // As at start-up: the first tab's booking label is empty when the captions are translated.
    control<BookingArea>(tabPage<PunchTab>(form, "TIVY"), "BtnBuchenOK")->setText(QString());
    // The window's own translator on the installed database, without the rest of the start-up.
    QVERIFY(services.db.open(install.dbPath()));
    Translator &translator = services.translator;
    translator.setLanguage(language);

    // Only the caption pass runs here; with ENG, each caption without a row is added in the order
    // the window asks for it.
    form.ApplyLanguage();

    QVERIFY(translator.isOpen());
    QCOMPARE(install.collected(), collected);
    // With no row for "VY", the first tab keeps its German caption.
    QCOMPARE(control<QTabWidget>(form, "TC1")->tabText(0), QStringLiteral("VY"));
    // A translator on an open database with the table present logs nothing.
    QVERIFY(services.log.lines().isEmpty());
}

void TstApplyLanguage::pickerWritesCodeForNextStart()
{
    Install install(
        EnglishIni, {{"Projekte", "Projects"}, {"Erfordert Neustart der APP", "Restart required"}});
    AppServices services(install.clock, install.dialogs);
    TabbedForm form(install.options, services);
    form.FormCreate();
    // Index 1 is "Englisch", taken from sprache=ENG in the INI.
    QCOMPARE(
        control<QComboBox>(tabPage<SettingsTab>(form, "TISettings"), "CboSprache")->currentIndex(),
        1);
    // Setting the picker from the file at start is not a choice: no notice, no write.
    QVERIFY(install.dialogs.messages.isEmpty());

    control<QComboBox>(tabPage<SettingsTab>(form, "TISettings"), "CboSprache")
        ->setCurrentIndex(5); // "Polnisch"

    QFile file(install.iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines
        = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    QVERIFY(lines.contains(QStringLiteral("sprache=POL")));
    QVERIFY(!lines.contains(QStringLiteral("sprache=ENG")));
    // Every other key, the comment and the second section must survive the rewrite.
    for (const QString &kept : {QStringLiteral("kennung=4711"), QStringLiteral("name=Müller, Hans"),
             QStringLiteral("conn=127.0.0.1:1"), QStringLiteral("timeout=3"),
             QStringLiteral("location=0"), QStringLiteral("; set up by the admin"),
             QStringLiteral("[other]"), QStringLiteral("key=value")})
        QVERIFY2(lines.contains(kept), qPrintable(kept));

    // The notice in the language still in force, shown and logged; this run stays English.
    QCOMPARE(install.dialogs.messages, QStringList{QStringLiteral("Restart required")});
    QCOMPARE(form.log().lines().last(), QStringLiteral("Restart required"));
    // The new code only takes effect at the next start; the running translator still answers in
    // English.
    QCOMPARE(services.translator.language(), QStringLiteral("ENG"));
    QCOMPARE(
        services.translator.getSprache(QStringLiteral("Projekte")), QStringLiteral("Projects"));
    QCOMPARE(child<QLabel>(&form, "Label5")->text(), QStringLiteral("Projects"));
}

void TstApplyLanguage::pickerCodes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    // Indexes outside the list, -1 and 6, fall back to GER.
    QTest::newRow("none selected") << -1 << "GER";
    QTest::newRow("Deutsch") << 0 << "GER";
    QTest::newRow("Englisch") << 1 << "ENG";
    QTest::newRow("Italienisch") << 4 << "ITA";
    QTest::newRow("Polnisch") << 5 << "POL";
    QTest::newRow("beyond the list") << 6 << "GER";
    // An empty code marks the row whose file cannot be written; the index is then irrelevant to
    // the result.
    QTest::newRow("file cannot be written") << 2 << "";
}

void TstApplyLanguage::pickerCodes()
{
    QFETCH(int, index);
    QFETCH(QString, code);

    QTemporaryDir dir;
    const bool writable = !code.isEmpty();
    const QString path = dir.filePath(QStringLiteral("VYAPP.INI"));
    // A folder in the file's place makes opening it for writing fail.
    if (!writable) // a folder where the file should be
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("VYAPP.INI")));
    Database db;
    Log log;
    // The translator sits on a database that was never opened, so the notice comes out in German.
    Translator translator(db, log);
    DialogRecorder dialogs;

    // The return value reports whether the choice was written to the file.
    QCOMPARE(LanguageChoice::CboSpracheChange(path, index, translator, dialogs, log), writable);

    if (writable) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("sprache=") + code));
        QCOMPARE(dialogs.messages, QStringList{QStringLiteral("Erfordert Neustart der APP")});
        QCOMPARE(log.lines(), QStringList{QStringLiteral("Erfordert Neustart der APP")});
    } else {
        // No restart notice for a choice that was not kept.
        QVERIFY(QFileInfo(path).isDir());
        // The only dialog is the error report, and the log holds that single error line.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(!dialogs.messages.contains(QStringLiteral("Erfordert Neustart der APP")));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("Error@CboSpracheChange")));
    }
}

QTEST_MAIN(TstApplyLanguage)
#include "tst_applylanguage.moc"
