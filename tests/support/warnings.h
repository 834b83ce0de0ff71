#pragma once

#include <QRegularExpression>
#include <QTest>

// Any warning a test did not expect fails it: a QWarning in a test run is a fault we would
// otherwise read past. The offscreen platform's "This plugin does not support ..." notes are
// the platform's, not ours. QTest clears the pattern after each test function, so every
// test's init() calls this.
inline void failOnUnexpectedWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*")));
}
