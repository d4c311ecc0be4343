#include "platform/curl/curlinternet.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <utility>

#include "common/writeall.h"

namespace tarvo::platform::curl {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string TrimLine(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string FindHeader(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (SameName(key, name)) return value;
    return {};
}

// A Content-Length of decimal digits only; nothing for anything else.
std::optional<std::int64_t> StatedLength(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The part of a transfer another thread may stop: `halt` sets the flag and wakes the
// worker's wait at once.
struct Control {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};  // the worker has nothing more to do
    std::mutex mutex;               // guards multi
    CURLM* multi = nullptr;

    void halt() {
        stop = true;
        std::lock_guard lock(mutex);
        if (multi) curl_multi_wakeup(multi);
    }
};

// What a worker gathers while one transfer runs; touched by libcurl's callbacks only.
struct Progress {
    Control* control = nullptr;
    std::function<void(int)> report;  // posts a state number; empty for a plain fetch
    bool resolved = false, connected = false, sent = false, receiving = false;
    bool headersDone = false, closed = false;
    int status = 0;
    Headers headers;
    // Run once the headers are complete, and with each piece of the body; false stops the
    // transfer (after setting `failure`, or `truncated` for a fetch that has enough).
    std::function<bool()> onHeaders;
    std::function<bool(const char*, std::size_t)> onBody;
    TransferFailure failure = TransferFailure::None;
    bool truncated = false;

    void state(int n) const {
        if (report) report(n);
    }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::size_t bytes = size * count;
    if (p->onBody && !p->onBody(data, bytes)) return bytes == 0 ? 1 : 0;  // stops libcurl
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::size_t bytes = size * count;
    if (p->headersDone) return bytes;  // trailers of a chunked body
    const std::string line = TrimLine(std::string(data, bytes));
    if (line.rfind("HTTP/", 0) == 0) {
        if (!p->receiving) p->state(7);
        p->receiving = true;
        const std::size_t blank = line.find(' ');
        p->status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        p->headers.clear();
    } else if (line.empty()) {
        if (p->status >= 100 && p->status < 200) return bytes;  // interim answer
        p->headersDone = true;
        const bool accepted = !p->onHeaders || p->onHeaders();
        p->state(8);
        if (!accepted) return 0;
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        p->headers.emplace_back(line.substr(0, colon), TrimLine(line.substr(colon + 1)));
    }
    return bytes;
}

int OnDebug(CURL*, curl_infotype type, char*, std::size_t, void* user) {
    auto* p = static_cast<Progress*>(user);
    if (type == CURLINFO_HEADER_OUT && !p->sent) {
        p->sent = true;
        p->state(6);
    }
    return 0;
}

curl_socket_t OnOpenSocket(void* user, curlsocktype, struct curl_sockaddr* address) {
    auto* p = static_cast<Progress*>(user);
    if (!p->resolved) {
        p->resolved = true;
        p->state(2);
        p->state(3);
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnConnected(void* user, char*, char*, int, int) {
    auto* p = static_cast<Progress*>(user);
    if (!p->connected) {
        p->connected = true;
        p->state(4);
        p->state(5);
    }
    return CURL_PREREQFUNC_OK;
}

int OnCloseSocket(void* user, curl_socket_t socket) {
    auto* p = static_cast<Progress*>(user);
    const bool report = p->headersDone && !p->closed;
    if (report) {
        p->closed = true;
        p->state(9);
    }
    const int result = ::close(socket);
    if (report) p->state(10);
    return result;
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* p = static_cast<Progress*>(user);
    return p->control->stop.load() ? 1 : 0;
}

TransferFailure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return TransferFailure::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransferFailure::NoConnection;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferFailure::TimedOut;
        case CURLE_WEIRD_SERVER_REPLY:
            return TransferFailure::BadAnswer;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return TransferFailure::Untrusted;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return TransferFailure::Cut;
        default:
            return TransferFailure::Other;
    }
}

// Runs the easy handle to its end on the calling thread, in a multi handle that `control`
// can wake; the transfer's result.
CURLcode Perform(CURL* easy, Control& control) {
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(control.mutex);
        control.multi = multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        if (control.stop) break;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard lock(control.mutex);
        control.multi = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

// Runs one transfer on the calling thread; libcurl's result.
CURLcode Transfer(const std::string& url, const std::string& method, long limitSeconds,
                  int timeoutSeconds, Progress& p) {
    CURL* easy = curl_easy_init();
    if (!easy) return CURLE_OUT_OF_MEMORY;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tarvo");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, limitSeconds);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // A proxy's answer to CONNECT is not the server's answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &p);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &p);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &p);
    if (p.report) {
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);  // feeds OnDebug; nothing is printed
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, OnDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &p);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &p);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &p);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &p);
    }
    const CURLcode result = Perform(easy, *p.control);
    curl_easy_cleanup(easy);  // closes the connection before the last state is reported
    return result;
}

