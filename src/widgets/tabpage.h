#pragma once

class Translator;

// A page of the window's tab control. The window calls it when its header is tapped, and the
// language step when the captions are translated.
class TabPage {
public:
    TabPage() = default;
    TabPage(const TabPage &) = delete;
    TabPage &operator=(const TabPage &) = delete;
    virtual ~TabPage() = default;

    // The tab's captions, accessible names and headers in the language of this run.
    virtual void retranslate(Translator &translator) = 0;
    // A tap on the tab's header (also when the tab is shown already).
    virtual void tapped() = 0;
};
