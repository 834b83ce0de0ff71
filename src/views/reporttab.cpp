#include "views/reporttab.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

ReportTab::ReportTab(const QString &objectName, const QString &buttonName,
                     const QString &buttonText, const QString &gridName, const QString &gridText,
                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    refreshButton = new QToolButton(this);
    refreshButton->setObjectName(buttonName);
    refreshButton->setAccessibleName(buttonText);
    refreshButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refreshButton->setFixedHeight(48);
    refreshButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(refreshButton);
    grid = new QTableWidget(this);
    grid->setObjectName(gridName);
    grid->setAccessibleName(gridText);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
}
