#include "server/curlexchange.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <curl/curl.h>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#ifndef VY_CURL_LIBRARY
#define VY_CURL_LIBRARY "libcurl.so.4"
#endif

namespace {

// The libcurl functions the exchange calls, found in the loaded library. Loaded once per
// library name and never unloaded: libcurl and its TLS library keep process-wide state.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    // Why the library is not usable; empty when it is.
    QString error;
};

template <typename F>
bool resolve(void *library, const char *name, F *function, QString *error)
{
    *function = reinterpret_cast<F>(dlsym(library, name));
    if (!*function && error->isEmpty())
        *error = QStringLiteral("libcurl: no %1").arg(QLatin1StringView(name));
    return *function != nullptr;
}

std::unique_ptr<const CurlApi> loadCurl(const QString &library)
{
    auto api = std::make_unique<CurlApi>();
    dlerror();
    void *handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        api->error = QStringLiteral("libcurl not loaded: %1")
                         .arg(why ? QString::fromLocal8Bit(why) : library);
        return api;
    }
    QString error;
    resolve(handle, "curl_global_init", &api->globalInit, &error);
    resolve(handle, "curl_easy_init", &api->easyInit, &error);
    resolve(handle, "curl_easy_cleanup", &api->easyCleanup, &error);
    resolve(handle, "curl_easy_setopt", &api->easySetopt, &error);
    resolve(handle, "curl_easy_perform", &api->easyPerform, &error);
    resolve(handle, "curl_easy_getinfo", &api->easyGetinfo, &error);
    resolve(handle, "curl_easy_strerror", &api->easyStrerror, &error);
    resolve(handle, "curl_slist_append", &api->slistAppend, &error);
    resolve(handle, "curl_slist_free_all", &api->slistFreeAll, &error);
    // curl_global_init is not thread-safe itself; it runs here, under the loader's lock.
    if (error.isEmpty() && api->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        error = QStringLiteral("libcurl: curl_global_init failed");
    api->error = error;
    return api;
}

// The library of the given name, loaded at its first use; exchanges on several workers share
// it. The table is never destroyed: the end of the app does not wait for a worker, and one still
// inside libcurl when the process exits calls these functions after the exit handlers have run
// (its handle's cleanup at the latest).
const CurlApi &curlApi(const QString &library)
{
    static std::mutex mutex;
    static auto *const loaded = new std::map<QString, std::unique_ptr<const CurlApi>>;
    const std::lock_guard lock(mutex);
    auto &api = (*loaded)[library];
    if (!api) {
        // On a thread of its own that ends at once: what the TLS library keeps per thread for
        // the thread that initialised it is freed with that thread, not left to the exit.
        std::thread([&] { api = loadCurl(library); }).join();
    }
    return *api;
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
    const CurlApi *api = nullptr;
    void operator()(CURL *handle) const { api->easyCleanup(handle); }
};
struct ListDeleter {
    const CurlApi *api = nullptr;
    void operator()(curl_slist *list) const { api->slistFreeAll(list); }
};

} // namespace

QString CurlExchange::defaultLibrary()
{
    return QStringLiteral(VY_CURL_LIBRARY);
}

CurlExchange::CurlExchange() : CurlExchange(defaultLibrary())
{
}

CurlExchange::CurlExchange(QString library, QString caFile)
    : m_library(std::move(library)), m_caFile(QFile::encodeName(caFile))
{
}

namespace {

// Everything that makes one exchange one request: http or https only, no redirect followed by
// curl, the path as built, a fresh connection closed afterwards, no proxy, bounded in time and
// size.
void setOptions(const CurlApi &api, CURL *h, const QByteArray &url, curl_slist *headers,
    long timeoutMs, Transfer *transfer, char *errorText, const QByteArray &caFile)
{
    // The loaded curl_easy_setopt under its own name: curl.h's type-checking macro of that name
    // then checks each option's value against it here as well.
    const auto curl_easy_setopt = api.easySetopt;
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
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
}

} // namespace

