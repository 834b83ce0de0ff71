#pragma once

class QWidget;
class Translator;

// Opens the translation table and translates, once, the captions of the window: every label
// but the employee's name (LblName), every tab item and every corner button, in the window's
// order (top bar, tab items, then the contents of each tab page in tab order). Plain buttons,
// pickers, edits, switches and grids keep their texts. Does nothing when the table does not
// exist.
void ApplyLanguage(QWidget *window, Translator &translator);
