#pragma once

#include "app/appoptions.h"

class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

// The two layouts of the same controls: desktop (574 x 623) and portrait phone (1080 x 1920).
namespace Layouts {

// The layout asked for, or by the screen: a portrait screen at least 1000 pixels tall gets
// the phone layout, everything else the desktop one.
[[nodiscard]] AppOptions::Layout choose(AppOptions::Layout wanted);

struct Parts
{
    QWidget *window;
    QTabWidget *tabs;
    QToolButton *endButton;
    QSplitter *splitter;
};

void apply(AppOptions::Layout layout, const Parts &w);

} // namespace Layouts
