/*
 * Builds the settings page from a panel of fields and a column of four sticky buttons, then wires
 * every field and button. The controller reacts only to the emitted signals and calls back through
 * release, waitFor, applyParams and currentParams. Each edit of the identifier, server, time-out
 * or position field copies all four fields into the live settings at once. Language is mapped both
 * ways through one fixed code list whose order matches the picker's entries, so index 2 is "FRA"
 * in both.
 */
#include "settings/settingstab.h"

#include "i18n/translator.h"
#include "widgets/clampspinbox.h"
#include "widgets/cornerbutton.h"
#include "widgets/translatecaptions.h"
#include "widgets/waitindicator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Gives each caption an object name besides its text, so labels with the same text can still be
// told apart by name.
QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}
} // namespace

SettingsTab::SettingsTab(LiveSettings &live, QWidget *parent) : QWidget(parent), m_live(live)
{
    setObjectName(QStringLiteral("TISettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildFields());
    buildButtons(layout);
    layout->addStretch();
    // Must come after both builders: the first sync reads every field, and the wait indicators and
    // click connections need the buttons to exist.
    connectFields();
}

QWidget *SettingsTab::buildFields()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel3"));
    panel->setMinimumHeight(160);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 10);
    // This placeholder is the live identifier from the first sync on, until applyParams replaces
    // it.
    EdtKennung = new QLineEdit(QStringLiteral("0001"), panel);
    EdtKennung->setObjectName(QStringLiteral("EdtKennung"));
    EdtKennung->setAccessibleName(QStringLiteral("Kennung"));
    EdtKennung->setReadOnly(true); // editable once the settings file has been read
    EdtKennung->setMinimumWidth(200);

    // This address is the live server text until applyParams writes the stored conn.
    EdtServer = new QLineEdit(QStringLiteral("192.168.1.10:8080"), panel);
    EdtServer->setObjectName(QStringLiteral("EdtServer"));
    EdtServer->setAccessibleName(QStringLiteral("Server"));
    EdtServer->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);

    EdTimeout = new ClampSpinBox(panel);
    EdTimeout->setObjectName(QStringLiteral("EdTimeout"));
    EdTimeout->setAccessibleName(QStringLiteral("Timeout [sec]"));
    EdTimeout->setRange(AppParamsFile::TimeoutMin, AppParamsFile::TimeoutMax);
    // The start value 5 lies inside 2..20 and stands until applyParams sets the stored time-out.
    EdTimeout->setValue(5);
    EdTimeout->setFixedWidth(100);

    CkbLocation = new QCheckBox(panel);
    CkbLocation->setObjectName(QStringLiteral("CkbLocation"));
    CkbLocation->setAccessibleName(QStringLiteral("Location enabled"));
    CkbLocation->setChecked(false);

    CboSprache = new QComboBox(panel);
    CboSprache->setObjectName(QStringLiteral("CboSprache"));
    CboSprache->setAccessibleName(QStringLiteral("Sprache"));
    CboSprache->addItems(
        {QStringLiteral("Deutsch"), QStringLiteral("Englisch"), QStringLiteral("Französich"),
            QStringLiteral("Spanisch"), QStringLiteral("Italienisch"), QStringLiteral("Polnisch")});
    // Clears the current entry that adding items selects. The change signal is not connected yet,
    // so this neither emits spracheChanged nor writes a code.
    CboSprache->setCurrentIndex(-1);

    BtnSprache = new QPushButton(QStringLiteral("Transfer Language File"), panel);
    BtnSprache->setObjectName(QStringLiteral("BtnSprache"));

    // Rows 0 to 2 put a caption in column 0 and the field across columns 1 to 3. The time-out box
    // takes only column 1 at its fixed width.
    grid->addWidget(label(QStringLiteral("Label2"), QStringLiteral("Kennung"), panel), 0, 0);
    grid->addWidget(EdtKennung, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Label3"), QStringLiteral("Server"), panel), 1, 0);
    grid->addWidget(EdtServer, 1, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Label4"), QStringLiteral("Timeout [sec]"), panel), 2, 0);
    grid->addWidget(EdTimeout, 2, 1);
    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(CkbLocation);
    switchRow->addWidget(
        label(QStringLiteral("Label7"), QStringLiteral("Location enabled"), panel));
    switchRow->addStretch();
    // One control a row where a phone is narrow: nothing needs a sideways scroll.
    grid->addLayout(switchRow, 3, 0, 1, 4);
    grid->addWidget(CboSprache, 4, 0, 1, 2);
    grid->addWidget(BtnSprache, 5, 0, 1, 4);
    // Column 3 takes all spare width, so the spanning text fields grow while the time-out box
    // keeps its size.
    grid->setColumnStretch(3, 1);

    return panel;
}

void SettingsTab::buildButtons(QVBoxLayout *layout)
{
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 10);
    CBSaveParams = new CornerButton(
        QStringLiteral("CBSaveParams"), QStringLiteral("Einstellungen sichern"), true, this);
    CBAwg = new CornerButton(
        QStringLiteral("CBAwg"), QStringLiteral("Aktualisieren (AWG+KostSt)"), true, this);
    cbSendBuch = new CornerButton(
        QStringLiteral("cbSendBuch"), QStringLiteral("Uhrzeit - Buchungen senden"), true, this);
    CBProjekt = new CornerButton(
        QStringLiteral("CBProjekt"), QStringLiteral("Projekte aktualisieren"), true, this);
    // All four buttons get the same height and are stacked in the order they were created.
    for (CornerButton *b : {CBSaveParams, CBAwg, cbSendBuch, CBProjekt}) {
        b->setFixedHeight(45);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void SettingsTab::connectFields()
{
    // What the fields hold is what the next request uses, saved or not.
    const auto sync = [this] {
        // Every field is copied on any single change, so one lambda serves all four signals.
        m_live.kennungValue = EdtKennung->text();
        m_live.server = EdtServer->text();
        m_live.timeout = EdTimeout->value();
        m_live.location = CkbLocation->isChecked();
    };
    // Run once now so the live settings hold the start values before any edit.
    sync();
    connect(EdtKennung, &QLineEdit::textChanged, this, sync);
    connect(EdtServer, &QLineEdit::textChanged, this, sync);
    connect(EdTimeout, &QSpinBox::valueChanged, this, sync);
    connect(CkbLocation, &QCheckBox::toggled, this, sync);
    // All five Button values get an indicator here, the non-sticky language button included, so
    // waitFor finds one for each.
    for (const auto &[button, widget] :
        {std::pair{Button::SaveParams, static_cast<QWidget *>(CBSaveParams)},
            std::pair{Button::Awg, static_cast<QWidget *>(CBAwg)},
            std::pair{Button::SendBuch, static_cast<QWidget *>(cbSendBuch)},
            std::pair{Button::Projekt, static_cast<QWidget *>(CBProjekt)},
            std::pair{Button::Sprache, static_cast<QWidget *>(BtnSprache)}})
        m_waits.insert(int(button), new WaitIndicator(widget));
    // A sticky button is pressed by the tap itself; its handler releases it.
    connect(CBSaveParams, &QPushButton::clicked, this, &SettingsTab::saveParamsClicked);
    connect(CBAwg, &QPushButton::clicked, this, &SettingsTab::updateAwgClicked);
    connect(cbSendBuch, &QPushButton::clicked, this, &SettingsTab::sendBuchClicked);
    connect(CBProjekt, &QPushButton::clicked, this, &SettingsTab::projektClicked);
    connect(BtnSprache, &QPushButton::clicked, this, &SettingsTab::spracheClicked);
    connect(CboSprache, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Set only while applyParams moves the picker. A user's pick arrives with the flag false.
        if (!m_languageQuiet)
            Q_EMIT spracheChanged(index);
    });
}

const QStringList &SettingsTab::languageCodes()
{
    // Order matches the picker's six entries, from index 0 "Deutsch" to index 5 "Polnisch".
    static const QStringList codes{QStringLiteral("GER"), QStringLiteral("ENG"),
        QStringLiteral("FRA"), QStringLiteral("SPA"), QStringLiteral("ITA"), QStringLiteral("POL")};
    return codes;
}

int SettingsTab::languageIndex(const QString &code)
{
    // A lower-case "ger" or an empty code gives -1, and applyParams then leaves the picker
    // untouched.
    return int(languageCodes().indexOf(code)); // exact, case-sensitive
}

QString SettingsTab::languageCode(int index)
{
    // For example, 3 gives "SPA", while 0, 6 and -1 (no entry chosen) all give "GER".
    return index >= 1 && index <= 5 ? languageCodes().at(index) : QStringLiteral("GER");
}

void SettingsTab::applyParams(const AppParams &p)
{
    // Each setter fires its field's change signal when the value differs, so the live settings
    // take the file's values through sync.
    EdtKennung->setText(p.kennung);
    EdtKennung->setReadOnly(false);
    CkbLocation->setChecked(p.location);
    EdtServer->setText(p.conn);
    EdTimeout->setValue(p.timeout);
    const int index = languageIndex(p.sprache);
    // An unknown code leaves the picker where it was, which is no entry on the first call.
    if (index >= 0) {
        // Setting the picker from the file is not the user's choice: no notice, no write.
        m_languageQuiet = true;
        CboSprache->setCurrentIndex(index);
        m_languageQuiet = false;
    }
}

AppParams SettingsTab::currentParams(const QString &name) const
{
    // sprache stays empty: save writes only the other five keys, so the stored language is not
    // touched by this path.
    AppParams p;
    p.kennung = EdtKennung->text();
    p.name = name;
    p.conn = EdtServer->text();
    p.timeout = EdTimeout->value();
    p.location = CkbLocation->isChecked();
    return p;
}

void SettingsTab::retranslate(Translator &translator)
{
    // Lookups use the translator passed in; the tab keeps none of its own.
    TranslateCaptions(this, [&translator](const QString &t) { return translator.getSprache(t); });
}

void SettingsTab::setServerButtonsEnabled(bool enabled)
{
    // The language button is included because its handler asks the server too, though it is never
    // released.
    for (QWidget *w : QList<QWidget *>{CBSaveParams, CBAwg, cbSendBuch, CBProjekt, BtnSprache})
        w->setEnabled(enabled);
}

void SettingsTab::release(Button button)
{
    // The switch covers every Button value, so a handler may pass any of them.
    switch (button) {
    case Button::SaveParams:
        CBSaveParams->release();
        break;
    case Button::Awg:
        CBAwg->release();
        break;
    case Button::SendBuch:
        cbSendBuch->release();
        break;
    case Button::Projekt:
        CBProjekt->release();
        break;
    case Button::Sprache:
        break; // not a sticky button
    }
}

WaitIndicator *SettingsTab::waitFor(Button button) const
{
    // The hash is filled in the constructor for all five values, so every lookup finds one.
    return m_waits.value(int(button));
}
