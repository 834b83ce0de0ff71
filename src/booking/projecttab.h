#pragma once

#include <QWidget>

class BookingArea;
class QListWidget;
class QToolButton;

// The project tab "PR": the project and work-type lists and the project booking area.
class ProjectTab : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectTab(QWidget *parent = nullptr);

    QListWidget *LbxProjekte = nullptr;
    QListWidget *LbxArbeit = nullptr;
    QToolButton *BtnQRProject = nullptr;
    BookingArea *BtnPRBuch = nullptr;
};
