/*
 * Maps the picker index to a code through SettingsTab::languageCode and hands it to
 * AppParamsFile::saveSprache. The result picks the path: the file error is logged and a failure
 * box shown, or the restart notice is shown and logged.
 */
#include "settings/languagechoice.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "settings/appparams.h"
#include "settings/settingstab.h"

namespace LanguageChoice {

bool CboSpracheChange(
    const QString &settingsPath, int index, Translator &translator, Dialogs &dialogs, Log &log)
{
    const QString code = SettingsTab::languageCode(index);
    QString error;
    if (!AppParamsFile::saveSprache(settingsPath, code, &error)) {
        // The file's own error text goes only to the log. The box shows just the translated
        // sentence.
        log.MemoAdd(QStringLiteral("Error@CboSpracheChange ") + error);
        (void)dialogs.showMessage(
            translator.getSprache(QStringLiteral("Sprache nicht gespeichert")));
        return false;
    }
    const QString notice = translator.getSprache(QStringLiteral("Erfordert Neustart der APP"));
    (void)dialogs.showMessage(notice);
    log.MemoAdd(notice);
    return true;
}

} // namespace LanguageChoice
