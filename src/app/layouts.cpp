#include "app/layouts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace Layouts {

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

void apply(AppOptions::Layout layout, const Parts &w)
{
    const bool phone = layout == AppOptions::Layout::Phone;
    QTabBar *bar = w.tabs->tabBar();
    // All seven tabs stay visible: they share the strip's width instead of scrolling.
    bar->setExpanding(true);
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideNone);
    bar->setStyleSheet(QStringLiteral("QTabBar::tab { height: 49px; font-size: %1px; padding: 0 2px; }")
                               .arg(phone ? 28 : 11));
    w.tabs->setIconSize(phone ? QSize(40, 40) : QSize(22, 22));
    if (phone) {
        // The same controls for a finger: larger type everywhere, the end button as high as
        // the top bar.
        w.endButton->setFixedSize(73, 73);
        w.window->setStyleSheet(QStringLiteral(
                "QWidget { font-size: 26px; }"
                "#Label1 { font-size: 30px; font-weight: bold; }"
                "#LblName { font-size: 22px; }"
                "#LblBuchenOK, #LblPrBuch { font-size: 40px; font-weight: bold; }"
                "#Memo1 { font-size: 22px; }"));
        w.window->resize(1080, 1920);
        w.splitter->setSizes({1781, 49});
    } else {
        w.window->resize(574, 623);
        w.splitter->setSizes({623 - 73 - 17 - 49, 49});
    }
}

} // namespace Layouts
