#include "app/statedump.h"

#include "app/tabbedform.h"
#include "booking/positiontracker.h"
#include "widgets/timefield.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

namespace {

QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString number(const QVariant &v)
{
    return v.isValid() ? QStringLiteral(" #") + v.toString() : QString();
}

// The widgets in the order they were placed: parents before children, siblings in order.
// The inner buttons of a tab strip or a spin box are not the app's controls.
void collect(QObject *parent, QList<QWidget *> &out)
{
    QObjectList children = parent->children();
    if (auto *stack = qobject_cast<QStackedWidget *>(parent)) {
        children.clear(); // tab pages in the order of their tabs
        for (int i = 0; i < stack->count(); ++i)
            children.append(stack->widget(i));
    }
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        out.append(w);
        if (!qobject_cast<QTabBar *>(w) && !qobject_cast<QAbstractSpinBox *>(w)
            && !qobject_cast<QComboBox *>(w))
            collect(w, out);
    }
}

} // namespace

QStringList dumpState(QWidget *root)
{
    QStringList out;
    QList<QWidget *> widgets;
    collect(root, widgets);
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        // A tab page that is not the current one is hidden by the tab control, not by the app.
        const bool page = w->parentWidget() && qobject_cast<QStackedWidget *>(w->parentWidget());
        const QString hidden = w->isHidden() && !page ? QStringLiteral(" (hidden)") : QString();
        const QString disabled = !w->isEnabled() ? QStringLiteral(" (disabled)") : QString();
        const QVariant state = w->property("stateText");
        if (state.isValid()) {
            out << name + QStringLiteral(": ") + state.toString() + hidden;
        } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            QWidget *page = tabs->currentWidget();
            out << name + QStringLiteral(": ") + (page ? page->objectName() : QString())
                    + QLatin1Char(' ') + tabs->tabText(tabs->currentIndex());
            for (int i = 0; i < tabs->count(); ++i)
                out << QStringLiteral("%1[%2]: %3 %4")
                           .arg(name)
                           .arg(i)
                           .arg(tabs->widget(i)->objectName(), tabs->tabText(i));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            out << QStringLiteral("%1: selected %2%3")
                       .arg(name)
                       .arg(combo->currentIndex())
                       .arg(hidden);
            for (int i = 0; i < combo->count(); ++i)
                out << QStringLiteral("%1[%2]: %3%4")
                           .arg(name)
                           .arg(i)
                           .arg(oneLine(combo->itemText(i)), number(combo->itemData(i)));
        } else if (auto *list = qobject_cast<QListWidget *>(w)) {
            out << QStringLiteral("%1: selected %2").arg(name).arg(list->currentRow());
            for (int i = 0; i < list->count(); ++i)
                out << QStringLiteral("%1[%2]: %3%4")
                           .arg(name)
                           .arg(i)
                           .arg(oneLine(list->item(i)->text()),
                               number(list->item(i)->data(Qt::UserRole)));
        } else if (auto *grid = qobject_cast<QTableWidget *>(w)) {
            QStringList header;
            for (int c = 0; c < grid->columnCount(); ++c) {
                auto *item = grid->horizontalHeaderItem(c);
                header << (item ? item->text() : QString());
            }
            out << QStringLiteral("%1[h]: %2").arg(name, header.join(QLatin1String(" | ")));
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < grid->columnCount(); ++c) {
                    auto *item = grid->item(r, c);
                    cells << (item ? oneLine(item->text()) : QString());
                }
                out << QStringLiteral("%1[%2]: %3")
                           .arg(name)
                           .arg(r)
                           .arg(cells.join(QLatin1String(" | ")));
            }
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            out << name + QStringLiteral(": ")
                    + (check->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            QString text = oneLine(button->text());
            if (text.isEmpty())
                text = QLatin1Char('(') + button->accessibleName() + QLatin1Char(')');
            out << name + QStringLiteral(": ") + text
                    + (button->isChecked() ? QStringLiteral(" [pressed]") : QString()) + disabled
                    + hidden;
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            out << name + QStringLiteral(": ") + oneLine(label->text()) + hidden;
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            out << name + QStringLiteral(": ") + edit->text()
                    + (edit->isReadOnly() ? QStringLiteral(" (read-only)") : QString());
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            out << name + QStringLiteral(": ") + QString::number(spin->value());
        } else if (auto *time = qobject_cast<TimeField *>(w)) {
            out << name + QStringLiteral(": ") + time->text()
                    + (time->isRefused() ? QStringLiteral(" (refused)") : QString());
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            out << QStringLiteral("%1: %2 lines").arg(name).arg(memo->document()->blockCount());
        } else {
            // Containers (panels, bars, the splitter): their name, and whether they are hidden.
            out << name + QStringLiteral(":") + hidden;
        }
    }
    // The scanner is no widget: its state on a line of its own.
    if (const QObject *scanner = root->findChild<QObject *>(QStringLiteral("Scanner")))
        out << QStringLiteral("Scan: ") + scanner->property("stateText").toString();
    // Not a control: the position the next punch would carry, and where it comes from.
    if (auto *form = qobject_cast<TabbedForm *>(root))
        out << QStringLiteral("Location: ") + form->services().position.stateText();
    return out;
}
