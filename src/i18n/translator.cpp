#include "i18n/translator.h"

QString Translator::getSprache(const QString &text)
{
    // The lookup in VYAPPLANG comes with the language room; until then every text stays German.
    return text;
}
