#pragma once

#include "app/appoptions.h"

#include <QSize>

class QScreen;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

// The two layouts of the same controls: desktop (574 x 623) and portrait phone (1080 x 1920),
// both fitted to the screen's available area. Every tab page scrolls when its content is
// taller or wider than the room the window gives it.
namespace Layouts {

// The layout asked for, or by the screen: a portrait screen at least 1000 pixels tall gets
// the phone layout, everything else the desktop one.
[[nodiscard]] AppOptions::Layout choose(AppOptions::Layout wanted);

// The smallest size a finger can hit reliably, in logical pixels.
inline constexpr int TouchTarget = 48;

// The phone window on a screen with this available size: 1080 x 1920 at most, never larger
// than the screen, and as tall as the screen allows with the phone's proportions kept when the
// screen is wider than tall.
[[nodiscard]] QSize phoneWindowSize(QSize available);
// How much the phone layout's sizes grow against the desktop design on a window of this size:
// 1.5 on a full 1080 x 1920 window, less on a smaller one, never below 1.
[[nodiscard]] double phoneScale(QSize window);

struct Parts {
    QWidget *window;
    QTabWidget *tabs;
    QToolButton *endButton;
    QSplitter *splitter;
};

void apply(AppOptions::Layout layout, const Parts &w);

} // namespace Layouts
