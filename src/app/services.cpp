#include "app/services.h"

AppServices::AppServices(Clock &clockRef, Dialogs &dialogsRef)
    : clock(clockRef), dialogs(dialogsRef)
{
}
