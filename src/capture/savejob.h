#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace tarvo {

// A save that runs on a worker thread while the user-interface thread goes on. Its progress
// and its end are told by signals, delivered on the thread that made the job.
class SaveJob : public QObject {
    Q_OBJECT
public:
    // Called as the work goes on with the bytes done and the bytes in all; false stops it.
    using Progress = std::function<bool(std::uint64_t doneBytes, std::uint64_t totalBytes)>;
    // The work, on the worker thread: 0 or an MciError code.
    using Work = std::function<std::uint32_t(const Progress& progress)>;

    explicit SaveJob(Work work);
    // Stops the work (as cancel()) and waits for the worker.
    ~SaveJob() override;

    void start();
    // Waits on this thread until the work has returned (its finished() still comes through
    // the event loop, if one runs later).
    void join();
    // True from start() until the work has returned.
    bool running() const { return running_.load(std::memory_order_acquire); }
    // Asks the work to stop at its next progress report; any thread.
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    // Whether the work was stopped by cancel() (it saw the request at a progress report).
    bool stopped() const { return stopped_.load(std::memory_order_acquire); }
    // The work's result, once finished.
    std::uint32_t result() const { return result_.load(std::memory_order_acquire); }

signals:
    void progress(qint64 doneBytes, qint64 totalBytes);
    void finished();

private:
    Work work_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<std::uint32_t> result_{0};
    std::atomic<std::int64_t> lastReport_{-1};  // steady-clock milliseconds
};

// Shows a save's progress until it has finished, keeping the user interface going.
class SaveWaiter {
public:
    virtual ~SaveWaiter() = default;
    // Returns once the job has finished (it was started before). `what` says what is saved
    // where, e.g. "Saving the recording as WAVE to /home/ann/take.wav".
    virtual void wait(SaveJob& job, const std::string& what) = 0;
};

// A SaveWaiter that shows nothing: it runs an event loop of its own, or where the process
// has no application object, waits for the worker.
class QuietSaveWaiter : public SaveWaiter {
public:
    void wait(SaveJob& job, const std::string& what) override;
};

}  // namespace tarvo
