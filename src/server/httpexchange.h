#pragma once

#include "server/calloutcome.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>

// One GET as the server link asks for it.
struct HttpRequest {
    // The whole address, already encoded, sent exactly as it stands: no dot segment is
    // resolved and no escape is decoded on the way.
    QByteArray url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The whole exchange (connect, send, receive) ends after this many milliseconds.
    int timeoutMs = 0;
};

// What came back from one GET.
struct HttpResult {
    // True only when a response arrived whole: a status line, the headers, and the body up to
    // its declared end (Content-Length reached, last chunk read, or the close that ends a
    // body of no declared length). The status, body, type and location mean something only
    // then.
    bool complete = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // A redirect's target (a 3xx with Location), made absolute against the request's address.
    QByteArray location;
    // Why the exchange is not complete (one of the kinds of the wire: TimedOut, HostNotFound,
    // Refused, Unreachable, CertUntrusted, NameMismatch, TlsFailed, Reset, Cut, NotHttp,
    // TooLarge, BadAddress, LibraryMissing, TransferFailed, Cancelled); Ok when it is.
    CallOutcome outcome = CallOutcome::TransferFailed;
    // The same in the client library's words, for the debug log only; empty when it is
    // complete.
    QString error;
};

// The HTTP exchange under the server link, a seam tests can replace.
//
// get() runs one GET and returns when it is over. It is called on a worker thread, never on
// the UI thread, and may be called again from another worker before an earlier call has
// returned (the caller gave up on it), so an implementation keeps no state between calls that
// two threads could share. It promises:
// - one request on the wire per call: nothing is sent again, not after a closed connection,
//   not after a garbage answer; a redirect is returned, not followed;
// - an end within request.timeoutMs, whatever the server does (silence, a trickle);
// - an early end soon after `cancel` becomes true (the caller has gone away);
// - only http and https: any other scheme fails without a connection;
// - a bounded body: more than MaxBodyBytes fails the exchange;
// - failures as values (complete false, error set), never an exception.
class HttpExchange {
public:
    static constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;

    virtual ~HttpExchange() = default;
    [[nodiscard]] virtual HttpResult get(const HttpRequest &request, const std::atomic_bool &cancel)
        = 0;
};
