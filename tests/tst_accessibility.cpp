// What a screen reader gets from the window, read through QAccessible in this process (no
// accessibility bus): every visible control of every tab has a name, the log tells its newest
// line.
#include "support/formfixture.h"
#include "support/warnings.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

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
        out << QStringLiteral("%1 %2").arg(int(iface->role())).arg(o ? o->objectName() : QStringLiteral("?"));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        unnamed(iface->child(i), out, seen, depth + 1);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void everyControlHasAName()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int i = 0; i < form.TC1->count(); ++i) {
            form.TC1->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QStringList missing;
            int seen = 0;
            unnamed(QAccessible::queryAccessibleInterface(&form), missing, seen);
            QVERIFY(seen >= 8); // the tab items and the end button at least
            QVERIFY2(missing.isEmpty(),
                     qPrintable(QStringLiteral("tab %1: ").arg(i) + missing.join(QLatin1String(", "))));
        }
    }

    void logTellsItsLastLine()
    {
        FormFixture f;
        TabbedForm &form = f.start();
        form.MemoAdd(QStringLiteral("erste Zeile"));
        form.MemoAdd(QStringLiteral("letzte Zeile"));
        QAccessibleInterface *memo = QAccessible::queryAccessibleInterface(form.Memo1);
        QVERIFY(memo);
        QCOMPARE(memo->text(QAccessible::Description), QStringLiteral("letzte Zeile"));
        QVERIFY(!memo->text(QAccessible::Name).isEmpty());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
