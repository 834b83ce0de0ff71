#pragma once

#include <QStringList>

class QWidget;

// The window's state for the self-test: one line per named control,
// "objectName: text"; pickers and lists one line per entry "objectName[i]: text #number",
// grids one line per row with the cells joined by " | ".
QStringList dumpState(QWidget *root);
