/*
 * Grows a design size by the shown-to-design line-height ratio, never shrinking it: 100 at ratio
 * 1.25 gives 125.
 */
#include "widgets/designsize.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

int DesignSize(int designSize, const QFont &shown, const QFont &design)
{
    const double growth = QFontMetricsF(shown).height() / QFontMetricsF(design).height();
    return int(std::lround(designSize * std::max(1.0, growth)));
}
