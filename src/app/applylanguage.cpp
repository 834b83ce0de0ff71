#include "app/applylanguage.h"

#include "i18n/translator.h"
#include "views/reporttab.h"
#include "widgets/tabpage.h"
#include "widgets/translatecaptions.h"

#include <QTabWidget>

void ApplyLanguage(const TranslatedParts &window, Translator &translator)
{
    if (!translator.open())
        return;
    const auto tr = [&translator](const QString &t) { return translator.getSprache(t); };
    if (window.topBar)
        TranslateCaptions(window.topBar, tr);
    if (window.tabs) {
        for (int i = 0; i < window.tabs->count(); ++i)
            window.tabs->setTabText(i, tr(window.tabs->tabText(i)));
    }
    // The report tabs stand side by side: their grids' headers follow the captions of all of
    // them (the order in which texts without a translation are collected).
    QList<ReportTab *> headersDue;
    const auto translateHeaders = [&headersDue] {
        for (ReportTab *report : std::as_const(headersDue))
            report->translateHeaders();
        headersDue.clear();
    };
    for (TabPage *page : window.pages) {
        auto *report = dynamic_cast<ReportTab *>(page);
        if (!report)
            translateHeaders();
        page->retranslate(translator);
        if (report)
            headersDue.append(report);
    }
    translateHeaders();
    // The log and the camera picture are no tab: their names for a screen reader.
    for (QWidget *w : {window.memo, window.cameraPicture}) {
        if (w)
            w->setAccessibleName(tr(w->accessibleName()));
    }
    if (window.memo)
        TranslateCaptions(window.memo, tr);
}
