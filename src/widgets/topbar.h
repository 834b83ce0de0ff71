#pragma once

#include <QFrame>

class ElidedLabel;
class QLabel;
class QPushButton;
class QToolButton;

// The window's top bar: the title, the employee's name, the camera picture while a scan runs,
// and the end button; a line along its lower edge.
class TopBar : public QFrame
{
    Q_OBJECT
public:
    explicit TopBar(QWidget *parent = nullptr);

    ElidedLabel *LblName = nullptr;
    // How many punches wait to be sent; hidden when none do. A tap lists them.
    QPushButton *LblOffline = nullptr;
    QLabel *imgcamera = nullptr;
    QToolButton *BtnEnde = nullptr;
};
