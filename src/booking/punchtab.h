#pragma once

#include "booking/buchrec.h"
#include "booking/positiontracker.h"
#include "widgets/picker.h"
#include "widgets/tabpage.h"

#include <QCoroTask>
#include <QWidget>

class BookingArea;
class QAbstractButton;
class CornerButton;
class Database;
class Dialogs;
class Log;
struct LiveSettings;
class OfflineQueue;
class PunchRoad;
class PunchSender;
class QLineEdit;
class QTimer;
class QToolButton;
class Translator;

// What the first tab works with; the window owns all of it.
struct PunchTabServices {
    Database &db;
    Translator &translator;
    Log &log;
    Dialogs &dialogs;
    LiveSettings &settings;
    PositionTracker &position;
    PunchSender &sender;
    PunchRoad &road;
    OfflineQueue &offline;
    QTimer &timer; // the booking-reset timer, shared with the project tab
};

// The first tab "VY": the buttons and pickers that compose the pending punch aktBuch, and
// the booking area that shows what a tap will book and sends it.
class PunchTab : public QWidget, public TabPage {
    Q_OBJECT
public:
    explicit PunchTab(const PunchTabServices &services, QWidget *parent = nullptr);

    static constexpr int ResetIntervalMs = 10000;

    [[nodiscard]] bool isSending() const { return m_sending; }

    // Refill the pickers from the master data; the change handlers are detached while
    // filling and attached again at the end. False (handler left detached) when the rows
    // cannot be read.
    [[nodiscard]] bool fillAbsenceReasons(QString *error = nullptr);
    [[nodiscard]] bool fillCostCentres(QString *error = nullptr);

    // The entries of the absence-reason and the cost-centre picker, header first, with their
    // numbers: what the correction offers.
    [[nodiscard]] QList<Picker::Entry> absenceReasonEntries() const;
    [[nodiscard]] QList<Picker::Entry> costCentreEntries() const;

    // The pickers filled anew from the master data; when the rows cannot be read the user is
    // asked to download them ("Bitte Einstellungen>Aktualisieren aufrufen"). Whether they were;
    // refilled absence reasons are announced (absenceReasonsFilled).
    bool FillAbsenceReasons();
    bool FillCostCentres();

    // The area before the start-up: empty, grey, disabled.
    void showIdle();
    // The booking reset: the area's idle caption, grey and disabled; the typed code and the
    // cost-centre selection cleared.
    void resetArea();
    // The tab's captions in the language of this run.
    void retranslate(Translator &translator) override;
    // A tap on the tab header prepares a cost-centre punch and opens the list, as "Kostenstelle
    // buchen" does, but says nothing when there is no cost centre to pick.
    void tapped() override { prepareCostCentre(false); }
    // A scanned cost-centre code: into EdtKostSt, then the search a typed code runs.
    void applyScannedCostCentre(const QString &code);
    // The camera has started: the typed code goes, without running its search.
    void clearCostCentreCode();
    // The button that opens the camera for a cost-centre code (BtnQRKostSt).
    [[nodiscard]] QAbstractButton &qrButton() const;

    // The pending punch aktBuch: what a tap on the area books (its time and position are
    // taken at the tap).
    [[nodiscard]] const Buchrec &pendingPunch() const { return aktBuch; }
    [[nodiscard]] Buchrec &pendingPunch() { return aktBuch; }

public Q_SLOTS:
    void PreparePunch();
    void BtnKOGEClick();
    void BtnBuKostClick();
    QCoro::Task<> BtnBuchenOKClick();
    void CboAWGClick();
    void CboKostStClick();
    void EdtKostStTyping();
    // A new position from the sensor: kept as Location, a light-green area turns salmon, the
    // log shows it, and the punch is prepared again with it.
    void LSLocationChanged(const Location &location);

Q_SIGNALS:
    // The server took the punch: the punches stored earlier follow (the tap awaits them).
    void punchAccepted();
    // The absence-reason picker was filled anew: the correction offers the same reasons.
    void absenceReasonsFilled();

private:
    void switchSensor();
    // A cost-centre punch prepared, and the list opened to pick its cost centre. When the list
    // holds only its header (no master data yet), none opens; `asked` (the button, not the tab
    // header) then says that the master data must be downloaded.
    void prepareCostCentre(bool asked);

    CornerButton *CBKoGeBuchen = nullptr;
    Picker *CboAWG = nullptr;
    CornerButton *CBKostBuchen = nullptr;
    QToolButton *BtnQRKostSt = nullptr;
    QLineEdit *EdtKostSt = nullptr;
    Picker *CboKostSt = nullptr;
    BookingArea *BtnBuchenOK = nullptr;

    PunchTabServices m_s;
    Buchrec aktBuch;
    QMetaObject::Connection m_awgChange;
    QMetaObject::Connection m_kostChange;
    bool m_sending = false;
    class WaitIndicator *m_areaWait = nullptr;
};
