#include "app/services.h"

AppServices::AppServices(Clock &clockRef, Dialogs &dialogsRef)
    : clock(clockRef), dialogs(dialogsRef)
{
    // The link words the cause of a failed call in the language of the run.
    link.setTranslation([this](const QString &german) { return translator.getSprache(german); });
}
