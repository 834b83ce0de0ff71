#pragma once

#include <QFont>

// The design gives sizes for its own type. Where a widget shows larger type (the phone layout's
// style sheet sets it), a size that must hold text grows with it: by the ratio of the line
// heights, never below the design.
[[nodiscard]] int DesignSize(int designSize, const QFont &shown, const QFont &design);
