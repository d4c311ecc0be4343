/*
 * Serves HTTP for the program on a private thread pool: openUrl fetches on the caller's thread,
 * openUrlAsync runs a fetch on the pool and posts its result back, and execute runs one request at
 * a time whose body goes to a spool file. Each transfer has a Control; halting it wakes the
 * worker, and any result still queued is dropped when it is delivered. A request's worker fills
 * the shared Request under its mutex, sets done, then reports its final state. The UI thread may
 * read headers, status and failure at any time, but reads the body through getChunk only once done
 * is set.
 */
#include "platform/curl/curlinternet.h"

#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

#include "common/writeall.h"
#include "platform/curl/curltransfer.h"

namespace tarvo::platform::curl {
namespace {

// An unnamed file in the folder, open for reading and writing; -1 when none can be made.
int OpenSpool(const std::string& folder) {
    // No folder means no spool; execute then reports SpoolFailed.
    if (folder.empty()) return -1;
    // O_TMPFILE makes a file with no name in the folder, so its space is freed when the last
    // descriptor to it closes.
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
    // status, headers, failure and received are guarded by mutex: the worker writes them while the
    // UI thread may read them.
    int status = 0;
    Headers headers;
    TransferFailure failure = TransferFailure::None;
    std::int64_t received = 0;
    // Descriptor of the body's file: written by the worker, read back by getChunk, and closed by
    // getChunk at the end or by the destructor.
    int spool = -1;
    bool external = false;  // the spool is the caller's file: getChunk reads nothing
    // Reading the spool back: a block read ahead, served in the sizes asked for.
    std::int64_t readPosition = 0;
    std::vector<std::uint8_t> block;
    std::size_t blockUsed = 0;

    // Request is shared by the worker and the UI thread, so the spool closes when the last of the
    // two lets it go; after cancel, the worker's copy keeps it open until its transfer ends.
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
    // getHeader, statusCode, getChunk, failure and bodyBytesReceived all read this; a new execute
    // replaces it and cancel clears it.
    std::shared_ptr<Request> current;  // the request execute started last
    // The first fetch gets 1 (pre-increment), so 0 stays free to mark requests in Started.
    int lastFetch = 0;

    // Runs `call` later on the constructing thread unless the transfer was stopped first.
    void post(const std::shared_ptr<Control>& control, std::function<void()> call) {
        QMetaObject::invokeMethod(
            &context,
            [control, call = std::move(call)] {
                // Checked when the call runs, not when it is posted: a halt between the two drops
                // the result.
                if (!control->stop) call();
            },
            Qt::QueuedConnection);
    }

    // Runs `work` on a thread of the pool; `control` stops it.
    void start(const std::shared_ptr<Control>& control, int fetch, std::function<void()> work) {
        // Finished entries are pruned here, so the list holds only transfers that may still need
        // halting.
        std::erase_if(started, [](const Started& s) { return s.control->done.load(); });
        started.push_back({control, fetch});
        pool.start(std::move(work));
    }
};

CurlInternet::CurlInternet(int timeoutSeconds, int requestLimitSeconds)
    : impl_(std::make_unique<Impl>()) {
    InitOnce();
    impl_->timeoutSeconds = std::max(1, timeoutSeconds);
    impl_->requestLimitSeconds = std::max(1, requestLimitSeconds);
    // A transfer beyond eight running waits in the pool's queue until a thread is free.
    impl_->pool.setMaxThreadCount(8);
}

CurlInternet::~CurlInternet() {
    // Halting first makes each worker leave its poll at once, so waitForDone does not wait out
    // timeouts; queued results are skipped since stop is set.
    for (Started& s : impl_->started) s.control->halt();
    impl_->pool.waitForDone();
}

FetchResult CurlInternet::openUrl(const std::string& url, std::size_t maxBytes) {
    // A local Control that nothing can halt: the call blocks the calling thread until the transfer
    // ends or its time limit passes.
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
                     // done is set only after the result is queued, so cancelFetch still finds the
                     // entry up to that point.
                     control->done = true;
                 });
    return impl_->lastFetch;
}

