/*
 * Gives the short German cause text shown after a call's tag for each outcome that has one. Ok and
 * the outcomes grouped with it give an empty string.
 */
#include "server/calloutcome.h"

QString CauseWords(CallOutcome outcome)
{
    // The longest tag is "cause@getZeitBuch " (18 characters): the words keep within 32, and
    // an HTTP error's within 28, which leaves room for its " 404".
    switch (outcome) {
    // These five outcomes give no words, so a caller showing a cause shows nothing for them.
    case CallOutcome::Ok:
    case CallOutcome::Offline:
    case CallOutcome::Busy:
    case CallOutcome::Gone:
    case CallOutcome::Cancelled:
        return {};
    // The longest text, "Umleitung woandershin abgelehnt", has 31 characters.
    case CallOutcome::NoServer:
        return QStringLiteral("Kein Server eingetragen");
    case CallOutcome::BadAddress:
        return QStringLiteral("Serveradresse ungültig");
    case CallOutcome::BadPath:
        return QStringLiteral("Pfad mit . oder .. abgelehnt");
    case CallOutcome::LibraryMissing:
        return QStringLiteral("libcurl nicht ladbar");
    case CallOutcome::TimedOut:
        return QStringLiteral("Keine Antwort in der Wartezeit");
    case CallOutcome::HostNotFound:
        return QStringLiteral("Server nicht gefunden (DNS)");
    case CallOutcome::Refused:
        return QStringLiteral("Verbindung abgelehnt");
    case CallOutcome::Unreachable:
        return QStringLiteral("Server nicht erreichbar");
    case CallOutcome::CertUntrusted:
        return QStringLiteral("Zertifikat nicht anerkannt");
    case CallOutcome::NameMismatch:
        return QStringLiteral("Servername passt nicht");
    case CallOutcome::TlsFailed:
        return QStringLiteral("TLS-Verbindung gescheitert");
    case CallOutcome::Reset:
        return QStringLiteral("Verbindung abgebrochen");
    case CallOutcome::Cut:
        return QStringLiteral("Antwort unvollständig");
    case CallOutcome::NotHttp:
        return QStringLiteral("Antwort ist kein HTTP");
    case CallOutcome::TooLarge:
        return QStringLiteral("Antwort zu groß");
    case CallOutcome::Empty:
        return QStringLiteral("Antwort leer");
    case CallOutcome::RedirectRefused:
        return QStringLiteral("Umleitung woandershin abgelehnt");
    case CallOutcome::RedirectDowngrade:
        return QStringLiteral("Umleitung auf http abgelehnt");
    case CallOutcome::TooManyRedirects:
        return QStringLiteral("Zu viele Umleitungen");
    case CallOutcome::TransferFailed:
        return QStringLiteral("Übertragung gescheitert");
    case CallOutcome::NotOk:
        return QStringLiteral("Server antwortet ohne OK");
    case CallOutcome::HttpError:
        // 25 characters, within the 28 that leave room for the status code.
        return QStringLiteral("Server meldet HTTP-Fehler");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int; like Ok, it
    // gives no words.
    return {};
}
