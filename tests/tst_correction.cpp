// The booking correction on the journal's day view: its checks, the question, the punch it
// sends for the day shown, and what follows the answer.
#include "app/appdialogs.h"
#include "base/log.h"
#include "booking/correctionpanel.h"
#include "booking/punchtab.h"
#include "demoserver.h"
#include "settings/settingscontroller.h"
#include "store/database.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"
#include "views/journaltab.h"
#include "widgets/cornerbutton.h"
#include "widgets/picker.h"
#include "widgets/timefield.h"

#include <QAccessible>
#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using Reply = FakeServer::Reply;

namespace {

// Every punch request in these tests starts with this path; each row's argument is appended to it.
const QString SavePunchPath = QStringLiteral("/datasnap/rest/VYKURest/SavePunch/0001_0");

// TYP 0 rows become absence reasons and TYP 1 rows cost centres, and LNR becomes the entry's
// number (Arzt gives 3, Lager gives 12). A failed QVERIFY returns from this helper only.
void addRow(Database &db, const QString &kurz, const QString &text, int lnr, int typ)
{
    QVERIFY(db.run(QStringLiteral("insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)"),
                  {text, kurz, lnr, typ})
                .ok);
}

} // namespace

// init gives every test a new FakeServer and FormFixture and sets a German locale, so dialog texts
// read "Montag 09.12.2024". cleanup deletes the form before the server it talks to.
class TestCorrection : public QObject {
    Q_OBJECT

    FakeServer *m_fake = nullptr;
    FormFixture *m_f = nullptr;

    // Now is Monday 9 December 2024 08:15:42; the journal shows that day.
    TabbedForm &start(
        const QString &server = {}, AppOptions::Layout layout = AppOptions::Layout::Desktop)
    {
        // An empty server means the fake. After adding the rows, the punch tab's pickers are
        // filled, and the panel's entries come from the same lists. The journal switches to the
        // day view, where the panel is visible. Finally the requests are cleared, so only requests
        // made by the test are counted.
        m_f->startFor(server.isEmpty() ? m_fake->address() : server, layout);
        TabbedForm &form = *m_f->form;
        Database &db = form.services().db;
        addRow(db, QStringLiteral("U"), QStringLiteral("Urlaub"), 1, 0);
        addRow(db, QStringLiteral("A"), QStringLiteral("Arzt"), 3, 0);
        addRow(db, QStringLiteral("4711"), QStringLiteral("Lager"), 12, 1);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchTag")->click();
        (void)settled();
        m_fake->clearRequests();
        return form;
    }
    Picker *picker(const char *name) const
    {
        return m_f->form->findChild<Picker *>(QLatin1String(name));
    }
    TimeField *timeEdit() const
    {
        return m_f->form->findChild<TimeField *>(QStringLiteral("EdtTime"));
    }
    CornerButton *button() const
    {
        return m_f->form->findChild<CornerButton *>(QStringLiteral("cbBuch"));
    }
    // Type, entry and time, then a tap on "Buchen".
    void book(int type, int entry, QTime time)
    {
        // The type is set first: choosing a type refills the entry list and resets it to index 0,
        // which would undo an entry set before it.
        picker("CboBTyp")->setCurrentIndex(type);
        picker("CboKStat")->setCurrentIndex(entry);
        timeEdit()->setTime(time);
        button()->click();
        VY_SETTLE();
    }
    // The window shown with the journal's tab in front, so the time field can be clicked.
    static bool showJournal(TabbedForm &form)
    {
        // Makes current the tab page that contains the journal, then shows the window. Real mouse
        // clicks and focus need the window to be active.
        for (int i = 0; i < control<QTabWidget>(form, "TC1")->count(); ++i) {
            if (control<QTabWidget>(form, "TC1")
                    ->widget(i)
                    ->isAncestorOf(tabPage<JournalTab>(form, "TIBuchungen")))
                control<QTabWidget>(form, "TC1")->setCurrentIndex(i);
        }
        form.show();
        return QTest::qWaitForWindowActive(&form);
    }
    QStringList savePunches() const { return m_fake->paths(QStringLiteral("SavePunch")); }

private Q_SLOTS:
    void init()
    {
        failOnUnexpectedWarnings();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_fake = new FakeServer;
        // The getZeitBuch reply holds one record at 07:00 (Kommt), which refreshShowsTheNewPunch
        // later finds in the grid.
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")));
        m_fake->setDefault(QStringLiteral("getZeitBuch"),
            Reply::envelope(QStringLiteral("OK_202412090700,Kommt,,;")));
        m_f = new FormFixture;
    }
    void cleanup()
    {
        // The form goes first, while the server it may still talk to exists.
        delete m_f;
        delete m_fake;
        QLocale::setDefault(QLocale::c());
    }

