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
#include <QTableView>
#include <optional>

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

// Whether a widget is hidden by the app (a tab page that is not the current one is hidden by
// the tab control, not by the app), and whether it is disabled, as the lines' endings.
QString hiddenMark(const QWidget *w)
{
    const bool page = w->parentWidget() && qobject_cast<QStackedWidget *>(w->parentWidget());
    return w->isHidden() && !page ? QStringLiteral(" (hidden)") : QString();
}

QString disabledMark(const QWidget *w)
{
    return !w->isEnabled() ? QStringLiteral(" (disabled)") : QString();
}

void dumpTabs(const QString &name, const QTabWidget *tabs, QStringList &out)
{
    const QWidget *page = tabs->currentWidget();
    out << name + QStringLiteral(": ") + (page ? page->objectName() : QString()) + QLatin1Char(' ')
            + tabs->tabText(tabs->currentIndex());
    for (int i = 0; i < tabs->count(); ++i)
        out << QStringLiteral("%1[%2]: %3 %4")
                   .arg(name)
                   .arg(i)
                   .arg(tabs->widget(i)->objectName(), tabs->tabText(i));
}

void dumpCombo(const QString &name, const QComboBox *combo, const QString &hidden, QStringList &out)
{
    out << QStringLiteral("%1: selected %2%3").arg(name).arg(combo->currentIndex()).arg(hidden);
    for (int i = 0; i < combo->count(); ++i)
        out << QStringLiteral("%1[%2]: %3%4")
                   .arg(name)
                   .arg(i)
                   .arg(oneLine(combo->itemText(i)), number(combo->itemData(i)));
}

void dumpList(const QString &name, const QListWidget *list, QStringList &out)
{
    out << QStringLiteral("%1: selected %2").arg(name).arg(list->currentRow());
    for (int i = 0; i < list->count(); ++i)
        out << QStringLiteral("%1[%2]: %3%4")
                   .arg(name)
                   .arg(i)
                   .arg(oneLine(list->item(i)->text()), number(list->item(i)->data(Qt::UserRole)));
}

// A grid: its header line, then each row, its cells' display texts.
void dumpGrid(const QString &name, const QTableView *grid, QStringList &out)
{
    const QAbstractItemModel *model = grid->model();
    const int columns = model ? model->columnCount() : 0;
    const int rows = model ? model->rowCount() : 0;
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    out << QStringLiteral("%1[h]: %2").arg(name, header.join(QLatin1String(" | ")));
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << oneLine(model->data(model->index(r, c)).toString());
        out << QStringLiteral("%1[%2]: %3").arg(name).arg(r).arg(cells.join(QLatin1String(" | ")));
    }
}

QString buttonLine(const QString &name, const QAbstractButton *button, const QWidget *w)
{
    QString text = oneLine(button->text());
    if (text.isEmpty())
        text = QLatin1Char('(') + button->accessibleName() + QLatin1Char(')');
    return name + QStringLiteral(": ") + text
        + (button->isChecked() ? QStringLiteral(" [pressed]") : QString()) + disabledMark(w)
        + hiddenMark(w);
}

// The one line of a control that shows a single value; nothing for the other kinds.
std::optional<QString> valueLine(const QString &name, QWidget *w)
{
    const QString prefix = name + QStringLiteral(": ");
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return prefix + (check->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return buttonLine(name, button, w);
    if (auto *label = qobject_cast<QLabel *>(w))
        return prefix + oneLine(label->text()) + hiddenMark(w);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return prefix + edit->text()
            + (edit->isReadOnly() ? QStringLiteral(" (read-only)") : QString());
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return prefix + QString::number(spin->value());
    if (auto *time = qobject_cast<TimeField *>(w))
        return prefix + time->text()
            + (time->isRefused() ? QStringLiteral(" (refused)") : QString());
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return QStringLiteral("%1: %2 lines").arg(name).arg(memo->document()->blockCount());
    return std::nullopt;
}

// The lines of one named widget.
void dumpWidget(QWidget *w, QStringList &out)
{
    const QString name = w->objectName();
    const QVariant state = w->property("stateText");
    if (state.isValid())
        out << name + QStringLiteral(": ") + state.toString() + hiddenMark(w);
    else if (auto *tabs = qobject_cast<QTabWidget *>(w))
        dumpTabs(name, tabs, out);
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        dumpCombo(name, combo, hiddenMark(w), out);
    else if (auto *list = qobject_cast<QListWidget *>(w))
        dumpList(name, list, out);
    else if (auto *grid = qobject_cast<QTableView *>(w))
        dumpGrid(name, grid, out);
    else if (const std::optional<QString> line = valueLine(name, w))
        out << *line;
    else // containers (panels, bars, the splitter): their name, and whether they are hidden
        out << name + QStringLiteral(":") + hiddenMark(w);
}

} // namespace

QStringList dumpState(QWidget *root)
{
    QStringList out;
    QList<QWidget *> widgets;
    collect(root, widgets);
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            dumpWidget(w, out);
    }
    // The scanner is no widget: its state on a line of its own.
    if (const QObject *scanner = root->findChild<QObject *>(QStringLiteral("Scanner")))
        out << QStringLiteral("Scan: ") + scanner->property("stateText").toString();
    // Not a control: the position the next punch would carry, and where it comes from.
    if (auto *form = qobject_cast<TabbedForm *>(root))
        out << QStringLiteral("Location: ") + form->services().position.stateText();
    return out;
}
