/*
 * Builds the window's top strip once, in the constructor: the title and the name label stacked on
 * the left, then the offline button and the end button on the right. Later, only showWaiting
 * changes it, rewriting the offline button's text, accessible name and visibility. paintEvent
 * draws the line along the lower edge on top of the frame's own drawing.
 */
#include "widgets/topbar.h"

#include "widgets/elidedlabel.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TopBar::TopBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("RectTop"));
    setFixedHeight(73);
    setFrameShape(QFrame::NoFrame);
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(10, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("VY.mobile V3.1"), this);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFixedHeight(33);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    LblName = new ElidedLabel(QStringLiteral("LblName"), this);
    LblName->setObjectName(QStringLiteral("LblName"));
    LblName->setFixedHeight(22);
    titles->addWidget(title);
    titles->addWidget(LblName);
    titles->addSpacing(19);
    // Stretch 1 gives the title column all the spare width, which pushes the offline and end
    // buttons to the right edge.
    top->addLayout(titles, 1);
    LblOffline = new QPushButton(this);
    LblOffline->setObjectName(QStringLiteral("LblOffline"));
    LblOffline->setFlat(true);
    LblOffline->setCursor(Qt::PointingHandCursor);
    LblOffline->setStyleSheet(
        QStringLiteral("#LblOffline { color: #8b0000; font-weight: bold; border: 1px solid #8b0000;"
                       " border-radius: 4px; padding: 2px 6px; }"));
    // Stays hidden until showWaiting finds a count worth showing.
    LblOffline->hide();
    top->addWidget(LblOffline, 0, Qt::AlignVCenter);
    BtnEnde = new QToolButton(this);
    BtnEnde->setObjectName(QStringLiteral("BtnEnde"));
    BtnEnde->setText(QStringLiteral("Ende"));
    BtnEnde->setAccessibleName(QStringLiteral("Ende"));
    BtnEnde->setIcon(Icons::stop());
    BtnEnde->setIconSize(QSize(28, 28));
    BtnEnde->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnEnde->setFixedSize(48, 48);
    top->addWidget(BtnEnde, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void TopBar::showWaiting(const QString &offlineWord, std::optional<int> waiting)
{
    LblOffline->setText(offlineWord + QStringLiteral(": ")
        + (waiting ? QString::number(*waiting) : QStringLiteral("?")));
    LblOffline->setAccessibleName(LblOffline->text());
    // Worked cases: nullopt shows "?" and stays visible, 0 hides the button, and 3 shows the word
    // followed by ": 3".
    LblOffline->setVisible(!waiting || *waiting > 0);
}

void TopBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // The line along the lower edge, drawn by hand: a style sheet's border on a frame is not
    // drawn by every style.
    QPainter painter(this);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    // Using height() - 1 and width() - 1 keeps the one-pixel line inside the widget's rectangle,
    // on its last row.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