    // The journal's RectBuchKorr is the CorrectionPanel itself: 41 px high, shown in the day view
    // and hidden in the week view, with fixed widths for its controls.
    void panelInTheJournal()
    {
        TabbedForm &form = start();
        auto *panel = control<QFrame>(tabPage<JournalTab>(form, "TIBuchungen"), "RectBuchKorr");
        QCOMPARE(panel, static_cast<QFrame *>(tabPage<CorrectionPanel>(form, "RectBuchKorr")));
        QCOMPARE(panel->objectName(), QStringLiteral("RectBuchKorr"));
        QCOMPARE(panel->height(), 41);
        QVERIFY(!panel->isHidden()); // the day view
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchWoche")->click();
        VY_SETTLE();
        QVERIFY(panel->isHidden());
        QCOMPARE(timeEdit()->width(), 79);
        QCOMPARE(picker("CboBTyp")->width(), 91);
        QCOMPARE(button()->width(), 106);
    }

    // Ko/Ge and Status list the absence reasons under the header "Abwesenheitsgrund", and Kostst.
    // lists the cost centres under "Kostenstellen". Each type change resets the entry to the
    // header (index 0). The Status list equals the punch tab's CboAWG.
    void typeSwapsTheEntries()
    {
        TabbedForm &form = start();
        Picker *types = picker("CboBTyp");
        Picker *entries = picker("CboKStat");
        QCOMPARE(types->entryTexts(), QStringList({"Ko/Ge", "Status", "Kostst."}));
        QCOMPARE(
            entries->entryTexts(), QStringList({"Abwesenheitsgrund", "U - Urlaub", "A - Arzt"}));
        entries->setCurrentIndex(2);
        types->setCurrentIndex(2);
        QCOMPARE(entries->entryTexts(), QStringList({"Kostenstellen", "4711 - Lager"}));
        QCOMPARE(entries->number(1), 12);
        QCOMPARE(entries->currentIndex(), 0);
        entries->setCurrentIndex(1);
        types->setCurrentIndex(1);
        QCOMPARE(entries->entryTexts(),
            control<Picker>(tabPage<PunchTab>(form, "TIVY"), "CboAWG")->entryTexts());
        QCOMPARE(entries->number(2), 3);
        QCOMPARE(entries->currentIndex(), 0);
    }

    // The argument reads _yyyyMMddhhmm_kind_reason_costcentre_ followed by two -1. Kind is 0 for
    // Ko/Ge, 5 for Status and 1 for Kostst., and reason and cost centre are the entry's LNR or 0.
    // The two -1 match the LON and LAT that answers() finds stored.
    void check_data()
    {
        QTest::addColumn<int>("type"); // 0 Ko/Ge, 1 Status, 2 Kostst.
        QTest::addColumn<int>("entry"); // in CboKStat, 0 the header
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("daysAhead"); // days stepped forward in the journal
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("question"); // empty: not looked at
        QTest::addColumn<QString>("argument"); // what follows "SavePunch/0001_0"; empty: none

        const QString noTime = QStringLiteral("Bitte Uhrzeit angeben");
        // Status with only the header chosen gives the message, no question, and nothing is sent.
        QTest::newRow("Status with the header is refused")
            << 1 << 0 << QTime(0, 0) << 0 << "Bitte Status oder Kostenstelle angeben"
            << ""
            << "";
        // A status may be booked at 00:00.
        QTest::newRow("Status, Arzt, midnight")
            << 1 << 2 << QTime(0, 0) << 0 << ""
            << QString::fromUtf8(
                   "Montag 09.12.2024 00:00\nAbwesenheit\n\nA - Arzt\n\nBuchung ausführen?")
            << "_202412090000_5_3_0_-1_-1_";
        // After three steps forward in the journal, the punch carries 12 December.
        QTest::newRow("Status three days ahead") << 1 << 1 << QTime(9, 30) << 3 << ""
                                                 << ""
                                                 << "_202412120930_5_1_0_-1_-1_";
        // For Ko/Ge, 00:00 counts as no time, even with a reason chosen.
        QTest::newRow("Ko/Ge at midnight, even with a reason")
            << 0 << 2 << QTime(0, 0) << 0 << noTime << ""
            << "";
        // Now is 08:15:42. 08:16 lies in the future and is refused, while 08:15 in a later row is
        // accepted, so the check compares whole minutes.
        QTest::newRow("Ko/Ge a minute after now")
            << 0 << 0 << QTime(8, 16) << 0
            << QString::fromUtf8("Buchungzeit grösser aktuelle Uhrzeit, bitte korrigieren") << ""
            << "";
        QTest::newRow("Ko/Ge this minute, with a reason")
            << 0 << 2 << QTime(8, 15) << 0 << ""
            << QString::fromUtf8(
                   "Montag 09.12.2024 08:15\nAutomatik\n\nA - Arzt\n\nBuchung ausführen?")
            << "_202412090815_0_3_0_-1_-1_";
        // Kostst. with only the header is allowed and sends 0 as the cost centre. The entry line
        // in the question stays empty, and "Kostenstelle " keeps its trailing blank.
        QTest::newRow("Kostst. with the header: no cost centre, no entry line")
            << 2 << 0 << QTime(7, 5) << 0 << ""
            << QString::fromUtf8("Montag 09.12.2024 07:05\nKostenstelle \n\n\nBuchung ausführen?")
            << "_202412090705_1_0_0_-1_-1_";
        QTest::newRow("Kostst. with a cost centre") << 2 << 1 << QTime(7, 5) << 0 << ""
                                                    << ""
                                                    << "_202412090705_1_0_12_-1_-1_";
    }

