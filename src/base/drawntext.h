#pragma once

#include <QString>

// A text from outside (the server, the language file, the local copies of both) may be
// megabytes long; laying it out whole on every repaint freezes the window. Whatever draws or
// lays one out (a grid cell, a list or picker entry, a label, a booking area, a tooltip, a
// message box) holds at most this many characters of it. The stored text stays whole.
inline constexpr qsizetype DrawnTextMaxLength = 4096;

// The text as it may be drawn: unchanged when it has at most DrawnTextMaxLength characters,
// else its beginning, cut at a character boundary (never inside a surrogate pair) and ended
// with "…", DrawnTextMaxLength characters at most in all. Line breaks stay.
[[nodiscard]] QString DrawPrefix(const QString &text);
