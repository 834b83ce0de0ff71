#pragma once

#include <QWidget>

class BookingArea;
class CornerButton;
class QComboBox;
class QLineEdit;
class QToolButton;

// The first tab "VY": the buttons and pickers that compose the pending punch, and the
// booking area that sends it.
class PunchTab : public QWidget
{
    Q_OBJECT
public:
    explicit PunchTab(QWidget *parent = nullptr);

    CornerButton *CBKoGeBuchen = nullptr;
    QComboBox *CboAWG = nullptr;
    CornerButton *CBKostBuchen = nullptr;
    QToolButton *BtnQRKostSt = nullptr;
    QLineEdit *EdtKostSt = nullptr;
    QComboBox *CboKostSt = nullptr;
    BookingArea *BtnBuchenOK = nullptr;
};
