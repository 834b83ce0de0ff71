#pragma once

#include <QString>

class Dialogs;
class Log;
class Translator;

namespace LanguageChoice {

// The language picker's change: the chosen code (anything but entries 1..5 is "GER") goes to
// the key "sprache" of the settings file at once, other keys kept. The language of this run
// stays; the restart notice is shown and logged in it. When the file cannot be written, the
// notice would be a lie: the failure is logged and shown instead. Returns whether the code
// was written.
bool CboSpracheChange(
    const QString &settingsPath, int index, Translator &translator, Dialogs &dialogs, Log &log);

} // namespace LanguageChoice
