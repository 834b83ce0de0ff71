#include "widgets/waitindicator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QProgressBar>
#include <QWidget>

namespace {

// Marks a control that has an indicator; its value is whether a request is shown under way.
constexpr char BusyProperty[] = "vyWaitBusy";

// What assistive technology reads of a marked control: the widget's own role, name and press
// action as the toolkit gives them for a button, plus the busy flag.
class BusyAwareAccessible : public QAccessibleWidget {
public:
    explicit BusyAwareAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button)
    {
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable())
            addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QAccessible::Role role() const override
    {
        const auto *button = qobject_cast<const QAbstractButton *>(widget());
        return button && button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget())) {
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
            s.pressed = button->isDown();
        }
        s.busy = widget()->property(BusyProperty).toBool();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
                text = button->text().remove(QLatin1Char('&'));
        }
        return text;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (!widget()->isEnabled())
            return;
        if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
            button->animateClick();
        } else {
            // A custom control (the booking area) answers the key a keyboard user presses.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget(), &press);
        }
    }
};

QAccessibleInterface *busyAwareFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (w && w->property(BusyProperty).isValid())
        return new BusyAwareAccessible(w);
    return nullptr;
}

} // namespace

WaitIndicator::WaitIndicator(QWidget *control)
    : QObject(control), m_control(control), m_bar(new QProgressBar(control))
{
    setObjectName(control->objectName() + QStringLiteral("Wait"));
    m_control->setProperty(BusyProperty, false);
    // No name of its own: the bar is part of the control, not a control of the window.
    m_bar->setRange(0, 0); // no range: it moves without saying how far
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Warten auf den Server"));
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bar->setFocusPolicy(Qt::NoFocus);
    // The controls that wait are disabled meanwhile, and inside a disabled control the bar
    // would draw grey and be easy to miss: it keeps the highlight colour in every state.
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Disabled, QPalette::Highlight,
        palette.color(QPalette::Active, QPalette::Highlight));
    m_bar->setPalette(palette);
    m_bar->hide();
    m_delay.setSingleShot(true);
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setInterval(DelayMs);
    connect(&m_delay, &QTimer::timeout, this, &WaitIndicator::show);
    m_control->installEventFilter(this);

    // The toolkit may have made and kept the control's accessible interface while the control
    // was built (a name change does); the next query must make the one that tells busy.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_control);
    if (iface && !dynamic_cast<BusyAwareAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void WaitIndicator::installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(busyAwareFactory);
}

bool WaitIndicator::isBusy(const QWidget *control)
{
    return control && control->property(BusyProperty).toBool();
}

void WaitIndicator::begin()
{
    if (m_depth++ == 0)
        m_delay.start();
}

void WaitIndicator::end()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_delay.stop();
    m_bar->hide();
    setBusy(false);
}

bool WaitIndicator::isShowing() const
{
    return !m_bar->isHidden();
}

void WaitIndicator::show()
{
    place();
    m_bar->show();
    m_bar->raise();
    setBusy(true);
}

void WaitIndicator::setBusy(bool busy)
{
    if (m_control->property(BusyProperty).toBool() == busy)
        return;
    m_control->setProperty(BusyProperty, busy);
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(m_control, changed);
    QAccessible::updateAccessibility(&event);
}

void WaitIndicator::place()
{
    // A thin bar along the lower edge: the control's text and colour stay readable.
    const int h = qBound(4, m_control->height() / 8, 8);
    m_bar->setGeometry(0, m_control->height() - h, m_control->width(), h);
}

bool WaitIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control && event->type() == QEvent::Resize && isShowing())
        place();
    return QObject::eventFilter(watched, event);
}
