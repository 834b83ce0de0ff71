#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the Yes and No of a question, the buttons of a message box) in the device's
// language: qtbase_<lang>.qm from Qt's translations folder (Debian's qt6-translations-l10n).
// The app's own texts come from its translation table; these are the platform's part of a
// dialog. The installed translator (owned by app), or null when none was found: Qt's English
// stays then.
QTranslator *installQtTranslation(QCoreApplication &app, const QLocale &locale = QLocale::system());
