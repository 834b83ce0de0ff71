#pragma once

#include <QString>

// How one server call ended: the one kind the exchange, the link and everyone who words the
// outcome share. The exchange sets the kinds of the wire (a time-out, a refused connection, a
// certificate); the link adds its own (nothing sent, the server's answer, a refused redirect).
// Callers switch on the kind; no caller looks into a text to learn what happened.
enum class CallOutcome {
    Ok, // a whole answer that is the success envelope
    Offline, // the device has no network: nothing was sent
    Busy, // another server function is in progress: nothing was sent
    Gone, // the link was deleted during the wait: the caller touches nothing more

    // Nothing was sent.
    NoServer, // the server field is empty
    BadAddress, // the server field is not an http or https address
    BadPath, // a "." or ".." segment in the resource path
    LibraryMissing, // libcurl could not be loaded

    // Sent, but no whole answer came ("Timeout..." in the log).
    TimedOut, // no whole answer within T
    HostNotFound, // the server's name does not resolve
    Refused, // nothing listens on the port
    Unreachable, // no route to the server
    CertUntrusted, // the server's certificate is not signed by a trusted authority
    NameMismatch, // the certificate is trusted but made out to another name
    TlsFailed, // the TLS handshake failed otherwise (no TLS on the port, no common cipher)
    Reset, // the connection was reset or closed before a response came
    Cut, // the response broke off before its declared end
    NotHttp, // the answer is not HTTP (a garbage status line)
    TooLarge, // a body over HttpExchange::MaxBodyBytes
    Empty, // a whole answer with an empty body
    RedirectRefused, // a redirect to another host or to neither http nor https
    RedirectDowngrade, // a redirect from https to http
    TooManyRedirects, // more than ServerLink::MaxRedirects hops
    TransferFailed, // any other failure of the transfer
    Cancelled, // the link gave up on the exchange (only between the exchange and the link)

    // A whole answer that is not the success envelope: the server's own words.
    NotOk, // a refusal or a page, status below 400
    HttpError, // an error page, status 400 or more
};

// The cause of a failed call in words an admin understands, in German, as the translation
// lookup takes it; empty for the kinds that write no cause line (Ok, Offline, Busy, Gone,
// Cancelled). A line "cause@<function> " + these words (+ " " + the HTTP status for
// HttpError) stays within the memo's 50 characters for every server function.
[[nodiscard]] QString CauseWords(CallOutcome outcome);
