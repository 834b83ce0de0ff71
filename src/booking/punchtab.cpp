#include "booking/punchtab.h"

#include "app/cornerbutton.h"
#include "app/icons.h"
#include "booking/bookingarea.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

PunchTab::PunchTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TIVY"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 20);
    layout->setSpacing(6);

    CBKoGeBuchen = new CornerButton(QStringLiteral("CBKoGeBuchen"),
                                    QStringLiteral("Kommen - Gehen"), false, this);
    CBKoGeBuchen->setFixedHeight(50);
    layout->addWidget(CBKoGeBuchen);

    CboAWG = new QComboBox(this);
    CboAWG->setObjectName(QStringLiteral("CboAWG"));
    CboAWG->setAccessibleName(QStringLiteral("Abwesenheitsgrund"));
    CboAWG->setMinimumHeight(32);
    layout->addWidget(CboAWG);

    CBKostBuchen = new CornerButton(QStringLiteral("CBKostBuchen"),
                                    QStringLiteral("Kostenstelle buchen"), false, this);
    CBKostBuchen->setFixedHeight(50);
    layout->addWidget(CBKostBuchen);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(22); // 2 high with 10 free above and below
    layout->addWidget(line);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setFixedHeight(48);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    BtnQRKostSt = new QToolButton(bar);
    BtnQRKostSt->setObjectName(QStringLiteral("BtnQRKostSt"));
    BtnQRKostSt->setAccessibleName(QStringLiteral("QR-Code Kostenstelle scannen"));
    BtnQRKostSt->setIcon(Icons::qrCode());
    BtnQRKostSt->setIconSize(QSize(40, 40));
    BtnQRKostSt->setFixedSize(73, 48);
    EdtKostSt = new QLineEdit(bar);
    EdtKostSt->setObjectName(QStringLiteral("EdtKostSt"));
    EdtKostSt->setAccessibleName(QStringLiteral("Kostenstelle Code"));
    EdtKostSt->setFixedWidth(148);
    CboKostSt = new QComboBox(bar);
    CboKostSt->setObjectName(QStringLiteral("CboKostSt"));
    CboKostSt->setAccessibleName(QStringLiteral("Kostenstellen"));
    CboKostSt->addItem(QStringLiteral("Kostenstellen"));
    barLayout->addWidget(BtnQRKostSt);
    barLayout->addSpacing(20);
    barLayout->addWidget(EdtKostSt);
    barLayout->addWidget(CboKostSt, 1);
    layout->addWidget(bar);

    layout->addSpacing(20);
    BtnBuchenOK = new BookingArea(QStringLiteral("BtnBuchenOK"), QStringLiteral("LblBuchenOK"), this);
    BtnBuchenOK->setText(QStringLiteral("Zeiterfassung buchen ..."));
    layout->addWidget(BtnBuchenOK, 1);
}
