#pragma once

#include <string>

#include "capture/levelwatch.h"

namespace tarvo::cli {

// The level line `record` shows on a terminal, redrawn in place: peak and RMS in dB, a bar
// from -60 to 0 dBFS (20 columns, "#" up to the peak) and the clipped blocks so far, e.g.
// «Level: peak -6.0 dB  RMS -9.1 dB  [##################..]  clipped blocks: 0».
std::string LevelLine(const InputLevel& level);

}  // namespace tarvo::cli
