#pragma once

#include "base/livesettings.h"
#include "settings/appparams.h"
#include "widgets/tabpage.h"

#include <QHash>
#include <QWidget>
#include <functional>

class CornerButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The settings tab "SE": the live settings fields, the language picker and the four
// sticky buttons. Its handlers live elsewhere; the tab only reports the taps.
class SettingsTab : public QWidget, public TabPage {
    Q_OBJECT
public:
    // Every edit of the identifier, server, time-out and position fields is written into
    // `live` at once.
    explicit SettingsTab(LiveSettings &live, QWidget *parent = nullptr);

    static const QStringList &languageCodes(); // "GER".."POL", in picker order
    static int languageIndex(const QString &code); // -1 for any other code (exact compare)
    static QString languageCode(int index); // "GER" for anything but 1..5

    // Copies what was read from the file into the fields (the name goes to the top bar,
    // not here) and makes the identifier editable. The language picker is set without
    // counting as the user's choice.
    void applyParams(const AppParams &params);
    // The fields as "Einstellungen sichern" writes them; name is the top bar's text.
    [[nodiscard]] AppParams currentParams(const QString &name) const;

    // The tab's captions in the language of this run.
    void retranslate(Translator &translator) override;
    // A tap on the tab header changes nothing but the page.
    void tapped() override { }
    // The buttons that ask the server wait while it is asked.
    void setServerButtonsEnabled(bool enabled);

    // The sticky buttons whose handlers release them when their work is done.
    enum class Button { SaveParams, Awg, SendBuch, Projekt, Sprache };
    void release(Button button);
    // Shows the button's request as under way while it takes long.
    [[nodiscard]] class WaitIndicator *waitFor(Button button) const;

Q_SIGNALS:
    void saveParamsClicked(); // BtnSaveParamsClick
    void updateAwgClicked(); // Btn_UpdateAWGClick
    void sendBuchClicked(); // BtnGetTimeClick
    void projektClicked(); // BtnGetProjClick
    void spracheClicked(); // BtnSpracheClick
    void spracheChanged(int index); // CboSpracheChange, only for the user's choice

private:
    QHash<int, class WaitIndicator *> m_waits;
    QWidget *buildFields();
    void buildButtons(class QVBoxLayout *layout);
    void connectFields();

    QLineEdit *EdtKennung = nullptr;
    QLineEdit *EdtServer = nullptr;
    QSpinBox *EdTimeout = nullptr;
    QCheckBox *CkbLocation = nullptr;
    QComboBox *CboSprache = nullptr;
    QPushButton *BtnSprache = nullptr;
    CornerButton *CBSaveParams = nullptr;
    CornerButton *CBAwg = nullptr;
    CornerButton *cbSendBuch = nullptr;
    CornerButton *CBProjekt = nullptr;

    LiveSettings &m_live;
    bool m_languageQuiet = false;
};
