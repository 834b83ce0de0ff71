/*
 * Walks a widget tree depth-first, in child order, and translates captions and accessible names
 * through the given function. TranslateCaptions starts at the root's children, translateChildren
 * skips children that are windows, and translate decides for each widget type whether to rewrite
 * its own text, go down into its children, or stop. Descent stops at labels, booking areas, corner
 * buttons, pickers, spin boxes, item views and tab bars. Scroll areas pass on to their content
 * widget only, and tab controls pass on to each page's children.
 */
#include "widgets/translatecaptions.h"

#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

namespace {

using Translate = std::function<QString(const QString &)>;

void translate(QWidget *widget, const Translate &tr);

void translateChildren(QWidget *parent, const Translate &tr)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow())
            translate(w, tr);
    }
}

void translate(QWidget *widget, const Translate &tr)
{
    if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
        // A tab page's content, scrolled: its captions are the page's.
        if (scroll->widget())
            translate(scroll->widget(), tr);
        return;
    }
    if (widget->objectName().startsWith(QLatin1String("qt_")))
        return; // the toolkit's own parts
    // What a screen reader says follows the language too.
    if (!widget->accessibleName().isEmpty())
        widget->setAccessibleName(tr(widget->accessibleName()));

    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // The employee's name label keeps its text, but its accessible name has already been
        // translated above.
        if (label->objectName() != QLatin1String("LblName"))
            label->setText(tr(label->text()));
        return;
    }
    if (auto *area = qobject_cast<BookingArea *>(widget)) {
        // Through the area, so what it tells a screen reader and the state dump follows.
        area->setText(tr(area->text()));
        return;
    }
    if (auto *button = qobject_cast<CornerButton *>(widget)) {
        button->setText(tr(button->text()));
        return;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, tr(tabs->tabText(i)));
        // Pages are entered through translateChildren, so a page widget's own accessible name is
        // left as it is.
        for (int i = 0; i < tabs->count(); ++i)
            translateChildren(tabs->widget(i), tr);
        return;
    }
    if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
        || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTabBar *>(widget))
        return;
    translateChildren(widget, tr);
}

} // namespace

void TranslateCaptions(QWidget *root, const Translate &translate)
{
    if (root)
        translateChildren(root, translate);
}