// An unknown number, or one whose entry was already pruned, halts nothing.
void CurlInternet::cancelFetch(int fetch) {
    for (Started& s : impl_->started)
        if (s.fetch == fetch) s.control->halt();
}

bool CurlInternet::execute(const std::string& url, const std::string& method,
                           const BodyLimit& limit, std::function<void(int state)> onState) {
    // One request at a time: false while the last one's worker has not finished; a cancelled one
    // no longer counts, as cancel clears current.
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
                // A missing, non-numeric or too large Content-Length refuses the body: 5000 with
                // maxBytes 4096 gives LengthRefused, and returning false aborts the transfer after
                // the headers.
                if (!length || *length > limit.maxBytes) {
                    p.failure = TransferFailure::LengthRefused;
                    return false;
                }
                stated = *length;
                return true;
            };
            p.onBody = [&](const char* data, std::size_t size) {
                // The body may not outrun its stated length: stated 100, received 90, a 20-byte
                // block makes 110 and ends as TooLong.
                if (received + static_cast<std::int64_t>(size) > stated) {
                    p.failure = TransferFailure::TooLong;
                    return false;
                }
                if (!WriteAll(request->spool, data, size)) {
                    p.failure = TransferFailure::SpoolFailed;
                    return false;
                }
                received += static_cast<std::int64_t>(size);
                // Counts go out at most every 100 ms so a fast body does not flood the event loop;
                // the final count follows success.
                if (std::chrono::steady_clock::now() - lastShown >= std::chrono::milliseconds(100))
                    showReceived();
                return true;
            };
            p.state(1);
            // A caller's file is duplicated so this transfer owns and closes its own descriptor;
            // getChunk then reads nothing, the body being in the caller's file.
            const int spool = limit.into >= 0 ? ::fcntl(limit.into, F_DUPFD_CLOEXEC, 0)
                                              : OpenSpool(limit.spoolFolder);
            request->external = limit.into >= 0;
            TransferFailure transferred = TransferFailure::Other;
            if (spool < 0) {
                p.failure = TransferFailure::SpoolFailed;
            } else {
                request->spool = spool;  // the UI thread reads it only after state 12
                transferred =
                    Transfer(url, method, impl->requestLimitSeconds, impl->timeoutSeconds, p);
            }
            const bool ok =
                transferred == TransferFailure::None && p.failure == TransferFailure::None;
            {
                std::lock_guard lock(request->mutex);
                request->received = received;
                // A failure set by the callbacks wins over libcurl's code, which only shows an
                // aborted write or header as Other.
                request->failure = ok                                   ? TransferFailure::None
                                   : p.failure != TransferFailure::None ? p.failure
                                                                        : transferred;
            }
            // done is set before the final count and state are posted, so once state 12 arrives
            // getChunk may read the spool.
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
        // Reads 64 KiB ahead: with maxBytes 1000 the first call reads 65536 bytes and returns
        // 1000, and the next 65 calls are served from memory.
        r->block.resize(1 << 16);
        ssize_t n = -1;
        do {
            n = ::pread(r->spool, r->block.data(), r->block.size(), r->readPosition);
        } while (n < 0 && errno == EINTR);
        r->block.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        r->blockUsed = 0;
        r->readPosition += std::max<ssize_t>(n, 0);
        // A read of 0 bytes, or a failed one, ends the body: the empty chunk tells the caller it
        // is all read.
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

// The worker holds its own pointer, so the Request lives until its transfer stops; the getters
// return their defaults from now on.
void CurlInternet::cancel() {
    if (!impl_->current) return;
    impl_->current->control->halt();
    impl_->current.reset();
}

}  // namespace tarvo::platform::curl