FetchResult Fetch(const std::string& url, std::size_t maxBytes, int timeoutSeconds,
                  Control& control) {
    Progress p;
    p.control = &control;
    std::string body;
    p.onBody = [&](const char* data, std::size_t size) {
        const std::size_t room = maxBytes - body.size();
        body.append(data, std::min(room, size));
        if (size <= room) return true;
        p.truncated = true;
        return false;
    };
    const CURLcode code = Transfer(url, "GET", timeoutSeconds, timeoutSeconds, p);
    FetchResult result;
    result.ok = (code == CURLE_OK || p.truncated) && p.status != 0;
    if (result.ok) {
        result.status = p.status;
        result.body = std::move(body);
        result.truncated = p.truncated;
    } else {
        result.failure = code == CURLE_OK ? TransferFailure::Other : FailureOf(code);
    }
    return result;
}

// An unnamed file in the folder, open for reading and writing; -1 when none can be made.
int OpenSpool(const std::string& folder) {
    if (folder.empty()) return -1;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string pattern = folder + "/.tarvo-spool-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

// One asynchronous request: what the worker found, handed to the UI thread under `mutex`.
struct Request {
    std::shared_ptr<Control> control = std::make_shared<Control>();
    std::mutex mutex;
    int status = 0;
    Headers headers;
    TransferFailure failure = TransferFailure::None;
    std::int64_t received = 0;
    int spool = -1;
    bool external = false;  // the spool is the caller's file: getChunk reads nothing
    // Reading the spool back: a block read ahead, served in the sizes asked for.
    std::int64_t readPosition = 0;
    std::vector<std::uint8_t> block;
    std::size_t blockUsed = 0;

    ~Request() {
        if (spool >= 0) ::close(spool);
    }
};

// A transfer that was started, as the constructing thread keeps it to stop it.
struct Started {
    std::shared_ptr<Control> control;
    int fetch = 0;  // the number openUrlAsync gave it; 0 for a request
};

}  // namespace

struct CurlInternet::Impl {
    int timeoutSeconds = 60;
    int requestLimitSeconds = 900;
    QObject context;  // lives on the constructing thread; receives posted results
    // The transfers' threads. Every transfer holds one to its end; more than the program
    // ever runs at once (an update's request and its signature, the update check).
    QThreadPool pool;
    std::vector<Started> started;      // touched on the constructing thread only
    std::shared_ptr<Request> current;  // the request execute started last
    int lastFetch = 0;

    // Runs `call` later on the constructing thread unless the transfer was stopped first.
    void post(const std::shared_ptr<Control>& control, std::function<void()> call) {
        QMetaObject::invokeMethod(
            &context,
            [control, call = std::move(call)] {
                if (!control->stop) call();
            },
            Qt::QueuedConnection);
    }

    // Runs `work` on a thread of the pool; `control` stops it.
    void start(const std::shared_ptr<Control>& control, int fetch, std::function<void()> work) {
        std::erase_if(started, [](const Started& s) { return s.control->done.load(); });
        started.push_back({control, fetch});
        pool.start(std::move(work));
    }
};

CurlInternet::CurlInternet(int timeoutSeconds, int requestLimitSeconds)
    : impl_(std::make_unique<Impl>()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->timeoutSeconds = std::max(1, timeoutSeconds);
    impl_->requestLimitSeconds = std::max(1, requestLimitSeconds);
    impl_->pool.setMaxThreadCount(8);
}

CurlInternet::~CurlInternet() {
    for (Started& s : impl_->started) s.control->halt();
    impl_->pool.waitForDone();
}

FetchResult CurlInternet::openUrl(const std::string& url, std::size_t maxBytes) {
    Control control;
    return Fetch(url, maxBytes, impl_->timeoutSeconds, control);
}

int CurlInternet::openUrlAsync(const std::string& url, std::size_t maxBytes,
                               std::function<void(const FetchResult&)> onDone) {
    const auto control = std::make_shared<Control>();
    Impl* impl = impl_.get();
    impl_->start(control, ++impl_->lastFetch,
                 [impl, url, maxBytes, onDone = std::move(onDone), control] {
                     FetchResult result = Fetch(url, maxBytes, impl->timeoutSeconds, *control);
                     impl->post(control, [onDone, result = std::move(result)] { onDone(result); });
                     control->done = true;
                 });
    return impl_->lastFetch;
}

void CurlInternet::cancelFetch(int fetch) {
    for (Started& s : impl_->started)
        if (s.fetch == fetch) s.control->halt();
}

