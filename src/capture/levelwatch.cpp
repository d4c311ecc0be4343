/*
 * Reads the capture device's mode, level and clipped-block count through status queries and parses
 * the level reply word by word. Each query stands alone, and a failure gives false, nothing or an
 * empty line.
 */
#include "capture/levelwatch.h"

#include <array>
#include <charconv>

namespace tarvo {
namespace {

constexpr std::uint32_t kQueryBuffer = 255;

// Skips leading blanks and returns the next word, leaving text at the blank after it; at the end
// it returns an empty word.
std::string_view nextWord(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

template <typename T>
bool parseNumber(std::string_view word, T& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be consumed, so "2x" or an empty word fails.
    return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

}  // namespace

std::optional<InputLevel> ParseInputLevel(std::string_view reply) {
    InputLevel level;
    std::uint64_t clippedSamples = 0;
    // Example: "-6.0 -9.1 0 2" gives peak -6.0, RMS -9.1, not clipped, 2 blocks; a fifth word
    // rejects the reply, trailing blanks do not.
    if (!parseNumber(nextWord(reply), level.peakDbfs) || !parseNumber(nextWord(reply), level.rmsDbfs) ||
        !parseNumber(nextWord(reply), clippedSamples) || !parseNumber(nextWord(reply), level.clippedBlocks) ||
        !nextWord(reply).empty())
        return std::nullopt;
    level.clipped = clippedSamples > 0;
    return level;
}

bool LevelWatch::inputOpen() {
    std::array<char, kQueryBuffer + 1> reply{};
    if (mci_.mciSendString("status capture mode", reply.data(), kQueryBuffer) != 0) return false;
    const std::string_view mode = reply.data();
    // Any other mode reply counts as closed.
    return mode == "recording" || mode == "paused" || mode == "armed";
}

std::optional<InputLevel> LevelWatch::read() {
    std::array<char, kQueryBuffer + 1> reply{};
    if (mci_.mciSendString("status capture level", reply.data(), kQueryBuffer) != 0)
        return std::nullopt;
    return ParseInputLevel(reply.data());
}

std::string LevelWatch::clippedBlocksText() {
    std::array<char, kQueryBuffer + 1> reply{};
    std::uint64_t blocks = 0;
    if (mci_.mciSendString("status capture clippedblocks", reply.data(), kQueryBuffer) != 0 ||
        !parseNumber(std::string_view(reply.data()), blocks) || blocks == 0)
        return {};
    return "Clipped blocks: " + std::to_string(blocks) +
           " (the input reached full scale; lower the recording level)\r\n";
}

}  // namespace tarvo
