#include "booking/correctionpanel.h"

#include "base/clock.h"
#include "base/dialogs.h"
#include "base/log.h"
#include "booking/punchcomposer.h"
#include "booking/punchroad.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"
#include "widgets/cornerbutton.h"
#include "widgets/icons.h"
#include "widgets/timefield.h"
#include "widgets/waitindicator.h"

#include <QGridLayout>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace {

constexpr int KostStIndex = 2; // "Kostst.", the third type

} // namespace

CorrectionPanel::CorrectionPanel(const CorrectionPanelServices &services, QWidget *parent)
    : QFrame(parent), m_s(services)
{
    setObjectName(QStringLiteral("RectBuchKorr"));
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(PanelHeight);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(5);

    // Typed as people write it; a text that is no time stays shown and is refused.
    EdtTime = new TimeField(this);
    EdtTime->setObjectName(QStringLiteral("EdtTime"));
    EdtTime->setAccessibleName(QStringLiteral("Uhrzeit"));
    EdtTime->setWording([this](const QString &why) { return m_s.translator.getSprache(why); });
    EdtTime->setFixedWidth(79);
    // Before the first fill: the design entries, without numbers.
    CboBTyp = new Picker(QStringLiteral("CboBTyp"), this);
    CboBTyp->setAccessibleName(QStringLiteral("Buchungstyp"));
    CboBTyp->addItems({QStringLiteral("Ko/Ge"), QStringLiteral("Status")});
    CboBTyp->setFixedWidth(91);
    CboKStat = new Picker(QStringLiteral("CboKStat"), this);
    CboKStat->setAccessibleName(QStringLiteral("Status oder Kostenstelle"));
    CboKStat->addItem(QStringLiteral("Status"));
    cbBuch = new CornerButton(QStringLiteral("cbBuch"), QStringLiteral("Buchen"), false, this);
    m_wait = new WaitIndicator(cbBuch);
    cbBuch->setIcon(Icons::plus());
    // The design's width, wider when the caption needs it ("Zarejestruj").
    cbBuch->setMinimumWidth(106);
    cbBuch->setSizePolicy(QSizePolicy::Fixed, cbBuch->sizePolicy().verticalPolicy());
    m_grid->addWidget(EdtTime, 0, 0);
    m_grid->addWidget(CboBTyp, 0, 1);
    m_grid->addWidget(CboKStat, 0, 2);
    m_grid->addWidget(cbBuch, 0, 3);
    m_grid->setColumnStretch(2, 1);

    connect(CboBTyp, &QComboBox::currentIndexChanged, this, &CorrectionPanel::CboBTypChange);
    connect(cbBuch, &QPushButton::clicked, this, &CorrectionPanel::cbBuchClick);
}

void CorrectionPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    arrange();
}

void CorrectionPanel::arrange()
{
    if (m_rowHeight == 0)
        m_rowHeight = height();
    // The picker's caption (its header, "Abwesenheitsgrund") read whole beside the other three,
    // or the picker takes a row of its own under them.
    QStyleOptionComboBox opt;
    opt.initFrom(CboKStat);
    const QRect field = CboKStat->style()->subControlRect(
        QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, CboKStat);
    const int pickerFrame = CboKStat->width() - field.width();
    const QString caption = CboKStat->count() > 0 ? CboKStat->itemText(0) : QString();
    const int spacing = m_grid->horizontalSpacing();
    const int oneRow = EdtTime->width() + CboBTyp->width() + cbBuch->width() + 3 * spacing
        + pickerFrame + CboKStat->fontMetrics().horizontalAdvance(caption);
    const bool twoRows = width() < oneRow;
    if (twoRows != m_twoRows) {
        m_twoRows = twoRows;
        m_grid->removeWidget(CboKStat);
        if (twoRows)
            m_grid->addWidget(CboKStat, 1, 0, 1, 4);
        else
            m_grid->addWidget(CboKStat, 0, 2);
        m_grid->invalidate();
    }
    // Never lower than the controls: a button taller than the design's strip would reach
    // under whatever lies below the panel.
    const int rows = twoRows ? 2 * m_rowHeight + m_grid->verticalSpacing() : m_rowHeight;
    const int wanted = std::max(rows, m_grid->totalMinimumSize().height());
    if (height() != wanted)
        setFixedHeight(wanted);
}