bool CurlInternet::execute(const std::string& url, const std::string& method,
                           const BodyLimit& limit, std::function<void(int state)> onState) {
    if (impl_->current && !impl_->current->control->done) return false;
    auto request = std::make_shared<Request>();
    impl_->current = request;
    Impl* impl = impl_.get();
    impl_->start(
        request->control, 0, [impl, request, url, method, limit, onState = std::move(onState)] {
            Progress p;
            p.control = request->control.get();
            p.report = [impl, control = request->control, onState](int n) {
                impl->post(control, [onState, n] { onState(n); });
            };
            std::int64_t stated = -1;
            std::int64_t received = 0;
            auto lastShown = std::chrono::steady_clock::now();
            const auto showReceived = [&] {
                if (!limit.onReceived) return;
                lastShown = std::chrono::steady_clock::now();
                impl->post(request->control,
                           [onReceived = limit.onReceived, received] { onReceived(received); });
            };
            p.onHeaders = [&] {
                {
                    std::lock_guard lock(request->mutex);
                    request->status = p.status;
                    request->headers = p.headers;
                }
                const auto length = StatedLength(FindHeader(p.headers, "Content-Length"));
                if (!length || *length > limit.maxBytes) {
                    p.failure = TransferFailure::LengthRefused;
                    return false;
                }
                stated = *length;
                return true;
            };
            p.onBody = [&](const char* data, std::size_t size) {
                if (received + static_cast<std::int64_t>(size) > stated) {
                    p.failure = TransferFailure::TooLong;
                    return false;
                }
                if (!WriteAll(request->spool, data, size)) {
                    p.failure = TransferFailure::SpoolFailed;
                    return false;
                }
                received += static_cast<std::int64_t>(size);
                if (std::chrono::steady_clock::now() - lastShown >= std::chrono::milliseconds(100))
                    showReceived();
                return true;
            };
            p.state(1);
            const int spool = limit.into >= 0 ? ::fcntl(limit.into, F_DUPFD_CLOEXEC, 0)
                                              : OpenSpool(limit.spoolFolder);
            request->external = limit.into >= 0;
            CURLcode code = CURLE_WRITE_ERROR;
            if (spool < 0) {
                p.failure = TransferFailure::SpoolFailed;
            } else {
                request->spool = spool;  // the UI thread reads it only after state 12
                code = Transfer(url, method, impl->requestLimitSeconds, impl->timeoutSeconds, p);
            }
            const bool ok = code == CURLE_OK && p.failure == TransferFailure::None;
            {
                std::lock_guard lock(request->mutex);
                request->received = received;
                request->failure = ok                                   ? TransferFailure::None
                                   : p.failure != TransferFailure::None ? p.failure
                                                                        : FailureOf(code);
            }
            request->control->done = true;
            if (ok) showReceived();
            p.state(ok ? 12 : 11);
        });
    return true;
}

std::string CurlInternet::getHeader(const std::string& name) {
    if (!impl_->current) return {};
    std::lock_guard lock(impl_->current->mutex);
    return FindHeader(impl_->current->headers, name);
}

int CurlInternet::statusCode() {
    if (!impl_->current) return 0;
    std::lock_guard lock(impl_->current->mutex);
    return impl_->current->status;
}

std::vector<std::uint8_t> CurlInternet::getChunk(std::size_t maxBytes) {
    Request* r = impl_->current.get();
    if (!r || !r->control->done) return {};
    std::lock_guard lock(r->mutex);
    if (r->spool < 0 || r->external) return {};
    if (r->blockUsed == r->block.size()) {
        r->block.resize(1 << 16);
        ssize_t n = -1;
        do {
            n = ::pread(r->spool, r->block.data(), r->block.size(), r->readPosition);
        } while (n < 0 && errno == EINTR);
        r->block.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        r->blockUsed = 0;
        r->readPosition += std::max<ssize_t>(n, 0);
        if (r->block.empty()) {
            ::close(r->spool);  // all read: the space goes back at once
            r->spool = -1;
            return {};
        }
    }
    const std::size_t take = std::min(maxBytes, r->block.size() - r->blockUsed);
    const auto from = r->block.begin() + static_cast<std::ptrdiff_t>(r->blockUsed);
    std::vector<std::uint8_t> chunk(from, from + static_cast<std::ptrdiff_t>(take));
    r->blockUsed += take;
    return chunk;
}

TransferFailure CurlInternet::failure() {
    if (!impl_->current) return TransferFailure::None;
    std::lock_guard lock(impl_->current->mutex);
    return impl_->current->failure;
}

std::int64_t CurlInternet::bodyBytesReceived() {
    if (!impl_->current) return 0;
    std::lock_guard lock(impl_->current->mutex);
    return impl_->current->received;
}

void CurlInternet::cancel() {
    if (!impl_->current) return;
    impl_->current->control->halt();
    impl_->current.reset();
}

}  // namespace tarvo::platform::curl
