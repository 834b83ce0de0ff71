#include "booking/punchtab.h"

#include "base/dialogs.h"
#include "base/livesettings.h"
#include "base/log.h"
#include "booking/offlinequeue.h"
#include "booking/positiontracker.h"
#include "booking/punchcomposer.h"
#include "booking/punchroad.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "store/masterdatastore.h"
#include "widgets/bookingarea.h"
#include "widgets/cornerbutton.h"
#include "widgets/icons.h"
#include "widgets/picker.h"
#include "widgets/translatecaptions.h"
#include "widgets/waitindicator.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

PunchTab::PunchTab(const PunchTabServices &services, QWidget *parent)
    : QWidget(parent), m_s(services)
{
    setObjectName(QStringLiteral("TIVY"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 20);
    layout->setSpacing(6);

    CBKoGeBuchen = new CornerButton(
        QStringLiteral("CBKoGeBuchen"), QStringLiteral("Kommen - Gehen"), false, this);
    CBKoGeBuchen->setFixedHeight(50);
    layout->addWidget(CBKoGeBuchen);

    CboAWG = new Picker(QStringLiteral("CboAWG"), this);
    CboAWG->setAccessibleName(QStringLiteral("Abwesenheitsgrund"));
    CboAWG->setMinimumHeight(32);
    layout->addWidget(CboAWG);

    CBKostBuchen = new CornerButton(
        QStringLiteral("CBKostBuchen"), QStringLiteral("Kostenstelle buchen"), false, this);
    CBKostBuchen->setFixedHeight(50);
    layout->addWidget(CBKostBuchen);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(22); // 2 high with 10 free above and below
    layout->addWidget(line);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setFixedHeight(48);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    BtnQRKostSt = new QToolButton(bar);
    BtnQRKostSt->setObjectName(QStringLiteral("BtnQRKostSt"));
    BtnQRKostSt->setAccessibleName(QStringLiteral("QR-Code Kostenstelle scannen"));
    BtnQRKostSt->setIcon(Icons::qrCode());
    BtnQRKostSt->setIconSize(QSize(40, 40));
    BtnQRKostSt->setFixedSize(73, 48);
    EdtKostSt = new QLineEdit(bar);
    EdtKostSt->setObjectName(QStringLiteral("EdtKostSt"));
    EdtKostSt->setAccessibleName(QStringLiteral("Kostenstelle Code"));
    EdtKostSt->setFixedWidth(148);
    CboKostSt = new Picker(QStringLiteral("CboKostSt"), bar);
    CboKostSt->setAccessibleName(QStringLiteral("Kostenstellen"));
    CboKostSt->addItem(QStringLiteral("Kostenstellen"));
    barLayout->addWidget(BtnQRKostSt);
    barLayout->addSpacing(20);
    barLayout->addWidget(EdtKostSt);
    barLayout->addWidget(CboKostSt, 1);
    layout->addWidget(bar);

    layout->addSpacing(20);
    BtnBuchenOK
        = new BookingArea(QStringLiteral("BtnBuchenOK"), QStringLiteral("LblBuchenOK"), this);
    m_areaWait = new WaitIndicator(BtnBuchenOK);
    BtnBuchenOK->setText(QStringLiteral("Zeiterfassung buchen ..."));
    layout->addWidget(BtnBuchenOK, 1);

    connect(CBKoGeBuchen, &QPushButton::clicked, this, &PunchTab::BtnKOGEClick);
    connect(CBKostBuchen, &QPushButton::clicked, this, &PunchTab::BtnBuKostClick);
    connect(BtnBuchenOK, &BookingArea::tapped, this, &PunchTab::BtnBuchenOKClick);
    // A tap on a picker runs its handler with the entry selected at that moment; its
    // change handler is attached by the first fill.
    connect(CboAWG, &Picker::tapped, this, &PunchTab::CboAWGClick);
    connect(CboKostSt, &Picker::tapped, this, &PunchTab::CboKostStClick);
    connect(EdtKostSt, &QLineEdit::textEdited, this, &PunchTab::EdtKostStTyping);
    connect(&m_s.position, &PositionTracker::locationChanged, this, &PunchTab::LSLocationChanged);
}

namespace {

// Header, then every master-data row of the kind as "KURZ - TEXT" with its LNR. False, with the
// database's error, when the rows cannot be read; the picker then holds its header.
bool fillPicker(Picker *picker, Database &db, int typ, const QString &header, QString *error)
{
    const auto rows = MasterDataStore::entries(db, typ, error);
    QList<Picker::Entry> entries;
    if (rows) {
        entries.reserve(rows->size());
        for (const MasterDataStore::Entry &e : *rows)
            entries << Picker::Entry{e.kurz + QStringLiteral(" - ") + e.text, e.lnr};
    }
    picker->fill(header, entries);
    return rows.has_value();
}

} // namespace

bool PunchTab::fillAbsenceReasons(QString *error)
{
    disconnect(m_awgChange);
    if (!fillPicker(CboAWG, m_s.db, 0,
            m_s.translator.getSprache(QStringLiteral("Abwesenheitsgrund")), error))
        return false;
    CboAWG->setCurrentIndex(0);
    m_awgChange = connect(CboAWG, &QComboBox::currentIndexChanged, this, &PunchTab::CboAWGClick);
    return true;
}

bool PunchTab::fillCostCentres(QString *error)
{
    disconnect(m_kostChange);
    if (!fillPicker(CboKostSt, m_s.db, 1,
            m_s.translator.getSprache(QStringLiteral("Kostenstellen")), error))
        return false;
    CboKostSt->setCurrentIndex(0);
    m_kostChange
        = connect(CboKostSt, &QComboBox::currentIndexChanged, this, &PunchTab::CboKostStClick);
    return true;
}

namespace {

QList<Picker::Entry> entriesOf(const Picker *picker)
{
    QList<Picker::Entry> entries;
    entries.reserve(picker->count());
    for (int i = 0; i < picker->count(); ++i)
        entries << Picker::Entry{picker->itemText(i), picker->number(i)};
    return entries;
}

} // namespace

QList<Picker::Entry> PunchTab::absenceReasonEntries() const
{
    return entriesOf(CboAWG);
}

QList<Picker::Entry> PunchTab::costCentreEntries() const
{
    return entriesOf(CboKostSt);
}

void PunchTab::CboAWGClick()
{
    const int i = CboAWG->currentIndex();
    if (i < 0)
        return;
    // The header clears the reason.
    aktBuch = composePunch(aktBuch, PunchIntent::Absence{CboAWG->number(i)});
    PreparePunch();
}

void PunchTab::CboKostStClick()
{
    const int i = CboKostSt->currentIndex();
    aktBuch = composePunch(aktBuch, PunchIntent::CostCentre{i < 0 ? 0 : CboKostSt->number(i)});
    PreparePunch();
}

void PunchTab::EdtKostStTyping()
{
    const QString typed = EdtKostSt->text();
    if (typed.isEmpty())
        return; // an emptied edit leaves the punch as it is
    const int i = CboKostSt->findEntry(typed);
    if (i <= 0) {
        // No cost centre has this code (the header is none). What an earlier keystroke matched
        // ("0" of "0815") must not be booked: back to the header, no cost centre, so a
        // cost-centre punch waits for a match.
        if (aktBuch.KostSt == 0 && CboKostSt->currentIndex() <= 0)
            return;
        aktBuch = composePunch(aktBuch, PunchIntent::CostCentre{0});
        CboKostSt->setCurrentIndex(0);
        PreparePunch();
        return;
    }
    aktBuch = composePunch(aktBuch, PunchIntent::CostCentre{CboKostSt->number(i)});
    CboKostSt->setCurrentIndex(i);
    PreparePunch();
}

void PunchTab::switchSensor()
{
    m_s.position.setSensorActive(m_s.settings.locationEnabled());
}

void PunchTab::PreparePunch()
{
    if (m_sending)
        return; // the area shows the punch on its way until its result is known
    switchSensor();
    BtnBuchenOK->setEnabled(false);
    PunchPreview preview = punchPreview(aktBuch, m_s.db, m_s.translator);
    if (preview.bookable) {
        BtnBuchenOK->setEnabled(true);
        const Location here = m_s.position.location();
        preview.text += QLatin1Char('\n') + positionLine(here);
        m_s.timer.setInterval(ResetIntervalMs);
        m_s.timer.stop();
        m_s.timer.start();
        BtnBuchenOK->setFill(here.longitude != 0 ? BookingArea::LightGreen : BookingArea::Salmon);
    }
    BtnBuchenOK->setText(preview.text);
}

void PunchTab::LSLocationChanged(const Location &location)
{
    if (m_sending)
        return; // the area shows the punch on its way; the tracker holds fixes meanwhile
    m_s.position.setLocation(location);
    if (BtnBuchenOK->fill() == BookingArea::LightGreen)
        BtnBuchenOK->setFill(BookingArea::Salmon);
    m_s.log.MemoAdd(QStringLiteral(" Lon: ") + FormatCoord(location.longitude)
        + QStringLiteral("Lat: ") + FormatCoord(location.latitude));
    PreparePunch();
}

void PunchTab::BtnKOGEClick()
{
    switchSensor();
    aktBuch = composePunch(aktBuch, PunchIntent::ComingGoing{});
    PreparePunch();
}

void PunchTab::BtnBuKostClick()
{
    prepareCostCentre(true);
}

void PunchTab::prepareCostCentre(bool asked)
{
    aktBuch = composePunch(aktBuch, PunchIntent::CostCentreBooking{});
    PreparePunch();
    if (CboKostSt->count() <= 1) {
        // Only the header: an open list would offer nothing and take the next tap. Who asked
        // for a cost centre learns where they come from; a tap on the tab header only shows
        // the tab.
        if (asked)
            (void)m_s.dialogs.showMessage(m_s.translator.getSprache(
                QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
        return;
    }
    // The employee picks the cost centre next. A tap on the tab header arrives before the tab
    // is shown, so the list opens once the tab has switched.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            CboKostSt->showPopup();
    });
}

QCoro::Task<> PunchTab::BtnBuchenOKClick()
{
    // One tap, one punch: taps while this punch is on its way are ignored.
    if (m_sending || !BtnBuchenOK->isEnabled())
        co_return;
    if (m_s.sender.linkBusy()) {
        // Another request is awaited: this tap books nothing, the area stays as it is and a
        // tap after the wait books the punch.
        m_s.log.MemoAdd(QStringLiteral("busy@BtnBuchenOKClick"));
        co_return;
    }
    const QPointer<PunchTab> self(this);
    m_sending = true;
    const WaitShown wait(m_areaWait);
    // The punch is the one the area showed at the tap. The reset timer waits until the result
    // is known, so it cannot clear the pickers, and with them the punch, on the way.
    m_s.timer.stop();
    m_s.position.holdFixes(true);

    m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("..sende Buchung")));
    // Written before the flash; sent or stored even when the window goes during the send, only
    // the area is not drawn then.
    PunchRoad::Tap tap{
        aktBuch, [area = QPointer<BookingArea>(BtnBuchenOK)] { return flashTapped(area); }};
    const PunchSender::Result result = co_await m_s.road.book(std::move(tap));
    if (!self)
        co_return;
    m_sending = false;

    switch (result) {
    case PunchSender::Rejected:
        BtnBuchenOK->setEnabled(false);
        BtnBuchenOK->setFill(BookingArea::Tomato);
        BtnBuchenOK->setText(
            m_s.translator.getSprache(QStringLiteral("Kennung nicht in Personalstamm")));
        break;
    case PunchSender::Stored:
    case PunchSender::Sent:
        BtnBuchenOK->setEnabled(false);
        BtnBuchenOK->setFill(BookingArea::SpringGreen);
        BtnBuchenOK->setText(m_s.translator.getSprache(QStringLiteral("gebucht!")));
        break;
    case PunchSender::NotSent:
        // Nothing was booked: the area shows the pending punch again (with whatever was picked
        // meanwhile), so the employee can tap again.
        PreparePunch();
        break;
    }
    // The sensor goes off, and the fixes already queued with it, before the stored punches
    // follow: a fix during that resend would turn "gebucht!" back into a bookable preview.
    m_s.position.setSensorActive(false);
    m_s.position.holdFixes(false);
    if (result == PunchSender::Sent) {
        Q_EMIT punchAccepted();
        // The punches stored earlier follow while the server is reachable; the reset timer
        // starts once they are through.
        co_await m_s.offline.SendOfflinePunches();
        if (!self)
            co_return;
    }
    m_s.timer.stop();
    m_s.timer.start();
}

