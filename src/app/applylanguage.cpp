#include "app/applylanguage.h"

#include "app/tabbedform.h"
#include "booking/projecttab.h"
#include "booking/punchtab.h"
#include "i18n/translator.h"
#include "settings/settingstab.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/translatecaptions.h"

#include <QPlainTextEdit>
#include <QTabWidget>

void ApplyLanguage(TabbedForm *form, Translator &translator)
{
    if (!form || !translator.open())
        return;
    const auto tr = [&translator](const QString &t) { return translator.getSprache(t); };
    TranslateCaptions(form->findChild<QWidget *>(QStringLiteral("RectTop")), tr);
    for (int i = 0; i < form->TC1->count(); ++i)
        form->TC1->setTabText(i, tr(form->TC1->tabText(i)));
    form->punchTab->retranslate(translator);
    for (QWidget *page : QList<QWidget *>{form->projectTab, form->journalTab, form->vacationTab,
             form->accountsTab, form->workflowTab})
        TranslateCaptions(page, tr);
    for (ReportTab *report :
        QList<ReportTab *>{form->vacationTab, form->accountsTab, form->workflowTab})
        report->retranslate();
    form->settingsTab->retranslate(tr);
    // The log and the camera picture are no tab: their names for a screen reader.
    for (QWidget *w : {static_cast<QWidget *>(form->Memo1),
             form->findChild<QWidget *>(QStringLiteral("imgcamera"))}) {
        if (w)
            w->setAccessibleName(tr(w->accessibleName()));
    }
    TranslateCaptions(form->Memo1, tr);
}