    void check()
    {
        QFETCH(int, type);
        QFETCH(int, entry);
        QFETCH(QTime, time);
        QFETCH(int, daysAhead);
        QFETCH(QString, message);
        QFETCH(QString, question);
        QFETCH(QString, argument);
        TabbedForm &form = start();
        for (int i = 0; i < daysAhead; ++i)
            control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchplus")->click();
        // The one question is answered yes, so every accepted row goes on to send.
        m_f->dialogs.answers = {true};

        book(type, entry, time);

        // A refusal shows exactly one message and asks no question. An accepted row shows no
        // message and exactly one question.
        QCOMPARE(m_f->dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(m_f->dialogs.questions.size(), message.isEmpty() ? 1 : 0);
        if (!question.isEmpty())
            QCOMPARE(m_f->dialogs.questions.first(), question);
        QCOMPARE(savePunches(),
            argument.isEmpty() ? QStringList() : QStringList{SavePunchPath + argument});
        // The kind and the time are written at every tap, checked or not.
        QCOMPARE(kindCode(tabPage<CorrectionPanel>(form, "RectBuchKorr")->pendingPunch().Art),
            QList<int>({0, 5, 1}).at(type));
        QCOMPARE(tabPage<CorrectionPanel>(form, "RectBuchKorr")->pendingPunch().Zeit.time(), time);
    }

    // A real click on the hours ("hours": between their first two characters) or on the
    // minutes ("minutes": between their two digits, where the field shows "HH:mm").
    void clickOn(const QString &part)
    {
        auto *text = timeEdit()->findChild<QLineEdit *>();
        QVERIFY(text && text->isVisible());
        const bool hours = part == QLatin1String("hours");
        // Minutes are found by position only when the text has exactly the five characters of
        // "HH:mm".
        if (!hours)
            QCOMPARE(text->text().size(), 5);
        const int wanted = hours ? 1 : 4;
        const int y = text->height() / 2;
        int x = 0;
        while (x < text->width() && text->cursorPositionAt(QPoint(x, y)) != wanted)
            ++x;
        QVERIFY2(x < text->width(), qPrintable(part));
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, y));
        VY_SETTLE();
        // The click must leave the focus in the time field, or the typed keys would go elsewhere.
        QVERIFY(timeEdit()->hasFocus());
    }

    // The rows show that typing after a click on the hours replaces the whole text, while typing
    // after a click on the minutes replaces only the minutes. For example, "7" on the hours gives
    // 07:00, and "4" on the minutes gives "07:4", which is refused. A refused text stays visible,
    // and the description gives the reason. Every case runs in both layouts.
    void timeAsTyped_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<QTime>("before"); // the time shown before the click
        QTest::addColumn<QString>("click"); // hours, minutes
        QTest::addColumn<QString>("typed"); // "<Delete>": the key
        QTest::addColumn<QString>("shown"); // once the field has lost the focus
        QTest::addColumn<QString>("why"); // the field's description; empty: a time, booked
        QTest::addColumn<QString>("argument"); // what follows "SavePunch/0001_0"

        struct Case {
            const char *name;
            QTime before;
            const char *click;
            const char *typed;
            const char *shown;
            const char *why;
            const char *argument;
        };
        // 19:45 shares no digit with 07:30, so leftovers from the old time would be visible.
        const QTime evening(19, 45);
        const char *const hours = "Stunden nur von 0 bis 23";
        const char *const minutes = "Minuten nur von 0 bis 59";
        const char *const shape = "Uhrzeit als hh:mm eingeben";
        const Case cases[] = {
            {"\"0730\" on the hours", evening, "hours", "0730", "07:30", "",
                "_202412090730_0_0_0_-1_-1_"},
            {"\"730\" on the hours", evening, "hours", "730", "07:30", "",
                "_202412090730_0_0_0_-1_-1_"},
            {"\"7:30\" on the hours", evening, "hours", "7:30", "07:30", "",
                "_202412090730_0_0_0_-1_-1_"},
            {"\"07:30\" on the hours", evening, "hours", "07:30", "07:30", "",
                "_202412090730_0_0_0_-1_-1_"},
            {"\"7.30\" on the hours", evening, "hours", "7.30", "07:30", "",
                "_202412090730_0_0_0_-1_-1_"},
            {"\"7\" on the hours: the whole hour, not 07:45", evening, "hours", "7", "07:00", "",
                "_202412090700_0_0_0_-1_-1_"},
            {"\"45\" on the minutes", QTime(4, 30), "minutes", "45", "04:45", "",
                "_202412090445_0_0_0_-1_-1_"},
            {"\"05\" on the minutes", QTime(7, 59), "minutes", "05", "07:05", "",
                "_202412090705_0_0_0_-1_-1_"},
            {"\"2400\" is refused", QTime(7, 0), "hours", "2400", "2400", hours, ""},
            {"\"25:00\" is refused", QTime(7, 0), "hours", "25:00", "25:00", hours, ""},
            {"\"7:60\" is refused", QTime(7, 0), "hours", "7:60", "7:60", minutes, ""},
            {"\"abc\" is refused", QTime(7, 0), "hours", "abc", "abc", shape, ""},
            {"\"4\" on the minutes is refused, not 07:40", QTime(7, 30), "minutes", "4", "07:4",
                shape, ""},
            {"\"60\" on the minutes is refused", QTime(7, 30), "minutes", "60", "07:60", minutes,
                ""},
            {"everything deleted is refused", QTime(7, 30), "hours", "<Delete>", "",
                "Bitte Uhrzeit angeben", ""},
        };
        // Each case is added twice, with the layout name appended to its row name.
        for (const auto &[layout, name] : {std::pair{AppOptions::Layout::Desktop, "desktop"},
                 std::pair{AppOptions::Layout::Phone, "phone"}}) {
            for (const Case &c : cases)
                QTest::addRow("%s, %s", c.name, name)
                    << layout << c.before << c.click << c.typed << c.shown << c.why << c.argument;
        }
    }

    void timeAsTyped()
    {
        // A real click, then real key presses: the punch sent carries the time shown, or the
        // field shows what was typed, says why it is no time and nothing is booked.
        QFETCH(AppOptions::Layout, layout);
        QFETCH(QTime, before);
        QFETCH(QString, click);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, why);
        QFETCH(QString, argument);
        TabbedForm &form = start({}, layout);
        QVERIFY(showJournal(form));
        m_f->dialogs.answers = {true};
        // Ko/Ge, so only the time decides whether the punch goes through.
        picker("CboBTyp")->setCurrentIndex(0); // Ko/Ge
        timeEdit()->setTime(before);
        clickOn(click);
        // In the "everything deleted" row, a single Delete after the click on the hours leaves the
        // field empty.
        if (typed == QLatin1String("<Delete>"))
            QTest::keyClick(timeEdit(), Qt::Key_Delete);
        else
            QTest::keyClicks(timeEdit(), typed);
        VY_SETTLE();
        // On to the next control: the field shows the time it gives, or what was typed.
        QTest::keyClick(timeEdit(), Qt::Key_Tab);
        VY_SETTLE();
        QVERIFY(!timeEdit()->hasFocus());
        QCOMPARE(timeEdit()->text(), shown);
        // The reason is read through the accessibility description, which is empty when the time
        // is accepted.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(timeEdit());
        QCOMPARE(read->text(QAccessible::Description), why);
        // A refused field's base colour differs from the neighbouring picker's; an accepted field
        // matches it.
        const QColor ground = timeEdit()->palette().color(QPalette::Base);
        const QColor around = picker("CboKStat")->palette().color(QPalette::Base);
        // Drawn so: the ground right of the text.
        {
            auto *text = timeEdit()->findChild<QLineEdit *>();
            const QImage drawn = timeEdit()->grab().toImage();
            // The pixel 3 px inside the line edit's right edge, at mid height, scaled to device
            // pixels because grab() returns a device-pixel image. It must show the palette's Base
            // colour, so the marking is really drawn.
            const QPoint spot = text->geometry().topRight() + QPoint(-3, text->height() / 2);
            QCOMPARE(QColor(drawn.pixel(spot * drawn.devicePixelRatio())).name(), ground.name());
        }
        if (why.isEmpty()) {
            QCOMPARE(timeEdit()->time(), QTime::fromString(shown, QStringLiteral("HH:mm")));
            QVERIFY(!timeEdit()->isRefused());
            QCOMPARE(ground, around);
        } else {
            QVERIFY(!timeEdit()->time().isValid());
            QVERIFY(timeEdit()->isRefused());
            QVERIFY2(ground != around, qPrintable(ground.name()));
        }

        QTest::mouseClick(button(), Qt::LeftButton);
        VY_SETTLE();
        // Accepted: the question starts with the day, the date and the shown time, followed by a
        // newline.
        if (why.isEmpty()) {
            QCOMPARE(m_f->dialogs.messages, QStringList());
            QCOMPARE(m_f->dialogs.questions.size(), 1);
            QVERIFY2(m_f->dialogs.questions.first().startsWith(
                         QStringLiteral("Montag 09.12.2024 ") + shown + QLatin1Char('\n')),
                qPrintable(m_f->dialogs.questions.first()));
            QCOMPARE(savePunches(), QStringList{SavePunchPath + argument});
        } else {
            // Whatever the description said, the tap reports "Bitte Uhrzeit angeben", asks
            // nothing, sends nothing, and leaves the typed text and the marking in place.
            QCOMPARE(m_f->dialogs.messages, QStringList{"Bitte Uhrzeit angeben"});
            QCOMPARE(m_f->dialogs.questions, QStringList());
            QCOMPARE(savePunches(), QStringList());
            // Still there to be corrected, and still marked.
            QCOMPARE(timeEdit()->text(), shown);
            QVERIFY(timeEdit()->isRefused());
        }
    }

    void refusedForEveryType_data()
    {
        QTest::addColumn<int>("type"); // 0 Ko/Ge, 1 Status, 2 Kostst.
        QTest::newRow("Ko/Ge") << 0;
        QTest::newRow("Status, with a reason chosen") << 1;
        QTest::newRow("Kostst.") << 2;
    }

    // Entry 1 is chosen so that only the time can be wrong. "25" on the hours is refused for every
    // type. After a new click on the hours, "5" gives 05:00, and exactly one punch with that time
    // is sent.
    void refusedForEveryType()
    {
        // A status is booked at any time, 00:00 included, but never at a time that is none.
        QFETCH(int, type);
        TabbedForm &form = start();
        QVERIFY(showJournal(form));
        m_f->dialogs.answers = {true};
        picker("CboBTyp")->setCurrentIndex(type);
        picker("CboKStat")->setCurrentIndex(1);
        clickOn(QStringLiteral("hours"));
        QTest::keyClicks(timeEdit(), QStringLiteral("25"));
        button()->click();
        VY_SETTLE();
        QCOMPARE(m_f->dialogs.messages, QStringList{"Bitte Uhrzeit angeben"});
        QCOMPARE(m_f->dialogs.questions, QStringList());
        QCOMPARE(savePunches(), QStringList());
        QCOMPARE(timeEdit()->text(), QStringLiteral("25"));
        // Typed again as a time, it is booked.
        clickOn(QStringLiteral("hours"));
        QTest::keyClicks(timeEdit(), QStringLiteral("5"));
        button()->click();
        VY_SETTLE();
        QCOMPARE(savePunches().size(), 1);
        QVERIFY(savePunches().first().contains(QStringLiteral("_202412090500_")));
    }

    // Adds a VYAPPLANG table that pairs the German reason with English, opens the translator and
    // switches to ENG. The refused field's description must then come out in English.
    void refusalToldInTheLanguage()
    {
        // A screen reader hears why in the language of the run, like every other text.
        TabbedForm &form = start();
        QVERIFY(showJournal(form));
        Database &db = form.services().db;
        QVERIFY(db.run(QStringLiteral("create table VYAPPLANG (GER STRING, ENG STRING)")).ok);
        QVERIFY(db.run(QStringLiteral("insert into VYAPPLANG (GER, ENG) values (?, ?)"),
                      {QStringLiteral("Stunden nur von 0 bis 23"),
                          QStringLiteral("Hours only from 0 to 23")})
                    .ok);
        QVERIFY(form.services().translator.open());
        form.services().translator.setLanguage(QStringLiteral("ENG"));
        clickOn(QStringLiteral("hours"));
        QTest::keyClicks(timeEdit(), QStringLiteral("25"));
        QCOMPARE(QAccessible::queryAccessibleInterface(timeEdit())->text(QAccessible::Description),
            QStringLiteral("Hours only from 0 to 23"));
    }

    // Starting from 10:30, the hours step by one hour and the minutes by one minute: two steps up,
    // then one down. Every way of stepping runs in both layouts.
    void stepThePartUnderTheCursor_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<QString>("part"); // hours, minutes
        QTest::addColumn<QString>("how"); // keys, wheel, arrows
        QTest::addColumn<QTime>("up2"); // from 10:30, after two steps up
        QTest::addColumn<QTime>("down1"); // and one down
        for (const auto &[layout, name] : {std::pair{AppOptions::Layout::Desktop, "desktop"},
                 std::pair{AppOptions::Layout::Phone, "phone"}}) {
            for (const char *how : {"keys", "wheel", "arrows"}) {
                QTest::addRow("hours by %s, %s", how, name)
                    << layout << "hours" << how << QTime(12, 30) << QTime(11, 30);
                QTest::addRow("minutes by %s, %s", how, name)
                    << layout << "minutes" << how << QTime(10, 32) << QTime(10, 31);
            }
        }
    }

    void stepThePartUnderTheCursor()
    {
        QFETCH(AppOptions::Layout, layout);
        QFETCH(QString, part);
        QFETCH(QString, how);
        TabbedForm &form = start({}, layout);
        QVERIFY(showJournal(form));
        TimeField *field = timeEdit();
        field->setTime(QTime(10, 30));
        auto *text = field->findChild<QLineEdit *>();
        // The keys and the arrows step what the click chose; the wheel what lies under it.
        if (how != QLatin1String("wheel"))
            clickOn(part);
        // The first pixel over the wanted part, in the field's coordinates, used as the wheel
        // event's position.
        QPoint over; // the part, in the field's coordinates
        for (int x = 0; x < text->width(); ++x) {
            const QPoint at(x, text->height() / 2);
            if (text->cursorPositionAt(at) == (part == QLatin1String("hours") ? 1 : 4)) {
                over = text->mapToParent(at);
                break;
            }
        }
        // Filled like the spin box's own option, with its button symbols copied, so subControlRect
        // gives the rects of the arrows the field actually shows.
        QStyleOptionSpinBox opt;
        opt.initFrom(field);
        opt.subControls = QStyle::SC_All;
        opt.buttonSymbols = field->buttonSymbols();
        const auto step = [&](bool up) {
            if (how == QLatin1String("keys")) {
                QTest::keyClick(field, up ? Qt::Key_Up : Qt::Key_Down);
            } else if (how == QLatin1String("wheel")) {
                // An angle delta of 120 is one wheel notch. The event is sent straight to the
                // field at the position over the part.
                QWheelEvent wheel(over, field->mapToGlobal(over), QPoint(),
                    QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
                QApplication::sendEvent(field, &wheel);
            } else {
                const QRect arrow = field->style()->subControlRect(QStyle::CC_SpinBox, &opt,
                    up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, field);
                QTest::mouseClick(field, Qt::LeftButton, {}, arrow.center());
            }
            VY_SETTLE();
        };
        step(true);
        step(true);
        QTEST(field->time(), "up2");
        step(false);
        QTEST(field->time(), "down1");
        // After stepping, the text shows the new time as "HH:mm".
        QCOMPARE(field->text(), field->time().toString(QStringLiteral("HH:mm")));
    }

    // "stored" is the expected number of VYAPPBUCH rows, and -1 means the table is not queried. A
    // server that cannot be reached leads to a stored, booked punch. OK_ERR_IMSI shows both
    // messages, books nothing, but still refreshes. A dropped table with no server keeps the input
    // and reports the SQLite error.
    void answers_data()
    {
        QTest::addColumn<QString>("server"); // fake, closed
        QTest::addColumn<QByteArray>("savePunch");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("booked"); // "gebucht!" in the log
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<bool>("inputKept");
        QTest::addColumn<int>("stored");

        // The raw JSON body carrying "OK_" as the result.
        const QByteArray ok = R"({"result":["OK_"]})";
        QTest::newRow("No: nothing sent, input kept")
            << "fake" << ok << false << false << QStringList{} << false << false << true << 0;
        QTest::newRow("Yes: booked, refreshed, ready for the next")
            << "fake" << ok << true << false << QStringList{} << true << true << false << 0;
        // The server cannot be reached in this row, so the empty body never matters.
        QTest::newRow("server down: stored, booked") << "closed" << QByteArray() << true << false
                                                     << QStringList{} << true << true << false << 1;
        QTest::newRow("identifier unknown: both messages")
            << "fake" << QByteArray(R"({"result":["OK_ERR_IMSI"]})") << true << false
            << QStringList{QString::fromUtf8("Kennung nicht im Personalstamm\nBuchung gelöscht"),
                   "Kennung nicht in Personalstamm"}
            << false << true << false << 0;
        QTest::newRow("neither sent nor stored: input kept, nothing booked")
            << "closed" << QByteArray() << true << true
            << QStringList{"Buchung konnte nicht gespeichert werden\nno such table: VYAPPBUCH"}
            << false << false << true << -1;
    }

    void answers()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, savePunch);
        QFETCH(bool, answer);
        QFETCH(bool, dropTable);
        // Set before start(), which clears the recorded requests but not the default replies.
        m_fake->setDefault(QStringLiteral("SavePunch"), Reply::raw(savePunch, "application/json"));
        TabbedForm &form = start(server == QLatin1String("fake") ? QString() : closedPortAddress());
        if (dropTable)
            QVERIFY(form.services().db.run(QStringLiteral("drop table VYAPPBUCH")).ok);
        QSignalSpy refresh(tabPage<CorrectionPanel>(form, "RectBuchKorr"),
            &CorrectionPanel::journalRefreshRequested);
        m_f->dialogs.answers = {answer};
        // Only log lines added by this booking are searched for "gebucht!".
        const int logBefore = int(form.log().lines().size());

        // Status with entry 2 (A - Arzt, LNR 3) at 10:00.
        book(1, 2, QTime(10, 0));

        QCOMPARE(m_f->dialogs.questions.size(), 1);
        QTEST(m_f->dialogs.messages, "messages");
        QTEST(form.log().lines().mid(logBefore).contains(QStringLiteral("gebucht!")), "booked");
        QFETCH(bool, refreshed);
        QCOMPARE(refresh.size(), refreshed ? 1 : 0);
        if (server == QLatin1String("fake"))
            QCOMPARE(m_fake->paths(QStringLiteral("getZeitBuch")).size(), refreshed ? 1 : 0);
        QFETCH(bool, inputKept);
        // The time and the entry go back to 00:00 and the header after the punch was sent or
        // stored, but stay when the answer was No or nothing could be saved.
        QCOMPARE(timeEdit()->time(), inputKept ? QTime(10, 0) : QTime(0, 0));
        QCOMPARE(picker("CboKStat")->currentIndex(), inputKept ? 2 : 0);
        QCOMPARE(picker("CboBTyp")->currentIndex(), 1); // the type stays
        // SavePunch reaches the fake only when the answer is yes and the fake is the server in
        // use.
        QCOMPARE(savePunches().size(), answer && server == QLatin1String("fake") ? 1 : 0);
        QFETCH(int, stored);
        // With the table dropped (-1), there is nothing to query.
        if (stored >= 0) {
            const SqlResult rows = form.services().db.run(
                QStringLiteral("select ZEIT,ART,STAT,KOSTST,LON,LAT from VYAPPBUCH"));
            QCOMPARE(int(rows.rows.size()), stored);
            if (stored == 1) {
                const QSqlRecord &r = rows.rows.first();
                // ZEIT is stored as "yyyy-MM-dd hh:mm:ss". ART 5 is Status and STAT 3 is Arzt's
                // LNR, and LON and LAT are -1 as in the request.
                QCOMPARE(r.value(0).toString(), QStringLiteral("2024-12-09 10:00:00"));
                QCOMPARE(r.value(1).toInt(), 5);
                QCOMPARE(r.value(2).toInt(), 3);
                QCOMPARE(r.value(4).toDouble(), -1.0);
                QCOMPARE(r.value(5).toDouble(), -1.0);
            }
        }
    }

    // After a booking answered yes, the journal reloads from getZeitBuch, and the 07:00 record
    // from init's fake reply appears in the second row.
    void refreshShowsTheNewPunch()
    {
        TabbedForm &form = start();
        m_f->dialogs.answers = {true};
        book(1, 2, QTime(10, 0));
        QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        QVERIFY(rowCount(grid) >= 2);
        QCOMPARE(cellText(grid, 1, 1), QStringLiteral("07:00"));
    }

    // A demo server with a new database on a free port and a clock fixed at Monday 08:15. The
    // reasons are loaded from it, and the journal steps back to Sunday. A status booked there at
    // 00:00 must appear in the grid as "00:00 | Abwesenheit | <reason>".
    void demoServerJournalShowsTheCorrection()
    {
        QTemporaryDir serverDir;
        DemoServer server;
        QString error;
        QVERIFY2(server.openDatabase(serverDir.filePath(QStringLiteral("demo.s3db")), true, &error),
            qPrintable(error));
        QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        server.setClock([] { return QDateTime(QDate(2024, 12, 9), QTime(8, 15)); });
        TabbedForm &form = m_f->startFor(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QCoro::waitFor(control<SettingsController>(form, "SettingsController")
                           ->Btn_UpdateAWGClick()); // the reasons from the server
        control<CornerButton>(tabPage<JournalTab>(form, "TIBuchungen"), "BtnBuchTag")->click();
        VY_SETTLE();
        tabPage<JournalTab>(form, "TIBuchungen")->BtnBuchMinClick(); // Sunday, 8 December
        m_f->dialogs.answers = {true};
        book(1, 1, QTime(0, 0));
        const QString entry = picker("CboKStat")->itemText(1);
        QVERIFY(m_f->dialogs.questions.value(0).contains(entry));
        // The reason text is the entry minus its "<number> - " prefix: an entry "X - Text" gives
        // "Text".
        const QString reason = entry.mid(entry.indexOf(QStringLiteral(" - ")) + 3);
        QTableView *grid = gridOf(tabPage<JournalTab>(form, "TIBuchungen"));
        QStringList rows;
        for (int r = 0; r < rowCount(grid); ++r)
            rows << cellText(grid, r, 1) + QStringLiteral(" | ") + cellText(grid, r, 2)
                    + QStringLiteral(" | ") + cellText(grid, r, 3);
        QVERIFY2(rows.contains(QStringLiteral("00:00 | Abwesenheit | ") + reason),
            qPrintable(rows.join(QLatin1Char('\n'))));
    }

    // SavePunch answers after 400 ms, and at 200 ms, while the first booking is still on its way,
    // the timer notes whether the button is disabled and calls cbBuchClick directly. Two yes
    // answers are queued, yet only one question and one request may occur, and the button is
    // enabled again at the end.
    void tapWhileOnItsWayIsIgnored()
    {
        m_fake->setDefault(
            QStringLiteral("SavePunch"), Reply::envelope(QStringLiteral("OK_")).delayed(400));
        start();
        m_f->dialogs.answers = {true, true};
        bool disabled = false;
        QTimer::singleShot(200, m_f->form.get(), [&] {
            disabled = !button()->isEnabled();
            QCoro::waitFor(tabPage<CorrectionPanel>(*m_f->form, "RectBuchKorr")->cbBuchClick());
        });
        book(1, 2, QTime(10, 0));
        QVERIFY(disabled);
        QCOMPARE(savePunches().size(), 1);
        QCOMPARE(m_f->dialogs.questions.size(), 1);
        QVERIFY(button()->isEnabled());
    }

    // Polls every 10 ms until the confirm box is shown and visible, notes whether No is its
    // default button, and clicks No. confirm must then return false.
    void questionBoxDefaultsToNo()
    {
        QWidget parent;
        MessageBoxDialogs boxes(&parent);
        bool defaultIsNo = false;
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &parent, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No modal widget exists until the box opens, so the timer keeps polling until then.
            if (!box || !box->isVisible())
                return;
            poll.stop();
            seen = true;
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            box->button(QMessageBox::No)->click();
        });
        poll.start();
        QVERIFY(!QCoro::waitFor(boxes.confirm(QStringLiteral("Buchung ausführen?"))));
        QVERIFY(seen);
        QVERIFY(defaultIsNo);
    }
};

QTEST_MAIN(TestCorrection)
#include "tst_correction.moc"