CallOutcome OutcomeOf(CURLcode code, long osErrno, long verifyResult)
{
    // A chain the TLS library refused leaves its reason (X509_V_ERR_..., 2 and up; 20 for an
    // unknown authority). A trusted chain made out to another name leaves X509_V_OK (0),
    // X509_V_ERR_HOSTNAME_MISMATCH (62), or the 1 that libcurl sets before the handshake: it
    // checks the name itself, after the chain, and leaves the result as it was.
    constexpr long VerifyOk = 0;
    constexpr long VerifyNotDone = 1;
    constexpr long VerifyHostnameMismatch = 62;
    switch (code) {
    case CURLE_OK:
        return CallOutcome::Ok;
    case CURLE_OPERATION_TIMEDOUT:
        return CallOutcome::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return CallOutcome::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return osErrno == ECONNREFUSED ? CallOutcome::Refused : CallOutcome::Unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
        return verifyResult == VerifyOk || verifyResult == VerifyNotDone
                || verifyResult == VerifyHostnameMismatch
            ? CallOutcome::NameMismatch
            : CallOutcome::CertUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return CallOutcome::TlsFailed;
    case CURLE_URL_MALFORMAT:
        return CallOutcome::BadAddress;
    case CURLE_FILESIZE_EXCEEDED:
        return CallOutcome::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return CallOutcome::Cancelled;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // Closed or reset before a response came, or while it came.
        return CallOutcome::Reset;
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
        return CallOutcome::Cut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        // Only http and https are ever asked for: libcurl calls an answer without a status
        // line HTTP/0.9, which it does not take.
        return CallOutcome::NotHttp;
    default:
        return CallOutcome::TransferFailed;
    }
}

HttpResult CurlExchange::get(const HttpRequest &request, const std::atomic_bool &cancel)
{
    HttpResult result;
    if (cancel.load()) {
        result.outcome = CallOutcome::Cancelled;
        result.error = QStringLiteral("cancelled");
        return result;
    }
    const CurlApi &api = curlApi(m_library);
    if (!api.error.isEmpty()) {
        // Nothing can be sent without it: no connection was made.
        result.outcome = CallOutcome::LibraryMissing;
        result.error = api.error;
        return result;
    }
    const std::unique_ptr<CURL, EasyDeleter> easy(api.easyInit(), EasyDeleter{&api});
    if (!easy) {
        result.outcome = CallOutcome::TransferFailed;
        result.error = QStringLiteral("curl_easy_init failed");
        return result;
    }
    CURL *h = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{&api});
    for (const auto &header : request.headers) {
        const QByteArray line = header.first + ": " + header.second;
        curl_slist *appended = api.slistAppend(headers.get(), line.constData());
        if (!appended) {
            result.outcome = CallOutcome::TransferFailed;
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

    setOptions(api, h, request.url, headers.get(), timeoutMs, &transfer, errorText, m_caFile);

    const CURLcode code = api.easyPerform(h);
    if (code != CURLE_OK) {
        long osErrno = 0;
        api.easyGetinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        long verifyResult = 0;
        api.easyGetinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        result.outcome
            = transfer.tooLarge ? CallOutcome::TooLarge : OutcomeOf(code, osErrno, verifyResult);
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            result.error = QStringLiteral("body over %1 bytes").arg(MaxBodyBytes);
        else if (errorText[0] != '\0')
            result.error = QString::fromUtf8(errorText);
        else
            result.error = QString::fromUtf8(api.easyStrerror(code));
        return result;
    }

    long status = 0;
    api.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char *contentType = nullptr;
    api.easyGetinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    char *location = nullptr;
    api.easyGetinfo(h, CURLINFO_REDIRECT_URL, &location);

    result.complete = true;
    result.outcome = CallOutcome::Ok;
    result.status = int(status);
    result.body = std::move(transfer.body);
    if (contentType)
        result.contentType = QByteArray(contentType);
    if (location)
        result.location = QByteArray(location);
    return result;
}
