#pragma once

#include <QWidget>

class QTableWidget;
class QToolButton;

// A report tab: a refresh button above a grid (vacation, time accounts, applications).
class ReportTab : public QWidget
{
    Q_OBJECT
public:
    ReportTab(const QString &objectName, const QString &buttonName, const QString &buttonText,
              const QString &gridName, const QString &gridText, QWidget *parent = nullptr);

    QToolButton *refreshButton = nullptr;
    QTableWidget *grid = nullptr;
};
