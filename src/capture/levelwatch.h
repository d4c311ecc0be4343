#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mci.h"

namespace tarvo {

// The input level the waveaudio device `capture` measured since the last reading.
struct InputLevel {
    double peakDbfs = -120;  // -120: silence or nothing measured
    double rmsDbfs = -120;   // plain RMS: a full-scale sine reads -3 dBFS
    bool clipped = false;    // a sample at either end of the range came in
    std::uint64_t clippedBlocks = 0;  // recorded blocks holding a clipped sample, so far
};

// A "status capture level" reply ("PEAK RMS CLIPPED BLOCKS", e.g. "-6.0 -9.1 0 2"); nothing
// when it is not one.
std::optional<InputLevel> ParseInputLevel(std::string_view reply);

// Follows the level of the input of the waveaudio device `capture` ("status capture mode",
// "status capture level", "status capture clippedblocks"). Failed queries show nothing.
class LevelWatch {
public:
    explicit LevelWatch(platform::Mci& mci) : mci_(mci) {}

    // Whether the device has its input open: recording, paused or armed.
    bool inputOpen();
    // The level since the last read(); nothing when the query fails.
    std::optional<InputLevel> read();
    // The Messages panel's line about clipping, empty while nothing recorded clipped:
    // «Clipped blocks: 3 (the input reached full scale; lower the recording level)».
    std::string clippedBlocksText();

private:
    platform::Mci& mci_;
};

}  // namespace tarvo
