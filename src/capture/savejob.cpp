/*
 * Runs a save's work function on a worker thread and passes its progress and its end back as Qt
 * signals, queued to the job's thread. start() launches the thread and gives the work a progress
 * callback that checks for cancellation and limits how often reports go out. running_, cancelled_,
 * stopped_, result_ and lastReport_ are atomics shared by both threads. The destructor cancels and
 * then joins, so the work ends at its next progress call. QuietSaveWaiter waits in a local event
 * loop for finished(), or joins where no application object exists.
 */
#include "capture/savejob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>

namespace tarvo {
namespace {

// Progress is told at most this often (milliseconds), and always at the end.
constexpr std::int64_t kReportIntervalMs = 50;

// steady_clock, so changing the wall clock cannot shorten or stretch the gap between reports.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SaveJob::SaveJob(Work work) : work_(std::move(work)) {}

SaveJob::~SaveJob() {
    // Cancelling first makes the work return at its next progress call rather than run to its end;
    // the join must follow because the worker's lambdas capture this.
    cancel();
    if (worker_.joinable()) worker_.join();
}

void SaveJob::start() {
    // After the work returns the thread stays joinable, so the job can start again only after
    // join().
    if (running() || worker_.joinable()) return;
    // Set before the thread exists, so running() is already true when start() returns and a waiter
    // does not skip its loop.
    running_.store(true, std::memory_order_release);
    worker_ = std::thread([this] {
        const Progress report = [this](std::uint64_t done, std::uint64_t total) {
            if (cancelled_.load(std::memory_order_acquire)) {
                stopped_.store(true, std::memory_order_release);
                return false;
            }
            const std::int64_t now = nowMs();
            // With the last report at 1000 ms, a call at 1030 sends nothing, while one at 1050, or
            // the final call with done >= total, sends a report.
            if (done >= total || now - lastReport_.load() >= kReportIntervalMs) {
                lastReport_.store(now);
                const auto d = static_cast<qint64>(done);
                const auto t = static_cast<qint64>(total);
                QMetaObject::invokeMethod(
                    this, [this, d, t] { emit progress(d, t); }, Qt::QueuedConnection);
            }
            return true;
        };
        // The result is stored before running_ is cleared, so a reader that sees running() false
        // through its acquire load also sees the result.
        result_.store(work_(report), std::memory_order_release);
        running_.store(false, std::memory_order_release);
        // Queued, so that it arrives after every progress report and on the job's thread.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
    });
}

void SaveJob::join() {
    if (worker_.joinable()) worker_.join();
}

void QuietSaveWaiter::wait(SaveJob& job, const std::string&) {
    if (!QCoreApplication::instance()) {
        job.join();
        return;
    }
    QEventLoop loop;
    // Connected before running() is checked, so a finished() queued between the check and exec()
    // is still delivered inside the loop.
    const QMetaObject::Connection done =
        QObject::connect(&job, &SaveJob::finished, &loop, &QEventLoop::quit);
    if (job.running()) loop.exec();
    QObject::disconnect(done);
}

}  // namespace tarvo
