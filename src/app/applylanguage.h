#pragma once

#include <QList>

class QTabWidget;
class QWidget;
class TabPage;
class Translator;

// What of the window has captions: the top bar, the tab control with its pages (in tab
// order), the log memo and the camera picture (none before the scanner exists).
struct TranslatedParts {
    QWidget *topBar = nullptr;
    QTabWidget *tabs = nullptr;
    QList<TabPage *> pages;
    QWidget *memo = nullptr;
    QWidget *cameraPicture = nullptr;
};

// The window's captions and accessible names in the language of this run: the top bar (but
// the employee's name), the tab items, then each tab translates its own captions, in tab
// order (the report grids' headers after the report tabs' captions), then the log. Does nothing
// when the translation table does not exist.
void ApplyLanguage(const TranslatedParts &window, Translator &translator);
