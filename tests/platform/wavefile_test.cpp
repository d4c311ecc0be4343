#include "platform/mci/wavefile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_folder.h"

using namespace tarvo::platform::mci;

namespace {

// Builds a WAVE file from chunks: a fmt body of the given fields, optional extra chunks.
std::string fmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t align, std::uint16_t bits, std::uint16_t subTag = 0) {
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    std::string body =
        u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
    if (tag == 0xFFFE) body += u16(22) + u16(bits) + u32(0) + u16(subTag) + std::string(14, 'x');
    return "fmt " + u32(static_cast<std::uint32_t>(body.size())) + body;
}
std::string chunk(const std::string& id, const std::string& body, std::uint32_t size) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
    };
    return id + u32(size) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

struct ReadCase {
    const char* name;
    std::string contents;
    bool accepted;
    std::uint32_t rate;
    std::uint64_t dataOffset, dataBytes;
};

// PCM files are found through their chunks; other encodings and broken files are refused.
TEST(WaveFile, ReadTable) {
    const std::string riff("RIFF\x10\x00\x00\x00WAVE", 12);
    const std::string pcm16 = fmtChunk(1, 2, 44100, 4, 16);
    const ReadCase cases[] = {
        {"plain", riff + pcm16 + chunk("data", std::string(8, 'a'), 8), true, 44100, 44, 8},
        {"list chunk first", riff + chunk("LIST", "abc", 3) + pcm16 + chunk("data", "abcd", 4),
         true, 44100, 56, 4},
        {"truncated data", riff + pcm16 + chunk("data", std::string(10, 'a'), 100), true, 44100, 44,
         8},
        {"extensible pcm", riff + fmtChunk(0xFFFE, 1, 8000, 2, 16, 1) + chunk("data", "abcd", 4),
         true, 8000, 68, 4},
        {"float", riff + fmtChunk(3, 1, 8000, 4, 32) + chunk("data", "abcd", 4), false, 0, 0, 0},
        {"extensible float", riff + fmtChunk(0xFFFE, 1, 8000, 2, 16, 3) + chunk("data", "abcd", 4),
         false, 0, 0, 0},
        {"24 bit", riff + fmtChunk(1, 1, 8000, 3, 24) + chunk("data", "abc", 3), false, 0, 0, 0},
        {"six channels", riff + fmtChunk(1, 6, 8000, 12, 16) + chunk("data", "ab", 2), false, 0, 0,
         0},
        {"bad alignment", riff + fmtChunk(1, 2, 8000, 3, 16) + chunk("data", "ab", 2), false, 0, 0,
         0},
        {"data before fmt", riff + chunk("data", "abcd", 4) + pcm16, false, 0, 0, 0},
        {"no data", riff + pcm16, false, 0, 0, 0},
        {"not riff", "RIFX" + riff.substr(4) + pcm16, false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    tarvo::testing::TestFolder folder;
    for (const ReadCase& c : cases) {
        const std::string path = folder / "case.wav";
        std::ofstream(path, std::ios::binary) << c.contents;
        const auto info = readWaveInfo(path);
        ASSERT_EQ(info.has_value(), c.accepted) << c.name;
        if (!info) continue;
        EXPECT_EQ(info->format.samplesPerSec, c.rate) << c.name;
        EXPECT_EQ(info->dataOffset, c.dataOffset) << c.name;
        EXPECT_EQ(info->dataBytes, c.dataBytes) << c.name;
    }
    EXPECT_FALSE(readWaveInfo(folder / "does-not-exist.wav"));
}

}  // namespace
