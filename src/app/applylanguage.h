#pragma once

class TabbedForm;
class Translator;

// The window's captions and accessible names in the language of this run: the top bar (but
// the employee's name), the tab items, then each tab translates its own captions, in tab
// order, then the log. Does nothing when the translation table does not exist.
void ApplyLanguage(TabbedForm *form, Translator &translator);
