/*
 * Runs one HTTP transfer with libcurl on the calling thread and turns libcurl's callbacks into the
 * program's Progress: body blocks, the final answer's status and headers, and state numbers.
 * Transfer sets the easy handle up, Perform drives it inside a multi handle that Control::halt can
 * wake, and FailureOf maps the result to a TransferFailure. Fetch builds on Transfer for a GET
 * whose body is kept in memory up to a byte limit. Header names are compared without regard to
 * case.
 */
#include "platform/curl/curltransfer.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace tarvo::platform::curl {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Strips spaces and the CR LF that libcurl leaves on each header line.
std::string TrimLine(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

}  // namespace

// The first header of that name wins; a missing header and an empty one both give empty text.
std::string FindHeader(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (SameName(key, name)) return value;
    return {};
}

// Only plain digits count: "00042" gives 42, while "", "+5", "-1" or " 5" give nothing, and a
// number beyond int64 fails in from_chars.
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

void InitOnce() {
    static std::once_flag once;
    // call_once keeps curl_global_init to a single call however many objects are built, on
    // whatever threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Control::halt() {
    // stop is set before the lock so Perform's loop sees it on its next pass even before a multi
    // handle exists; the wakeup runs under the mutex Perform holds while clearing multi, so the
    // handle is not cleaned up under it.
    stop = true;
    std::lock_guard lock(mutex);
    if (multi) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

namespace {

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::size_t bytes = size * count;
    // A count other than bytes makes libcurl abort with a write error; for an empty block 0 would
    // be the full count, so 1 is returned.
    if (p->onBody && !p->onBody(data, bytes)) return bytes == 0 ? 1 : 0;  // stops libcurl
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::size_t bytes = size * count;
    if (p->headersDone) return bytes;  // trailers of a chunked body
    const std::string line = TrimLine(std::string(data, bytes));
    if (line.rfind("HTTP/", 0) == 0) {
        // A later status line, after an interim 1xx answer, does not report 7 again; its headers
        // replace the interim ones.
        if (!p->receiving) p->state(7);
        p->receiving = true;
        const std::size_t blank = line.find(' ');
        // "HTTP/1.1 200 OK" gives atoi of "200 OK", that is 200; a line without a space gives 0.
        p->status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        p->headers.clear();
    } else if (line.empty()) {
        if (p->status >= 100 && p->status < 200) return bytes;  // interim answer
        p->headersDone = true;
        const bool accepted = !p->onHeaders || p->onHeaders();
        // State 8 is reported even when the headers are refused; returning 0 then aborts the
        // transfer.
        p->state(8);
        if (!accepted) return 0;
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        // Lines without a colon are ignored.
        p->headers.emplace_back(line.substr(0, colon), TrimLine(line.substr(colon + 1)));
    }
    return bytes;
}

int OnDebug(CURL*, curl_infotype type, char*, std::size_t, void* user) {
    auto* p = static_cast<Progress*>(user);
    // Only the first outgoing header block reports 6.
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
    // This replaces libcurl's own socket opening, so the socket is made here with close-on-exec.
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
    // Only a close after the headers reports 9 and 10, once, around the actual close.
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
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which FailureOf maps to
    // Other.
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
        // Every other code, including the write error of a refusing callback, is Other.
        default:
            return TransferFailure::Other;
    }
}

// Runs the easy handle to its end on the calling thread, in a multi handle that `control`
// can wake; the transfer's result.
CURLcode Perform(CURL* easy, Control& control) {
    // A multi handle rather than curl_easy_perform, so curl_multi_wakeup can break the wait at
    // once.
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(control.mutex);
        control.multi = multi;
    }
    // Stays aborted when stop ends the loop before libcurl finished; FailureOf turns that into
    // Other.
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
        // Waits at most one second for socket activity or a wakeup, then checks stop again.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        // Cleared under the lock before cleanup so a concurrent halt never wakes a freed handle.
        std::lock_guard lock(control.mutex);
        control.multi = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

}  // namespace

TransferFailure Transfer(const std::string& url, const std::string& method, long limitSeconds,
                         int timeoutSeconds, Progress& p) {
    CURL* easy = curl_easy_init();
    if (!easy) return FailureOf(CURLE_OUT_OF_MEMORY);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // nullptr restores libcurl's default GET; other methods are sent by name.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // No signals, as transfers run on several threads at once.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tarvo");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
    // Less than 1 byte per second for timeoutSeconds aborts the transfer: the idle limit, while
    // CURLOPT_TIMEOUT bounds the whole transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, limitSeconds);
    // Each transfer's connection is closed at its end, which states 9 and 10 rely on.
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
    // State callbacks are set only when a reporter exists; Fetch sets none.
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
    return FailureOf(result);
}

FetchResult Fetch(const std::string& url, std::size_t maxBytes, int timeoutSeconds,
                  Control& control) {
    Progress p;
    p.control = &control;
    std::string body;
    p.onBody = [&](const char* data, std::size_t size) {
        // body never grows past maxBytes, so room cannot underflow: with maxBytes 10 and 8 kept, a
        // 5-byte block appends 2 and stops the transfer as truncated.
        const std::size_t room = maxBytes - body.size();
        body.append(data, std::min(room, size));
        if (size <= room) return true;
        p.truncated = true;
        return false;
    };
    const TransferFailure failure = Transfer(url, "GET", timeoutSeconds, timeoutSeconds, p);
    FetchResult result;
    // A truncated body counts as a result despite the aborted transfer, but only if a status line
    // arrived; status 0 with no failure becomes Other.
    result.ok = (failure == TransferFailure::None || p.truncated) && p.status != 0;
    if (result.ok) {
        result.status = p.status;
        result.body = std::move(body);
        result.truncated = p.truncated;
    } else {
        result.failure = failure == TransferFailure::None ? TransferFailure::Other : failure;
    }
    return result;
}

}  // namespace tarvo::platform::curl
