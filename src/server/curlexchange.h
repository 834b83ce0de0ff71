#pragma once

#include "server/httpexchange.h"

// The HTTP exchange over libcurl: one blocking transfer on a handle of its own per call, so no
// connection is ever reused (a reused connection that turns out dead is the one case where
// libcurl would send a request again by itself). No redirects, no retries, no signals; the
// time-out, the cancel flag and the body limit end the transfer.
#include <curl/curl.h>

// The failure a libcurl result code stands for.
[[nodiscard]] HttpFailure FailureOf(CURLcode code);

class CurlExchange final : public HttpExchange {
public:
    CurlExchange();
    [[nodiscard]] HttpResult get(
        const HttpRequest &request, const std::atomic_bool &cancel) override;
};
