#pragma once

#include "server/httpexchange.h"

// The HTTP exchange over libcurl: one blocking transfer on a handle of its own per call, so no
// connection is ever reused (a reused connection that turns out dead is the one case where
// libcurl would send a request again by itself). No redirects, no retries, no signals; the
// time-out, the cancel flag and the body limit end the transfer.
//
// libcurl is loaded at the first exchange, not at the start: it and what it pulls in (TLS,
// Kerberos, LDAP, SSH, ...) made up a good part of the start's time and memory, and a start
// without a server call needs none of it. A library that cannot be loaded fails each exchange
// with the reason; nothing is sent.
#include <curl/curl.h>

// The kind of failure a libcurl result code stands for. Some codes need more than the code:
// a failed connection is a refusal or no route as the system's error number says
// (CURLINFO_OS_ERRNO), and a refused certificate (code 60 for both) is untrusted or made out to
// another name as the TLS library's verify result says (CURLINFO_SSL_VERIFYRESULT).
[[nodiscard]] CallOutcome OutcomeOf(CURLcode code, long osErrno = 0, long verifyResult = 0);

class CurlExchange final : public HttpExchange {
public:
    // The name of the libcurl the exchange loads; the default is the one built against.
    static QString defaultLibrary();

    CurlExchange();
    // Loads the given library instead (tests use a missing one). Tests also name a file of
    // trusted certificates (PEM) that the exchange checks a server against in place of the
    // system's bundle: environment variables do not reach libcurl. The app passes none.
    explicit CurlExchange(QString library, QString caFile = {});
    [[nodiscard]] HttpResult get(
        const HttpRequest &request, const std::atomic_bool &cancel) override;

private:
    QString m_library;
    QByteArray m_caFile;
};
