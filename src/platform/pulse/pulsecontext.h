#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace tarvo::platform::pulse {

// One connection to the PulseAudio server with its own threaded main loop. A connection
// attempt that the server does not make ready within kReadyTimeoutUs counts as failed, so
// a server that accepts and never answers costs that long at most. The connection can be
// waited for (connected()) or driven without waiting (beginConnect(), progress()).
class PulseContext {
public:
    explicit PulseContext(std::string clientName);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Holds the main loop's lock; every libpulse call outside the loop's own callbacks
    // must be made under it.
    class Lock {
    public:
        explicit Lock(PulseContext& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseContext& context_;
    };

    // With the lock held: the ready context, connecting first when needed (an attempt under
    // way is waited for, not started anew); null when the server cannot be reached within
    // kReadyTimeoutUs.
    pa_context* connected();

    // With the lock held, never waiting. Where the connection stands: Ready, Underway (an
    // attempt within its time), or Failed (none, broken, refused or out of time; a failed
    // attempt is dropped).
    enum class Progress { Ready, Underway, Failed };
    Progress progress();
    // With the lock held: drops the connection and starts a new attempt.
    void beginConnect();
    // With the lock held: the context when it is ready, else null.
    pa_context* ready();
    // With the lock held: drops the connection.
    void disconnect();
    // With the lock held: every wait, now and later, returns at once (connected() gives
    // null). For ending an owner whose thread may be waiting.
    void interrupt();

    // With the lock held and a context made by connected(): waits on the main loop until
    // `done` holds or timeoutUs microseconds passed; returns whether `done` holds. Callbacks
    // that change what `done` reads must signal the main loop.
    bool waitUntil(const std::function<bool()>& done, std::uint64_t timeoutUs = kReadyTimeoutUs);

    // Runs on the main loop's thread, with the lock held, whenever the connection's state
    // changes (ready, failed, ended). Set it before the first connection.
    void setOnStateChange(std::function<void()> onStateChange);

    pa_threaded_mainloop* mainloop() { return mainloop_; }

    static constexpr std::uint64_t kReadyTimeoutUs = 5'000'000;

private:
    void dropContext();
    static void onState(pa_context* context, void* self);

    const std::string clientName_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    std::uint64_t deadlineUs_ = 0;  // when the attempt under way counts as failed
    bool interrupted_ = false;
    std::function<void()> onStateChange_;
};

}  // namespace tarvo::platform::pulse
