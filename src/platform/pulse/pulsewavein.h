#pragma once

#include <memory>
#include <string>

#include "platform/wavein.h"

namespace tarvo::platform {

namespace pulse {
class SelectedSource;
}

// Wave input over PulseAudio: each open input is a record stream (device 0) from the source
// `selected` names, or from the default source without one; in the requested PCM format
// (8-bit unsigned or 16-bit signed little-endian, 1 or 2 channels), beside any other stream
// of the program. Each input follows its source as StreamFollower says: back to it when it
// returns after it went away, to a new choice. No call waits for the server: the connection
// is begun on the first open (and again after it was lost), and an input's stream gets
// ready on the server's time; blocks added meanwhile wait in the queue. Only a server that
// is not there at all (its socket refuses at once) fails the open. An input that is to record
// another source gets a new stream on it, by name, at once (streams are never moved: a
// session manager remembers moves). An input whose server went away gets a new stream when a
// block is added (at most one try every 2 s; the add fails while it has neither a stream nor
// a connection under way); a named source that does not get ready gives way to the server's
// default, and a stream the server does not make ready within 5 seconds is replaced.
// Notifications run on the connection's thread. Queuing, withdrawing and preparing blocks
// never wait for that thread's work.
// An input that is not started (before start, after reset) has its stream corked: the
// server sends it nothing. The server hands samples over in fragments of the length of the
// block added last (kept between 5 and 100 ms), so a block costs one wake-up.
class PulseWaveIn : public WaveIn {
public:
    explicit PulseWaveIn(std::string applicationName = "Tarvo",
                         pulse::SelectedSource* selected = nullptr);
    // Closes every input still open and ends the connection.
    ~PulseWaveIn() override;
    PulseWaveIn(const PulseWaveIn&) = delete;
    PulseWaveIn& operator=(const PulseWaveIn&) = delete;

    WaveInResult open(WaveInHandle* handle, std::uint32_t deviceId, const WaveFormat& format,
                      BlockDone onBlockDone) override;
    WaveInResult start(WaveInHandle handle) override;
    WaveInResult prepareHeader(WaveInHandle handle, WaveHeader* header,
                               std::uint32_t headerSizeBytes) override;
    WaveInResult addBuffer(WaveInHandle handle, WaveHeader* header,
                           std::uint32_t headerSizeBytes) override;
    WaveInResult unprepareHeader(WaveInHandle handle, WaveHeader* header,
                                 std::uint32_t headerSizeBytes) override;
    WaveInResult reset(WaveInHandle handle) override;
    WaveInResult close(WaveInHandle handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform
