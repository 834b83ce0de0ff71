#include "views/journaltab.h"

#include "widgets/cornerbutton.h"
#include "widgets/icons.h"
#include "widgets/picker.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

JournalTab::JournalTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TIBuchungen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFixedHeight(48);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    BtnBuchTag = new CornerButton(QStringLiteral("BtnBuchTag"), QStringLiteral("Tag"), true, bar);
    BtnBuchWoche = new CornerButton(QStringLiteral("BtnBuchWoche"), QStringLiteral("Woche"), true, bar);
    BtnBuchMonat = new CornerButton(QStringLiteral("BtnBuchMonat"), QStringLiteral("Monat"), true, bar);
    BtnBuchMin = new CornerButton(QStringLiteral("BtnBuchMin"), QStringLiteral("<<"), false, bar);
    BtnBuchplus = new CornerButton(QStringLiteral("BtnBuchplus"), QStringLiteral(">>"), false, bar);
    BtnBuchTag->setProperty("tag", 0);
    BtnBuchWoche->setProperty("tag", 1);
    BtnBuchMonat->setProperty("tag", 2);
    for (CornerButton *b : {BtnBuchTag, BtnBuchWoche, BtnBuchMonat, BtnBuchMin, BtnBuchplus}) {
        b->setFixedSize(60, 48);
        barLayout->addWidget(b);
    }
    barLayout->addStretch();
    layout->addWidget(bar);

    BtnGetBuch = new QToolButton(this);
    BtnGetBuch->setObjectName(QStringLiteral("BtnGetBuch"));
    BtnGetBuch->setAccessibleName(QStringLiteral("Buchungen aktualisieren"));
    BtnGetBuch->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    BtnGetBuch->setFixedHeight(48);
    BtnGetBuch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(BtnGetBuch);

    SGBuch = new QTableWidget(this);
    SGBuch->setObjectName(QStringLiteral("SGBuch"));
    SGBuch->setAccessibleName(QStringLiteral("Buchungsjournal"));
    SGBuch->verticalHeader()->hide();
    SGBuch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(SGBuch, 1);

    RectBuchKorr = new QFrame(this);
    RectBuchKorr->setObjectName(QStringLiteral("RectBuchKorr"));
    RectBuchKorr->setFrameShape(QFrame::StyledPanel);
    auto *korr = new QHBoxLayout(RectBuchKorr);
    CboBTyp = new Picker(QStringLiteral("CboBTyp"), RectBuchKorr);
    CboBTyp->setAccessibleName(QStringLiteral("Buchungstyp"));
    CboBTyp->addItems({QStringLiteral("Ko/Ge"), QStringLiteral("Status")});
    CboKStat = new Picker(QStringLiteral("CboKStat"), RectBuchKorr);
    CboKStat->setAccessibleName(QStringLiteral("Status oder Kostenstelle"));
    CboKStat->addItem(QStringLiteral("Status"));
    EdtTime = new QTimeEdit(RectBuchKorr);
    EdtTime->setObjectName(QStringLiteral("EdtTime"));
    EdtTime->setAccessibleName(QStringLiteral("Uhrzeit"));
    EdtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    cbBuch = new CornerButton(QStringLiteral("cbBuch"), QStringLiteral("Buchen"), false, RectBuchKorr);
    cbBuch->setIcon(Icons::plus());
    cbBuch->setFixedWidth(106);
    korr->addWidget(CboBTyp);
    korr->addWidget(CboKStat, 1);
    korr->addWidget(EdtTime);
    korr->addWidget(cbBuch);
    layout->addWidget(RectBuchKorr);
}

void JournalTab::setPeriodButton(int tag)
{
    BtnBuchTag->setChecked(tag == 0);
    BtnBuchWoche->setChecked(tag == 1);
    BtnBuchMonat->setChecked(tag == 2);
}
