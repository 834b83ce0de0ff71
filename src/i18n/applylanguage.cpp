#include "i18n/applylanguage.h"

#include "app/cornerbutton.h"
#include "booking/bookingarea.h"
#include "i18n/translator.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace {

void translate(QWidget *widget, Translator &translator);

void translateChildren(QWidget *parent, Translator &translator)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow())
            translate(w, translator);
    }
}

void translate(QWidget *widget, Translator &translator)
{
    if (widget->objectName().startsWith(QLatin1String("qt_")))
        return; // the toolkit's own parts

    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->objectName() != QLatin1String("LblName"))
            label->setText(translator.getSprache(label->text()));
        return;
    }
    if (auto *area = qobject_cast<BookingArea *>(widget)) {
        // Through the area, so what it tells a screen reader and the state dump follows.
        area->setText(translator.getSprache(area->text()));
        return;
    }
    if (auto *button = qobject_cast<CornerButton *>(widget)) {
        button->setText(translator.getSprache(button->text()));
        return;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        // The tab items first, then the pages in the order of their tabs.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, translator.getSprache(tabs->tabText(i)));
        for (int i = 0; i < tabs->count(); ++i)
            translate(tabs->widget(i), translator);
        return;
    }
    // Pickers, number fields, lists and grids hold no captions of the window; their entries
    // and headers are translated where they are filled.
    if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
        || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTabBar *>(widget))
        return;
    translateChildren(widget, translator);
}

} // namespace

void ApplyLanguage(QWidget *window, Translator &translator)
{
    if (!window || !translator.open())
        return;
    translateChildren(window, translator);
}
