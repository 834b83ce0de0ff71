#include "app/applylanguage.h"

#include "app/tabbedform.h"
#include "i18n/translator.h"

void ApplyLanguage(TabbedForm *form, Translator &translator)
{
    if (!form || !translator.open())
        return;
    form->retranslate(translator);
}
