#pragma once

#include <QWidget>

class CornerButton;
class Picker;
class QFrame;
class QTableWidget;
class QTimeEdit;
class QToolButton;

// The journal tab "BU": period buttons, the refresh button, the journal grid and the
// correction panel of the day view.
class JournalTab : public QWidget
{
    Q_OBJECT
public:
    explicit JournalTab(QWidget *parent = nullptr);

    // Presses one of the three period buttons (0 day, 1 week, 2 month) and releases the others.
    void setPeriodButton(int tag);

    CornerButton *BtnBuchTag = nullptr;
    CornerButton *BtnBuchWoche = nullptr;
    CornerButton *BtnBuchMonat = nullptr;
    CornerButton *BtnBuchMin = nullptr;
    CornerButton *BtnBuchplus = nullptr;
    QToolButton *BtnGetBuch = nullptr;
    QTableWidget *SGBuch = nullptr;
    QFrame *RectBuchKorr = nullptr;
    Picker *CboBTyp = nullptr;
    Picker *CboKStat = nullptr;
    QTimeEdit *EdtTime = nullptr;
    CornerButton *cbBuch = nullptr;
};