bool PunchTab::FillAbsenceReasons()
{
    QString error;
    if (fillAbsenceReasons(&error)) {
        Q_EMIT absenceReasonsFilled();
        return true;
    }
    m_s.log.debug(QStringLiteral("FillAbsenceReasons: ") + error);
    // Nothing waits for the box: the list stays empty behind it.
    (void)m_s.dialogs.showMessage(
        m_s.translator.getSprache(QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
    return false;
}

bool PunchTab::FillCostCentres()
{
    QString error;
    if (fillCostCentres(&error))
        return true;
    m_s.log.debug(QStringLiteral("FillCostCentres: ") + error);
    (void)m_s.dialogs.showMessage(
        m_s.translator.getSprache(QStringLiteral("Bitte Einstellungen>Aktualisieren aufrufen")));
    return false;
}

void PunchTab::showIdle()
{
    BtnBuchenOK->setEnabled(false);
    BtnBuchenOK->setText(QString());
    BtnBuchenOK->setFill(BookingArea::LightGrey);
}

void PunchTab::resetArea()
{
    BtnBuchenOK->setText(m_s.translator.getSprache(QStringLiteral("Zeiterfassung buchen")));
    BtnBuchenOK->setEnabled(false);
    BtnBuchenOK->setFill(BookingArea::LightGrey);
    EdtKostSt->clear();
    // When this changes the selection, the picker's handler prepares a kind-0 punch again.
    CboKostSt->setCurrentIndex(0);
    update();
}

void PunchTab::applyScannedCostCentre(const QString &code)
{
    EdtKostSt->setText(code);
    EdtKostStTyping();
}

void PunchTab::clearCostCentreCode()
{
    EdtKostSt->clear();
}

void PunchTab::retranslate(Translator &translator)
{
    TranslateCaptions(this, [&translator](const QString &t) { return translator.getSprache(t); });
}

QAbstractButton &PunchTab::qrButton() const
{
    return *BtnQRKostSt;
}
