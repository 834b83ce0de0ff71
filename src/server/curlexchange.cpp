#include "server/curlexchange.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

void initCurlOnce()
{
    // curl_global_init is not thread-safe itself; the first link made does it, once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const std::atomic_bool *cancel = nullptr;
    QByteArray body;
    bool tooLarge = false;
};

size_t onBody(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t bytes = size * count;
    if (bytes > size_t(HttpExchange::MaxBodyBytes - transfer->body.size())) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

int onProgress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Non-zero ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<Transfer *>(userData)->cancel->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

CurlExchange::CurlExchange()
{
    initCurlOnce();
}

namespace {

// Everything that makes one exchange one request: http or https only, no redirect followed by
// curl, the path as built, a fresh connection closed afterwards, no proxy, bounded in time and
// size.
void setOptions(CURL *h, const QByteArray &url, curl_slist *headers, long timeoutMs,
    Transfer *transfer, char *errorText)
{
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The path goes out as built: "/../" and "/./" are not resolved on the way.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // No signals: the transfer runs on a worker thread, and a SIGALRM would hit the process.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A fresh connection that is closed after the exchange: nothing is ever resent on a
    // reused connection.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // The server is reached directly, as before: no proxy from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(HttpExchange::MaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
}

} // namespace

HttpFailure FailureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpFailure::None;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::TimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpFailure::ConnectFailed;
    case CURLE_URL_MALFORMAT:
        return HttpFailure::InvalidUrl;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpFailure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpFailure::Cancelled;
    default:
        // A reset, a close before the declared end, a garbage status line (libcurl calls an
        // answer without one an unsupported protocol, HTTP/0.9), a broken chunk.
        return HttpFailure::Cut;
    }
}

HttpResult CurlExchange::get(const HttpRequest &request, const std::atomic_bool &cancel)
{
    initCurlOnce();
    HttpResult result;
    if (cancel.load()) {
        result.failure = HttpFailure::Cancelled;
        result.error = QStringLiteral("cancelled");
        return result;
    }
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.failure = HttpFailure::ConnectFailed;
        result.error = QStringLiteral("curl_easy_init failed");
        return result;
    }
    CURL *h = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto &header : request.headers) {
        const QByteArray line = header.first + ": " + header.second;
        curl_slist *appended = curl_slist_append(headers.get(), line.constData());
        if (!appended) {
            result.failure = HttpFailure::ConnectFailed;
            result.error = QStringLiteral("out of memory");
            return result;
        }
        (void)headers.release();
        headers.reset(appended);
    }

    Transfer transfer;
    transfer.cancel = &cancel;
    char errorText[CURL_ERROR_SIZE] = {};
    const long timeoutMs = qMax(1, request.timeoutMs);

    setOptions(h, request.url, headers.get(), timeoutMs, &transfer, errorText);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        result.failure = transfer.tooLarge ? HttpFailure::TooLarge : FailureOf(code);
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            result.error = QStringLiteral("body over %1 bytes").arg(MaxBodyBytes);
        else if (errorText[0] != '\0')
            result.error = QString::fromUtf8(errorText);
        else
            result.error = QString::fromUtf8(curl_easy_strerror(code));
        return result;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char *contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    char *location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);

    result.complete = true;
    result.status = int(status);
    result.body = std::move(transfer.body);
    if (contentType)
        result.contentType = QByteArray(contentType);
    if (location)
        result.location = QByteArray(location);
    return result;
}
