#include "booking/punchsender.h"

#include "base/dialogs.h"
#include "base/log.h"
#include "i18n/translator.h"
#include "server/serverlink.h"
#include "store/punchqueue.h"

#include <QLocale>

PunchSender::PunchSender(ServerLink &link, PunchQueue &queue, Translator &translator,
                         Dialogs &dialogs, Log &log)
    : m_link(link), m_queue(queue), m_translator(translator), m_dialogs(dialogs), m_log(log)
{
}

QString PunchSender::savePunchArguments(const QString &kennungArg, const Buchrec &p)
{
    const QStringList fields{kennungArg,
                             QStringLiteral("0"),
                             p.Zeit.stamp(),
                             QString::number(p.Art),
                             QString::number(p.Stat),
                             QString::number(p.KostSt),
                             FormatCoord(p.Lon),
                             FormatCoord(p.Lat)};
    return fields.join(QLatin1Char('_')) + QLatin1Char('_');
}

QString PunchSender::logTimeText(DayTime t)
{
    const QLocale locale;
    const QDateTime dt = t.toDateTime();
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    if (dt.time() != QTime(0, 0)) {
        // The long time format without the time zone name.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(dt.time(), format.trimmed());
    }
    return text;
}

QString PunchSender::localCoord(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 5);
}

bool PunchSender::linkBusy() const
{
    return m_link.isBusy();
}

PunchSender::Result PunchSender::SendPunch(Buchrec punch, bool offlineAllowed)
{
    return send(punch, offlineAllowed, m_dialogs, true);
}

PunchSender::Result PunchSender::sendStored(const Buchrec &punch, Dialogs &messages)
{
    return send(punch, false, messages, false);
}

PunchSender::Result PunchSender::send(const Buchrec &punch, bool offlineAllowed, Dialogs &messages,
                                      bool wordRejection)
{
    m_log.MemoAdd(m_translator.getSprache(QStringLiteral("..sende Buchung")));
    if (!punch.Zeit.isValid()) {
        messages.showMessage(m_translator.getSprache(QStringLiteral("Buchung: Ungültige Uhrzeit")));
        return NotSent;
    }

    const ServerLink::Result r = m_link.call(QString::fromLatin1(ServerFunction::SavePunch),
                                             savePunchArguments(m_link.kennungArg(), punch));
    if (r.status == ServerLink::Status::Offline)
        messages.showMessage(m_translator.getSprache(QStringLiteral("kein Internet")));
    if (r.ok()) {
        if (r.reply.contains(QLatin1String("ERR_IMSI"))) {
            if (!wordRejection)
                return Rejected;
            messages.showMessage(
                    m_translator.getSprache(QStringLiteral("Kennung nicht im Personalstamm"))
                    + QLatin1Char('\n')
                    + m_translator.getSprache(QStringLiteral("Buchung gelöscht")));
            return Rejected;
        }
        m_log.MemoAdd(m_translator.getSprache(QStringLiteral("Buchung gesendet:"))
                      + QLatin1Char(' ') + logTimeText(punch.Zeit) + QStringLiteral(" Lon: ")
                      + localCoord(punch.Lon) + QStringLiteral(" Lat: ") + localCoord(punch.Lat));
        return Sent;
    }

    // Not sent (offline, no answer, refused, or another request under way): keep it.
    if (!offlineAllowed)
        return NotSent;
    return store(punch) ? Stored : NotSent;
}

bool PunchSender::store(const Buchrec &punch)
{
    const SqlResult r = m_queue.insert({punch.Zeit.sqlText(), punch.Art, punch.Stat, punch.KostSt,
                                        punch.Lon, punch.Lat});
    if (!r.ok) {
        // Neither sent nor stored: the employee must know, and nothing may say "gebucht!".
        const QString text =
                m_translator.getSprache(QStringLiteral("Buchung konnte nicht gespeichert werden"));
        m_log.MemoAdd(text + QStringLiteral(": ") + r.error);
        m_dialogs.showMessage(text + QLatin1Char('\n') + r.error);
        return false;
    }
    m_log.MemoAdd(m_translator.getSprache(QStringLiteral("Buchung gespeichert:")) + QLatin1Char(' ')
                  + logTimeText(punch.Zeit) + QStringLiteral(" Lon: ") + FormatCoord(punch.Lon)
                  + QStringLiteral(" Lat: ") + FormatCoord(punch.Lat));
    return true;
}
