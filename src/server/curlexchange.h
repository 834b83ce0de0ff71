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

// The failure a libcurl result code stands for.
[[nodiscard]] HttpFailure FailureOf(CURLcode code);

class CurlExchange final : public HttpExchange {
public:
    // The name of the libcurl the exchange loads; the default is the one built against.
    static QString defaultLibrary();

    CurlExchange();
    // Loads the given library instead (tests use a missing one).
    explicit CurlExchange(QString library);
    [[nodiscard]] HttpResult get(
        const HttpRequest &request, const std::atomic_bool &cancel) override;

private:
    QString m_library;
};
