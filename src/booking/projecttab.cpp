#include "booking/projecttab.h"

#include "widgets/icons.h"
#include "i18n/translator.h"
#include "widgets/bookingarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

ProjectTab::ProjectTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TIPROJEKT"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 20);

    auto *head = new QHBoxLayout;
    auto *label5 = new QLabel(QStringLiteral("Projekte"), this);
    label5->setObjectName(QStringLiteral("Label5"));
    BtnQRProject = new QToolButton(this);
    BtnQRProject->setObjectName(QStringLiteral("BtnQRProject"));
    BtnQRProject->setAccessibleName(QStringLiteral("QR-Code Projekt scannen"));
    BtnQRProject->setIcon(Icons::qrCode());
    BtnQRProject->setIconSize(QSize(40, 40));
    BtnQRProject->setFixedSize(73, 48);
    head->addWidget(label5, 1);
    head->addWidget(BtnQRProject);
    layout->addLayout(head);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter2"));
    LbxProjekte = new QListWidget(splitter);
    LbxProjekte->setObjectName(QStringLiteral("LbxProjekte"));
    LbxProjekte->setAccessibleName(QStringLiteral("Projekte"));
    auto *lower = new QWidget(splitter);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto *label6 = new QLabel(QStringLiteral("Arbeiten"), lower);
    label6->setObjectName(QStringLiteral("Label6"));
    LbxArbeit = new QListWidget(lower);
    LbxArbeit->setObjectName(QStringLiteral("LbxArbeit"));
    LbxArbeit->setAccessibleName(QStringLiteral("Arbeiten"));
    lowerLayout->addWidget(label6);
    lowerLayout->addWidget(LbxArbeit);
    layout->addWidget(splitter, 2);

    BtnPRBuch = new BookingArea(QStringLiteral("BtnPRBuch"), QStringLiteral("LblPrBuch"), this);
    BtnPRBuch->setText(QStringLiteral("Projekt buchen ..."));
    BtnPRBuch->setEnabled(false);
    BtnPRBuch->setMinimumHeight(90);
    layout->addWidget(BtnPRBuch, 1);
}

void ProjectTab::showIdle()
{
    BtnPRBuch->setFill(BookingArea::LightGrey);
}

void ProjectTab::resetArea(Translator &translator)
{
    BtnPRBuch->setText(translator.getSprache(QStringLiteral("Projekt buchen")));
    BtnPRBuch->setEnabled(false);
    BtnPRBuch->setFill(BookingArea::LightGrey);
}

bool ProjectTab::SelectScannedProject(const QString &code)
{
    Q_UNUSED(code);
    return false;
}
