#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// The window's top bar: the title, the employee's name, the camera picture while a scan runs,
// and the end button; a line along its lower edge.
class TopBar : public QFrame
{
    Q_OBJECT
public:
    explicit TopBar(QWidget *parent = nullptr);

    QLabel *LblName = nullptr;
    QLabel *imgcamera = nullptr;
    QToolButton *BtnEnde = nullptr;
};
