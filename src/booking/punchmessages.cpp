/*
 * Turns each punch notice into words in the run's language. The start of a send and each sent or
 * stored punch become memo log lines only, while failures and run results go through show, which
 * opens a message box and waits for it to close, or in a quiet run only writes the text to the
 * log. A failed store does both, so the memo keeps the error even when a box is shown.
 */
#include "booking/punchmessages.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "base/logdialogs.h"
#include "booking/punchsender.h"
#include "i18n/translator.h"

QCoro::Task<> PunchMessages::show(QString text, bool quiet)
{
    // Quiet means no box may open at this moment, so the text goes to the log instead of a dialog.
    if (quiet)
        LogDialogs(m_log).write(text);
    else
        co_await m_dialogs.showMessage(text);
}

namespace {

// "<label> <time> Lon: <lon> Lat: <lat>"; a sent punch shows its coordinates as the device
// writes numbers, a stored one as the table holds them.
QString punchLine(const QString &label, const Buchrec &p, QString (*coord)(double))
{
    return label + QLatin1Char(' ') + PunchSender::logTimeText(p.Zeit) + QStringLiteral(" Lon: ")
        + coord(p.Lon) + QStringLiteral(" Lat: ") + coord(p.Lat);
}

} // namespace

QCoro::Task<> PunchMessages::notice(PunchNotice n, bool quiet)
{
    // The German texts are the translator's keys, each turned into the run's language where it is
    // used.
    const auto tr
        = [this](const char *german) { return m_translator.getSprache(QString::fromUtf8(german)); };
    switch (n.kind) {
    case PunchNotice::Kind::Sending:
        m_log.MemoAdd(tr("..sende Buchung"));
        break;
    case PunchNotice::Kind::InvalidTime:
        co_await show(tr("Buchung: Ungültige Uhrzeit"), quiet);
        break;
    case PunchNotice::Kind::Offline:
        co_await show(tr("kein Internet"), quiet);
        break;
    case PunchNotice::Kind::Rejected:
        co_await show(
            tr("Kennung nicht im Personalstamm") + QLatin1Char('\n') + tr("Buchung gelöscht"),
            quiet);
        break;
    case PunchNotice::Kind::Sent:
        // A sent punch shows its coordinates with the device's number format, a stored one through
        // FormatCoord.
        m_log.MemoAdd(punchLine(tr("Buchung gesendet:"), n.punch, &PunchSender::localCoord));
        break;
    case PunchNotice::Kind::Stored:
        m_log.MemoAdd(punchLine(tr("Buchung gespeichert:"), n.punch, &FormatCoord));
        break;
    case PunchNotice::Kind::StoreFailed: {
        // Neither sent nor stored: the employee must know, and nothing may say "gebucht!".
        const QString text = tr("Buchung konnte nicht gespeichert werden");
        m_log.MemoAdd(text + QStringLiteral(": ") + n.error);
        co_await show(text + QLatin1Char('\n') + n.error, quiet);
        break;
    }
    case PunchNotice::Kind::RunRejected:
        co_await show(tr("Kennung nicht im Personalstamm"), quiet);
        break;
    case PunchNotice::Kind::RunNoConnection:
        co_await show(tr("Keine Verbindung .."), quiet);
        break;
    case PunchNotice::Kind::RunDeleteFailed:
        co_await show(
            tr("Buchung konnte nicht gelöscht werden") + QLatin1Char('\n') + n.error, quiet);
        break;
    case PunchNotice::Kind::RunSent:
        // The count is the run's total so far: the third punch sent shows 3, then the translated
        // "Buchung(en) gesendet".
        co_await show(
            QString::number(n.count) + QLatin1Char(' ') + tr("Buchung(en) gesendet"), quiet);
        break;
    }
}
