#pragma once

#include "booking/buchrec.h"
#include "booking/positiontracker.h"
#include "widgets/tabpage.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class BookingArea;
class QAbstractButton;
class BookingReset;
class Database;
class Dialogs;
class Log;
class OfflineQueue;
class PunchRoad;
class PunchSender;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolButton;
class Translator;

// What the project tab works with; the window owns all of it.
struct ProjectTabServices {
    Database &db;
    Translator &translator;
    Log &log;
    Dialogs &dialogs;
    PositionTracker &position; // read only: the project tab never switches the sensor
    PunchSender &sender;
    PunchRoad &road;
    OfflineQueue &offline;
    BookingReset &reset; // Timer1, shared with the first tab
    // The position of the first tab's pending punch: it rides along at a pick.
    std::function<Location()> firstTabPosition;
};

// The project tab "PR": the project list and the work-type list side by side, and below them
// the QR button and the booking area BtnPRBuch.
//
// A tap on an entry of either list (with an entry selected in both) prepares the project punch
// aktBuchPR (kind 9: the project and the work type in the fields of status and cost centre) and
// shows it in the area; a tap on the area sends it with the server's time and the position of that
// moment. The area starts disabled, so a tap before any pick books nothing. One punch per tap:
// while the punch is on its way the area and the lists ignore taps, the reset timer waits and
// position fixes are held; a tap while another request is awaited books nothing
// ("busy@BtnPRBuchClick"). A punch that was neither sent nor stored leaves the area ready.
class ProjectTab : public QWidget, public TabPage {
    Q_OBJECT
public:
    explicit ProjectTab(const ProjectTabServices &services, QWidget *parent = nullptr);

    static constexpr int ResetIntervalMs = 10000;
    static constexpr int RowHeight = 25;

    // Refill a list from the master data: the rows are read first, then the list is cleared
    // and filled ("------" #0 first for the work types) and its first entry selected without
    // running the tap handler. When the rows cannot be read, the list keeps its entries and
    // the employee is told "Bitte Einstellungen>Aktualisieren aufrufen"; false then.
    bool FillProjects();
    bool FillWorkTypes();

    // Selects the first project whose entry contains the code (a-z regardless of case) and
    // prepares its punch with the work type selected; the work type of aktBuchPR stays.
    // False, with nothing changed, when no project matches or a punch is on its way.
    bool SelectScannedProject(const QString &code);
    // A project code read by the scanner: the project selected, and the preview headed by the
    // code as read. A code that names no project changes nothing. Whether one matched.
    bool applyScannedProject(const QString &code);

    [[nodiscard]] bool isSending() const { return m_sending; }

    // The area before the start-up: grey and disabled, its design caption.
    void showIdle();
    // The booking reset: "Projekt buchen", grey and disabled.
    void resetArea();

    // The button that opens the camera for a project code (BtnQRProject).
    [[nodiscard]] QAbstractButton &qrButton() const;

    // The tab's captions in the language of this run.
    void retranslate(Translator &translator) override;
    // A tap on the tab header changes nothing but the page.
    void tapped() override { }

    // The pending project punch aktBuchPR.
    [[nodiscard]] const Buchrec &pendingPunch() const { return aktBuchPR; }
    [[nodiscard]] Buchrec &pendingPunch() { return aktBuchPR; }

public Q_SLOTS:
    void LbxProjekteItemClick();
    QCoro::Task<> BtnPRBuchClick();

Q_SIGNALS:
    // The server took the punch: the punches stored earlier may follow.
    void punchAccepted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fill(QListWidget *list, int typ, bool noWorkTypeFirst, const char *who);
    // Shares the width between the two lists until the user drags the splitter.
    void placeSplitter();
    // Shows the punch for the project entry and the work type, ready to be tapped; the
    // preview shows the work type's entry, the punch takes workTypeNumber.
    void showReady(const QListWidgetItem *project, const QListWidgetItem *workType,
        int workTypeNumber, const QString &firstLine = QString());
    void restartTimer();

    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QListWidget *LbxProjekte = nullptr;
    QListWidget *LbxArbeit = nullptr;
    QToolButton *BtnQRProject = nullptr;
    BookingArea *BtnPRBuch = nullptr;

    QSplitter *Splitter2 = nullptr;
    bool m_splitterDragged = false;

    ProjectTabServices m_s;
    Buchrec aktBuchPR;
    bool m_sending = false;
    class WaitIndicator *m_areaWait = nullptr;
};
