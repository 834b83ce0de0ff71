#include "app/layouts.h"

#include "widgets/timefield.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace Layouts {

namespace {

constexpr QSize PhoneDesign(1080, 1920);
constexpr QSize DesktopDesign(574, 623);
// The phone's type and controls against the desktop design on a full 1080 x 1920 window.
constexpr double PhoneGrowth = 1.5;

QRect availableArea(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), PhoneDesign);
}

// Keeps a window's frame, title bar included, inside the screen's available area: the frame's
// size is known only once the window is shown, so the window is fitted again then.
class ScreenFit final : public QObject {
public:
    explicit ScreenFit(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            fit();
            // Some window managers tell the frame only after the window is mapped.
            QTimer::singleShot(0, this, &ScreenFit::fit);
        }
        return false;
    }

private:
    void fit()
    {
        const QRect available = availableArea(m_window);
        const QRect frame = m_window->frameGeometry();
        const QRect client = m_window->geometry();
        const QSize margins(frame.width() - client.width(), frame.height() - client.height());
        const QSize room = (available.size() - margins).expandedTo(QSize(1, 1));
        m_window->setMinimumSize(m_window->minimumSize().boundedTo(room));
        m_window->resize(m_window->size().boundedTo(room));
        if (!available.contains(m_window->frameGeometry()))
            m_window->move(available.topLeft());
    }

    QWidget *m_window;
};

// The content of every tab page moves into a scroll area that fills the page: the page keeps
// its object name and its place in the tab control, its controls keep their order.
void makePagesScroll(QTabWidget *tabs)
{
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget *page = tabs->widget(i);
        QLayout *content = page->layout();
        if (!content)
            continue;
        QList<QWidget *> children;
        for (QObject *child : page->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow())
                children << w;
        }
        // The layout first, with its widgets (a widget taken out of a layout's widget leaves
        // the layout), then the widgets no layout places; then in their first order again.
        auto *inner = new QWidget;
        inner->setLayout(content);
        for (QWidget *w : children) {
            if (w->parentWidget() != inner)
                w->setParent(inner);
            w->raise();
        }
        auto *scroll = new QScrollArea(page);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(inner);
        scroll->viewport()->setAutoFillBackground(false);
        inner->setAutoFillBackground(false);
        auto *frame = new QVBoxLayout(page);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(scroll);
    }
}

// A control a finger taps: buttons, pickers, edits, number and time fields, the booking areas.
// The inner parts of a picker, a number field, a tab strip or a scroll bar are not.
bool isTouchTarget(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (parent
        && (qobject_cast<const QAbstractSpinBox *>(parent)
            || qobject_cast<const QComboBox *>(parent) || qobject_cast<const QTabBar *>(parent)
            || qobject_cast<const QScrollBar *>(parent)
            || w->objectName().startsWith(QLatin1String("qt_"))))
        return false;
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    // The booking areas: focusable and tapped, but no button.
    return w->focusPolicy() != Qt::NoFocus && w->metaObject()->indexOfSignal("tapped()") >= 0;
}

// The width a number or time field needs in the phone layout: its widest value between the two
// finger-sized arrows, with the edit's margins.
int spinBoxWidth(const QAbstractSpinBox *spin)
{
    QString widest = spin->text();
    if (const auto *number = qobject_cast<const QSpinBox *>(spin)) {
        for (const int v : {number->minimum(), number->maximum()}) {
            const QString text = number->prefix() + QString::number(v) + number->suffix();
            if (text.size() > widest.size())
                widest = text;
        }
    } else if (qobject_cast<const TimeField *>(spin)) {
        widest = typedTimeText(QTime(23, 58));
    }
    const int margins = 16;
    return 2 * TouchTarget + spin->fontMetrics().horizontalAdvance(widest) + margins;
}

// Grows every size the desktop design fixed by the factor, and every control to at least a
// finger's size and its caption's size. Children first, so a bar that holds them grows to fit.
void growForFingers(QWidget *window, double factor)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    std::reverse(widgets.begin(), widgets.end());
    for (QWidget *w : widgets) {
        if (w->isWindow() || qobject_cast<QScrollBar *>(w))
            continue;
        const bool touch = isTouchTarget(w);
        const int floor = touch ? TouchTarget : 0;
        // The caption's room: the control's own size hint; for a bar, what its layout needs.
        QSize needed = w->layout() ? w->layout()->minimumSize() : QSize();
        // A frame's line comes on top of what its layout needs.
        if (const auto *frame = qobject_cast<const QFrame *>(w); frame && w->layout())
            needed += QSize(2 * frame->frameWidth(), 2 * frame->frameWidth());
        if (touch || qobject_cast<QLabel *>(w))
            needed = needed.expandedTo(w->sizeHint());
        // A number or time field never gets narrower than its value and arrows need.
        const auto *spin = qobject_cast<const QAbstractSpinBox *>(w);
        const int spinWidth = spin ? spinBoxWidth(spin) : 0;
        needed.setWidth(std::max(needed.width(), spinWidth));
        const auto grow = [&](int current, int hint) {
            return std::max({static_cast<int>(std::lround(current * factor)), hint, floor});
        };
        const QSize min = w->minimumSize();
        const QSize max = w->maximumSize();
        if (min.width() == max.width())
            w->setFixedWidth(grow(min.width(), needed.width()));
        else if (touch || min.width() > 0)
            w->setMinimumWidth(std::min(grow(min.width(), spinWidth), max.width()));
        if (min.height() == max.height())
            w->setFixedHeight(grow(min.height(), needed.height()));
        else if (touch || min.height() > 0)
            w->setMinimumHeight(std::min(grow(min.height(), needed.height()), max.height()));
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setIconSize(b->iconSize() * factor);
    }
    // Grid and list rows a finger can pick, also in the open list of a picker.
    for (QTableView *grid : window->findChildren<QTableView *>())
        grid->verticalHeader()->setDefaultSectionSize(
            std::max(grid->verticalHeader()->defaultSectionSize(), TouchTarget));
    for (QAbstractItemView *list : window->findChildren<QAbstractItemView *>())
        list->setProperty("minRowHeight", TouchTarget);
}

} // namespace

