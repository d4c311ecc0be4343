#include "platform/curl/curlinternet.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>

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

// What a worker gathers while one transfer runs; touched by libcurl's callbacks only.
struct Progress {
    const std::atomic<bool>* stopping = nullptr;
    std::function<void(int)> report;  // posts a state number; empty for a plain fetch
    bool resolved = false, connected = false, sent = false, receiving = false;
    bool headersDone = false, closed = false;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    std::function<void()> onHeaders;  // runs once the headers are complete

    void state(int n) const {
        if (report) report(n);
    }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    p->body.insert(p->body.end(), data, data + size * count);
    return size * count;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::string line = TrimLine(std::string(data, size * count));
    if (line.rfind("HTTP/", 0) == 0) {
        if (!p->receiving) p->state(7);
        p->receiving = true;
        const std::size_t blank = line.find(' ');
        p->status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        p->headers.clear();
    } else if (line.empty()) {
        if (p->status >= 100 && p->status < 200) return size * count;  // interim answer
        p->headersDone = true;
        if (p->onHeaders) p->onHeaders();
        p->state(8);
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        p->headers.emplace_back(line.substr(0, colon), TrimLine(line.substr(colon + 1)));
    }
    return size * count;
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
    return p->stopping->load() ? 1 : 0;
}

// Runs one GET on the calling thread; true when libcurl finished without a failure.
bool Transfer(const std::string& url, const std::string& method, int timeoutSeconds, Progress& p) {
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tarvo");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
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
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);  // closes the connection before the last state is reported
    return result == CURLE_OK;
}

FetchResult Fetch(const std::string& url, int timeoutSeconds, const std::atomic<bool>& stopping) {
    Progress p;
    p.stopping = &stopping;
    FetchResult result;
    result.ok = Transfer(url, "GET", timeoutSeconds, p) && p.status != 0;
    if (result.ok) {
        result.status = p.status;
        result.body.assign(p.body.begin(), p.body.end());
    }
    return result;
}

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

struct CurlInternet::Impl {
    int timeoutSeconds;
    QObject context;  // lives on the constructing thread; receives posted results
    std::atomic<bool> stopping{false};

    std::vector<Worker> fetches;  // touched on the constructing thread only

    std::thread request;
    std::atomic<bool> requestRunning{false};
    std::mutex mutex;  // guards what follows, handed over by the request's worker
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    std::size_t readPosition = 0;

    void post(std::function<void()> call) {
        QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
    }

    void reapFetches() {
        auto finished = std::partition(fetches.begin(), fetches.end(),
                                       [](const Worker& w) { return !w.done->load(); });
        for (auto it = finished; it != fetches.end(); ++it) it->thread.join();
        fetches.erase(finished, fetches.end());
    }
};

CurlInternet::CurlInternet(int timeoutSeconds) : impl_(std::make_unique<Impl>()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->timeoutSeconds = std::max(1, timeoutSeconds);
}

CurlInternet::~CurlInternet() {
    impl_->stopping = true;
    if (impl_->request.joinable()) impl_->request.join();
    for (Worker& w : impl_->fetches) w.thread.join();
}

FetchResult CurlInternet::openUrl(const std::string& url) {
    return Fetch(url, impl_->timeoutSeconds, impl_->stopping);
}

void CurlInternet::openUrlAsync(const std::string& url,
                                std::function<void(const FetchResult&)> onDone) {
    impl_->reapFetches();
    Worker worker;
    Impl* impl = impl_.get();
    worker.thread = std::thread([impl, url, onDone = std::move(onDone), done = worker.done] {
        FetchResult result = Fetch(url, impl->timeoutSeconds, impl->stopping);
        impl->post([onDone, result = std::move(result)] { onDone(result); });
        done->store(true);
    });
    impl_->fetches.push_back(std::move(worker));
}

bool CurlInternet::execute(const std::string& url, const std::string& method,
                           std::function<void(int state)> onState) {
    if (impl_->requestRunning) return false;
    if (impl_->request.joinable()) impl_->request.join();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->status = 0;
        impl_->headers.clear();
        impl_->body.clear();
        impl_->readPosition = 0;
    }
    impl_->requestRunning = true;
    Impl* impl = impl_.get();
    impl_->request = std::thread([impl, url, method, onState = std::move(onState)] {
        Progress p;
        p.stopping = &impl->stopping;
        p.report = [impl, onState](int n) { impl->post([onState, n] { onState(n); }); };
        p.onHeaders = [impl, &p] {
            std::lock_guard lock(impl->mutex);
            impl->status = p.status;
            impl->headers = p.headers;
        };
        p.state(1);
        const bool ok = Transfer(url, method, impl->timeoutSeconds, p);
        if (ok) {
            std::lock_guard lock(impl->mutex);
            impl->body = std::move(p.body);
        }
        impl->requestRunning = false;
        p.state(ok ? 12 : 11);
    });
    return true;
}

std::string CurlInternet::getHeader(const std::string& name) {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [key, value] : impl_->headers)
        if (SameName(key, name)) return value;
    return {};
}

int CurlInternet::statusCode() {
    std::lock_guard lock(impl_->mutex);
    return impl_->status;
}

std::vector<std::uint8_t> CurlInternet::getChunk(std::size_t maxBytes) {
    std::lock_guard lock(impl_->mutex);
    const std::size_t left = impl_->body.size() - impl_->readPosition;
    const std::size_t take = std::min(left, maxBytes);
    const auto from = impl_->body.begin() + static_cast<std::ptrdiff_t>(impl_->readPosition);
    std::vector<std::uint8_t> chunk(from, from + static_cast<std::ptrdiff_t>(take));
    impl_->readPosition += take;
    return chunk;
}

}  // namespace tarvo::platform::curl
