#pragma once

#include <QWidget>

class BookingArea;
class QListWidget;
class QToolButton;
class Translator;

// The project tab "PR": the project and work-type lists and the project booking area.
class ProjectTab : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectTab(QWidget *parent = nullptr);

    // The area before the start-up: grey.
    void showIdle();
    // The booking reset: the area's idle caption, grey and disabled.
    void resetArea(Translator &translator);
    // Selects the project whose entry holds the scanned code and shows the code in the
    // preview. False when no project matched.
    bool SelectScannedProject(const QString &code);

    QListWidget *LbxProjekte = nullptr;
    QListWidget *LbxArbeit = nullptr;
    QToolButton *BtnQRProject = nullptr;
    BookingArea *BtnPRBuch = nullptr;
};
