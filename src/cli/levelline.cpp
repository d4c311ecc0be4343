/*
 * Formats an InputLevel as the terminal's level line, mapping the peak onto a 20-column bar that
 * starts at -60 dBFS.
 */
#include "cli/levelline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tarvo::cli {
namespace {

constexpr double kFloorDbfs = -60;
constexpr int kBarColumns = 20;

std::string decibels(double dbfs) {
    // Values at or below the -60 floor, and any value that fails to format, read -inf.
    if (dbfs <= kFloorDbfs) return "-inf";
    std::array<char, 16> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), dbfs, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(text.data(), end) : std::string("-inf");
}

}  // namespace

std::string LevelLine(const InputLevel& level) {
    // For example, a peak of -6 dBFS gives (-6+60)/60 = 0.9, which rounds to 18 filled columns and
    // 2 dots; peaks above 0 or below -60 clamp to a full or an empty bar.
    const double position = std::clamp((level.peakDbfs - kFloorDbfs) / -kFloorDbfs, 0.0, 1.0);
    const int filled = static_cast<int>(std::lround(position * kBarColumns));
    return "Level: peak " + decibels(level.peakDbfs) + " dB  RMS " + decibels(level.rmsDbfs) +
           " dB  [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarColumns - filled), '.') +
           "]  clipped blocks: " + std::to_string(level.clippedBlocks);
}

}  // namespace tarvo::cli
