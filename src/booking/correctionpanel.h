#pragma once

#include "booking/buchrec.h"
#include "widgets/picker.h"

#include <QCoroTask>
#include <QDate>
#include <QFrame>
#include <functional>

class Clock;
class CornerButton;
class Dialogs;
class Log;
class PunchRoad;
class QGridLayout;
class TimeField;
class Translator;

// What the correction panel works with; the window owns all of it.
struct CorrectionPanelServices {
    Translator &translator;
    Log &log;
    Dialogs &dialogs;
    Clock &clock;
    PunchRoad &road;
    // The journal shows the day afresh after a correction; awaited before the panel is reset.
    std::function<QCoro::Task<>()> refreshJournal;
    // The journal's reference day: the day the correction is for.
    std::function<QDate()> DatBuch;
    // The entries of the first tab's pickers at this moment, header first.
    std::function<QList<Picker::Entry>()> absenceReasons;
    std::function<QList<Picker::Entry>()> costCentres;
};

// The booking correction RectBuchKorr: a strip at the bottom of the journal's day view with a
// time, a type ("Ko/Ge" 0, "Status" 5, "Kostst." 1), a status or cost centre and the button
// "Buchen". A tap checks the input, composes the punch mBuch for the day shown, asks, and on
// Yes sends it like any other punch (stored when the server cannot take it) with the
// position -1, -1, then asks the journal to fetch the day again.
//
// A time typed that is no time stays in the field, refused: the tap then says "Bitte Uhrzeit
// angeben" and books nothing, whatever the type.
//
// One correction at a time: taps on "Buchen" while one is on its way are ignored. A
// correction that was neither sent nor stored keeps its input and says nothing was booked.
class CorrectionPanel : public QFrame {
    Q_OBJECT
public:
    explicit CorrectionPanel(const CorrectionPanelServices &services, QWidget *parent = nullptr);

    static constexpr int PanelHeight = 41;

    // The three types with their numbers, "Ko/Ge" selected, and the absence reasons offered.
    void fillTypes();
    // The time back to 00:00.
    void clearTime();
    [[nodiscard]] bool isSending() const { return m_sending; }
    // The correction punch mBuch, as composed by the last tap on "Buchen".
    [[nodiscard]] const Buchrec &pendingPunch() const { return mBuch; }

public Q_SLOTS:
    void CboBTypChange();
    QCoro::Task<> cbBuchClick();
    // Completes the correction with the answer to the question.
    QCoro::Task<> AddBuch(bool yes);

Q_SIGNALS:
    // A correction went out (or was stored): the journal shows the day afresh (awaited
    // through refreshJournal).
    void journalRefreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setEntries(const QList<Picker::Entry> &entries);
    // One row when the status picker's caption fits beside the time, the type and the button;
    // otherwise the picker goes into a second row of its own.
    void arrange();

    CorrectionPanelServices m_s;
    Buchrec mBuch;
    TimeField *EdtTime = nullptr;
    Picker *CboBTyp = nullptr;
    Picker *CboKStat = nullptr;
    CornerButton *cbBuch = nullptr;
    bool m_sending = false;
    class WaitIndicator *m_wait = nullptr;
    QGridLayout *m_grid = nullptr;
    int m_rowHeight = 0; // one row's height, as the layout made it
    bool m_twoRows = false;
};
