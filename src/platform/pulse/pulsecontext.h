#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace tarvo::platform::pulse {

// One connection to the PulseAudio server with its own threaded main loop. The
// connection is made on first use and made again after the server went away; a server
// that does not make it ready within kReadyTimeoutUs counts as unreachable.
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

    // With the lock held: the ready context, connecting first when needed; null when the
    // server cannot be reached.
    pa_context* connected();

    // With the lock held and a context made by connected(): waits on the main loop until
    // `done` holds or timeoutUs microseconds passed; returns whether `done` holds. Callbacks
    // that change what `done` reads must signal the main loop.
    bool waitUntil(const std::function<bool()>& done, std::uint64_t timeoutUs = kReadyTimeoutUs);

    pa_threaded_mainloop* mainloop() { return mainloop_; }

    static constexpr std::uint64_t kReadyTimeoutUs = 5'000'000;

private:
    void dropContext();

    const std::string clientName_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace tarvo::platform::pulse
