#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pulse/mixerlayout.h"

namespace tarvo::platform::pulse {

class PulseContext;

// The mixer's requests to the sound server over one connection (made on first use). Each
// waits at most kReplyTimeoutUs for its reply (connecting first at most
// PulseContext::kReadyTimeoutUs); with no server reachable each fails at once. Blocking:
// made on a worker thread, never the UI thread.
class MixerServer {
public:
    explicit MixerServer(PulseContext& context);

    // Default sink and source, every sink and every source; none when unreachable.
    std::optional<ServerState> state();

    // Sets the volume of a sink or source, one server value per channel. `keepBalance`:
    // the loudest channel gets the first value and the others keep their proportion.
    bool setSinkVolume(const std::string& sink, const std::vector<std::uint32_t>& volume,
                       bool keepBalance);
    bool setSourceVolume(const std::string& source, const std::vector<std::uint32_t>& volume,
                         bool keepBalance);
    bool setSourcePort(const std::string& source, const std::string& port);

    // Whether a request since the last call found the server silent (no reply in time).
    bool takeSilence();

    static constexpr std::uint64_t kReplyTimeoutUs = 3'000'000;

private:
    PulseContext& context_;
    bool silent_ = false;
};

}  // namespace tarvo::platform::pulse