void CorrectionPanel::setEntries(const QList<Picker::Entry> &entries)
{
    if (entries.isEmpty()) {
        CboKStat->clear();
        return;
    }
    CboKStat->fill(entries.first().text, entries.mid(1));
}

void CorrectionPanel::fillTypes()
{
    {
        const QSignalBlocker quiet(CboBTyp);
        CboBTyp->fill(QStringLiteral("Ko/Ge"),
            {{QStringLiteral("Status"), kindCode(PunchKind::Abwesenheit)},
                {QStringLiteral("Kostst."), kindCode(PunchKind::Kostenstelle)}});
        CboBTyp->setCurrentIndex(0);
    }
    CboBTypChange();
}

void CorrectionPanel::clearTime()
{
    EdtTime->setTime(QTime(0, 0));
}

void CorrectionPanel::CboBTypChange()
{
    if (CboBTyp->currentIndex() == KostStIndex)
        setEntries(m_s.costCentres ? m_s.costCentres() : QList<Picker::Entry>{});
    else
        setEntries(m_s.absenceReasons ? m_s.absenceReasons() : QList<Picker::Entry>{});
    CboKStat->setCurrentIndex(0);
}

QCoro::Task<> CorrectionPanel::cbBuchClick()
{
    if (m_sending)
        co_return; // a second tap while the correction is on its way would book it twice
    // A refused text is no time at all: nothing is booked for it, whatever the type.
    const bool refused = EdtTime->isRefused();
    const QTime time = refused ? QTime(0, 0) : EdtTime->time();
    // The day and time as chosen, digit for digit: 02:30 on the day the clocks go forward
    // is a time the employee can mean, though the device's zone has no such instant.
    mBuch.Zeit = DayTime::fromDate(m_s.DatBuch ? m_s.DatBuch() : QDate(), time);
    mBuch.Art = PunchKind(CboBTyp->number(CboBTyp->currentIndex()));

    const int chosen = CboKStat->currentIndex();
    const QString problem = refused ? QStringLiteral("Bitte Uhrzeit angeben")
                                    : correctionProblem(mBuch.Art, time, chosen, mBuch.Zeit,
                                        DayTime::fromDateTime(m_s.clock.now()));
    if (!problem.isNull()) {
        co_await m_s.dialogs.showMessage(m_s.translator.getSprache(problem));
        co_return;
    }
    mBuch = composePunch(mBuch,
        PunchIntent::Correction{mBuch.Art, mBuch.Zeit, chosen < 0 ? 0 : CboKStat->number(chosen)});

    const QString text = correctionQuestion(
        mBuch.Zeit, mBuch.Art, chosen > 0 ? CboKStat->itemText(chosen) : QString(), QLocale());
    const QPointer<CorrectionPanel> self(this);
    const bool yes = co_await m_s.dialogs.confirm(text);
    if (!self)
        co_return;
    co_await AddBuch(yes);
}

QCoro::Task<> CorrectionPanel::AddBuch(bool yes)
{
    if (!yes || m_sending)
        co_return; // input kept
    m_sending = true;
    // Shown through the send and the journal's refresh that follows it.
    const WaitShown wait(m_wait);
    cbBuch->setEnabled(false);
    const QPointer<CorrectionPanel> self(this);
    // Written before it is sent: sent or stored even when the window goes on the way.
    PunchRoad::Tap tap{mBuch, {}};
    const PunchSender::Result result = co_await m_s.road.book(std::move(tap));
    if (!self)
        co_return;
    const auto done = [this] {
        cbBuch->setEnabled(true);
        m_sending = false;
    };

    switch (result) {
    case PunchSender::NotSent:
        // Neither sent nor stored: the employee keeps the input to try again.
        done();
        co_return;
    case PunchSender::Rejected:
        co_await m_s.dialogs.showMessage(
            m_s.translator.getSprache(QStringLiteral("Kennung nicht in Personalstamm")));
        if (!self)
            co_return;
        break;
    case PunchSender::Stored:
    case PunchSender::Sent:
        m_s.log.MemoAdd(m_s.translator.getSprache(QStringLiteral("gebucht!")));
        break;
    }
    // The day is shown afresh before the panel is reset for the next correction.
    Q_EMIT journalRefreshRequested();
    if (m_s.refreshJournal) {
        co_await m_s.refreshJournal();
        if (!self)
            co_return;
    }
    done();
    clearTime();
    CboKStat->setCurrentIndex(0);
}
