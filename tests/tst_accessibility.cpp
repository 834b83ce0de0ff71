// What a screen reader gets from the window, read through QAccessible in this process (no
// accessibility bus): every visible control of every tab has a name, the log tells its newest
// line.
#include "booking/punchtab.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/settle.h"
#include "support/warnings.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <tuple>

namespace {

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// The unnamed visible controls below the interface, as "role of object name".
void unnamed(QAccessibleInterface *iface, QStringList &out, int &seen, int depth = 0)
{
    if (!iface || depth > 40)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible || state.offscreen)
        return;
    seen += isControl(iface->role());
    if (isControl(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
        const QObject *o = iface->object();
        out << QStringLiteral("%1 %2")
                   .arg(int(iface->role()))
                   .arg(o ? o->objectName() : QStringLiteral("?"));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        unnamed(iface->child(i), out, seen, depth + 1);
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void everyControlHasAName()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int i = 0; i < control<QTabWidget>(form, "TC1")->count(); ++i) {
            control<QTabWidget>(form, "TC1")->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QStringList missing;
            int seen = 0;
            unnamed(QAccessible::queryAccessibleInterface(&form), missing, seen);
            QVERIFY(seen >= 8); // the tab items and the end button at least
            QVERIFY2(missing.isEmpty(),
                qPrintable(QStringLiteral("tab %1: ").arg(i) + missing.join(QLatin1String(", "))));
        }
    }

    // The whole punch path by keyboard alone: "Kommen - Gehen" with Space, a reason and a cost
    // centre with the arrow keys, the booking area with Return; Tab moves between them in
    // this order.
    void punchByKeyboard()
    {
        FakeServer fake;
        fake.setDefault(
            QStringLiteral("SavePunch"), FakeServer::Reply::envelope(QStringLiteral("OK_")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address());
        for (const auto &[text, kurz, lnr, typ] : QList<std::tuple<QString, QString, int, int>>{
                 {"Arzt", "A", 3, 0}, {"Lager", "4711", 11, 1}})
            QVERIFY(f.services()
                        .db
                        .run(QStringLiteral(
                                 "insert into VYAPPAWG (TEXT,KURZ,LNR,TYP) values (?,?,?,?)"),
                            {text, kurz, lnr, typ})
                        .ok);
        tabPage<PunchTab>(form, "TIVY")->FillAbsenceReasons();
        tabPage<PunchTab>(form, "TIVY")->FillCostCentres();
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));

        auto *koGe = control<QPushButton>(&form, "CBKoGeBuchen");
        koGe->setFocus();
        QTest::keyClick(koGe, Qt::Key_Space);
        VY_SETTLE();
        const QStringList path{
            "CboAWG", "CBKostBuchen", "BtnQRKostSt", "EdtKostSt", "CboKostSt", "BtnBuchenOK"};
        for (const QString &name : path) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
            if (name == QLatin1String("CboAWG") || name == QLatin1String("CboKostSt"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        VY_SETTLE();
        QCOMPARE(fake.paths(QStringLiteral("SavePunch")),
            QStringList{QStringLiteral(
                "/datasnap/rest/VYKURest/SavePunch/0001_0_202412090815_0_3_11_0_0_")});
    }

    void logTellsItsLastLine()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        f.services().log.MemoAdd(QStringLiteral("erste Zeile"));
        f.services().log.MemoAdd(QStringLiteral("letzte Zeile"));
        QAccessibleInterface *memo
            = QAccessible::queryAccessibleInterface(control<QPlainTextEdit>(form, "Memo1"));
        QVERIFY(memo);
        // The memo takes its lines at the next turn of the event loop.
        QTRY_COMPARE(memo->text(QAccessible::Description), QStringLiteral("letzte Zeile"));
        QVERIFY(!memo->text(QAccessible::Name).isEmpty());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
