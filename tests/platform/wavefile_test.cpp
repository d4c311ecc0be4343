/*
 * Tests the WAVE reader and writer: a table of hand-built files checks which encodings
 * `readWaveInfo` accepts and where it places the data, and a save test checks that `saveWaveFile`
 * writes RF64 once the length passes the limit it is given. `fmtChunk` and `chunk` assemble
 * little-endian chunk bytes for the table. `outputOf` runs FFmpeg and sox through a pipe so that
 * their raw decoded output can be compared with the samples written.
 */
#include "platform/mci/wavefile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "test_folder.h"

using namespace tarvo::platform::mci;

namespace {

// Builds a WAVE file from chunks: a fmt body of the given fields, optional extra chunks.
std::string fmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t align, std::uint16_t bits, std::uint16_t subTag = 0) {
    // Little-endian, low byte first: 8000 (0x1F40) becomes the bytes 0x40, 0x1F.
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    // The byte-rate field is derived as rate × align, so 44100 Hz with 4-byte frames gives 176400;
    // the plain body is 16 bytes.
    std::string body =
        u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
    // Extensible bodies add an extension size of 22, the valid bits, a zero channel mask, the
    // sub-format tag and 14 filler bytes, making the body 40 bytes.
    if (tag == 0xFFFE) body += u16(22) + u16(bits) + u32(0) + u16(subTag) + std::string(14, 'x');
    // The size field counts only the body, so a fmt chunk is 24 or 48 bytes in all.
    return "fmt " + u32(static_cast<std::uint32_t>(body.size())) + body;
}
std::string chunk(const std::string& id, const std::string& body, std::uint32_t size) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
    };
    // The declared size is passed apart from the body so that a case can state more bytes than it
    // holds; an odd body gets one uncounted zero pad byte.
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
    // The RIFF size field (16) does not match any case's real length, yet accepted cases still
    // pass.
    const std::string riff("RIFF\x10\x00\x00\x00WAVE", 12);
    const std::string pcm16 = fmtChunk(1, 2, 44100, 4, 16);
    // Offsets follow the chunk sizes: plain is 12 + 24 + 8 = 44; a LIST of 8 + 3 + 1 pad puts data
    // at 56; an extensible fmt gives 12 + 48 + 8 = 68. "truncated data" holds 10 bytes, which
    // rounds down to 8 whole 4-byte frames.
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
        // Every case reuses one path, and the stream truncates it before writing.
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

// Standard output of a program run with `argv` (no shell); empty when it failed.
std::string outputOf(std::vector<std::string> argv) {
    int out[2];
    if (::pipe(out) != 0) return {};
    // The child points its stdout at the pipe and closes both original ends; if `execvp` fails it
    // exits with 127, so the parent returns empty.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[1 << 16];
    // `read` returns 0 only after every write end is closed, which is why the parent closes its
    // own copy first.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failing exit or a signal yields an empty string, so a missing tool makes the comparison
    // fail instead of matching.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Past the plain WAVE limit (lowered here) a recording is saved as RF64 under the name
// asked for: FFmpeg, sox and our own reader find the same samples and length. At the
// limit the file stays a canonical RIFF WAVE byte for byte.
TEST(WaveFile, Rf64PastTheLimit) {
    tarvo::testing::TestFolder folder;
    const PcmFormat format{8000, 2, 16};
    std::string samples;
    // 32000 bytes is 8000 frames of 4 bytes (2 channels × 16 bits), one second at 8000 Hz, in a
    // varying byte pattern.
    for (int i = 0; i < 8000 * 4; ++i) samples.push_back(static_cast<char>((i * 7) ^ (i >> 8)));
    const std::string source = folder / "spool.pcm";
    std::ofstream(source, std::ios::binary) << samples;
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    struct Case {
        const char* name;
        std::uint64_t limit;
        bool rf64;
    };
    const std::uint64_t length = samples.size();
    // A limit of 31996, 4 below the length, must produce RF64; a limit equal to the length must
    // keep plain RIFF.
    for (const Case& c : {Case{"over", length - 4, true}, Case{"at", length, false}}) {
        SCOPED_TRACE(c.name);
        const std::string target = folder / "take.wav";
        ASSERT_EQ(saveWaveFile(target, format, fd, length, c.limit), 0u);
        const std::string file = fileText(target);
        if (!c.rf64) {
            const auto header = waveHeader(format, static_cast<std::uint32_t>(length));
            EXPECT_EQ(file, std::string(header.begin(), header.end()) + samples);
            continue;
        }
        // The data begins at byte 80, and the file holds nothing beyond the header and samples.
        ASSERT_EQ(file.size(), 80 + length);
        EXPECT_EQ(file.substr(0, 4), "RF64");
        EXPECT_EQ(file.substr(80), samples);
        const auto info = readWaveInfo(target);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->dataOffset, 80u);
        EXPECT_EQ(info->dataBytes, length);
        EXPECT_EQ(outputOf({"ffmpeg", "-v", "error", "-i", target, "-f", "s16le", "-"}), samples);
        EXPECT_EQ(outputOf({"sox", "-V1", target, "-t", "raw", "-"}), samples);
        // `soxi -s` prints samples per channel: 32000 / 4 = 8000.
        EXPECT_EQ(outputOf({"soxi", "-s", target}), std::to_string(length / 4) + "\n");
    }
    ::close(fd);
}

}  // namespace