AppOptions::Layout choose(AppOptions::Layout wanted)
{
    if (wanted != AppOptions::Layout::Auto)
        return wanted;
    // A portrait screen of phone size gets the phone layout; everything else the desktop one.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QSize s = screen->size() * screen->devicePixelRatio();
        if (s.height() > s.width() && s.height() >= 1000)
            return AppOptions::Layout::Phone;
    }
    return AppOptions::Layout::Desktop;
}

QSize phoneWindowSize(QSize available)
{
    QSize size = PhoneDesign.boundedTo(available);
    if (available.width() > available.height())
        size.setWidth(
            std::min(size.width(), size.height() * PhoneDesign.width() / PhoneDesign.height()));
    return size;
}

double phoneScale(QSize window)
{
    const double byHeight = double(window.height()) / PhoneDesign.height();
    const double byWidth = double(window.width()) / PhoneDesign.width();
    return std::max(1.0, PhoneGrowth * std::min(byHeight, byWidth));
}

void apply(AppOptions::Layout layout, const Parts &w)
{
    const bool phone = layout == AppOptions::Layout::Phone;
    const QRect available = availableArea(w.window);
    QTabBar *bar = w.tabs->tabBar();
    // All seven tabs stay visible: they share the strip's width instead of scrolling.
    bar->setExpanding(true);
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideNone);
    makePagesScroll(w.tabs);
    new ScreenFit(w.window);
    if (phone) {
        const QSize size = phoneWindowSize(available.size());
        const double k = phoneScale(size);
        // Type in pixels, grown with the window: the desktop design's 11 as the smallest.
        const auto px = [k](double desktop) { return std::max(11, int(std::lround(desktop * k))); };
        bar->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; min-width: %2px;"
                                          " font-size: %3px; padding: 0 2px; }")
                               .arg(std::max(49, px(40)))
                               .arg(TouchTarget)
                               .arg(px(17)));
        w.tabs->setIconSize(QSize(px(26), px(26)));
        w.endButton->setFixedSize(73, 73);
        w.window->setStyleSheet(
            QStringLiteral("QWidget { font-size: %1px; }"
                           "#Label1 { font-size: %2px; font-weight: bold; }"
                           "#LblName { font-size: %3px; }"
                           "#LblBuchenOK, #LblPrBuch { font-size: %4px; font-weight: bold; }"
                           "#Memo1 { font-size: %3px; }"
                           "QCheckBox::indicator { width: %5px; height: %5px; }"
                           "QAbstractSpinBox::up-button { subcontrol-origin: border;"
                           " subcontrol-position: center right; width: %5px; height: %5px; }"
                           "QAbstractSpinBox::down-button { subcontrol-origin: border;"
                           " subcontrol-position: center left; width: %5px; height: %5px; }"
                           // A message box's buttons are tapped as well.
                           "QMessageBox QPushButton { min-width: %5px; min-height: %5px; }")
                .arg(px(17))
                .arg(px(20))
                .arg(px(15))
                .arg(px(26))
                .arg(TouchTarget));
        w.window->ensurePolished();
        for (QWidget *child : w.window->findChildren<QWidget *>())
            child->ensurePolished();
        growForFingers(w.window, k);
        w.window->resize(size);
        w.window->move(available.topLeft());
        const int memo = std::max(49, px(33));
        w.splitter->setSizes({size.height() - memo, memo});
    } else {
        bar->setStyleSheet(QStringLiteral("QTabBar::tab { height: 49px; font-size: 11px;"
                                          " padding: 0 2px; }"));
        w.tabs->setIconSize(QSize(22, 22));
        const QSize size = DesktopDesign.boundedTo(available.size());
        w.window->resize(size);
        // Below this the tab items would lose their texts and the controls would overlap; the
        // tab pages scroll instead.
        w.window->setMinimumSize(w.window->minimumSizeHint());
        w.splitter->setSizes({size.height() - 73 - 17 - 49, 49});
    }
}

} // namespace Layouts
