#pragma once

#include <QString>
#include <functional>

class QWidget;

// Translates the captions and the accessible names below a widget, in the order the widgets
// were placed: labels (but the employee's name, LblName), booking areas, corner buttons, and
// of a tab control its tab items first, then its pages. Plain buttons, pickers, edits, number
// fields, lists and grids keep their texts: their entries and headers are translated where they are
// filled.
void TranslateCaptions(QWidget *root, const std::function<QString(const QString &)> &translate);
