#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mci/audioio.h"
#include "platform/pulse/pulseaudiobackend.h"
#include "robust/tone_analysis.h"

using namespace tarvo::platform;

namespace {

// Keeps the first channel of 44.1 kHz stereo 16-bit input; once, after `stallAfterFrames`,
// holds up the server connection's thread for `stallMs` as a stuck disk would.
class StallingSink : public mci::CaptureSink {
public:
    StallingSink(std::size_t stallAfterFrames, int stallMs)
        : stallAfter_(stallAfterFrames), stallMs_(stallMs) {}

    void onCaptured(const std::uint8_t* data, std::size_t lengthBytes) override {
        std::lock_guard lock(mutex_);
        for (std::size_t at = 0; at + 4 <= lengthBytes; at += 4)
            samples_.push_back(static_cast<std::int16_t>(data[at] | (data[at + 1] << 8)) / 32768.0);
        if (!stalled_ && samples_.size() >= stallAfter_) {
            stalled_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs_));
        }
    }
    void onDropout(std::uint64_t lengthBytes, bool continuesLast) override {
        std::lock_guard lock(mutex_);
        if (!continuesLast) ++dropouts_;
        droppedFrames_ += lengthBytes / 4;
    }
    std::size_t frames() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }

    std::mutex mutex_;
    std::vector<double> samples_;
    std::size_t dropouts_ = 0;
    std::uint64_t droppedFrames_ = 0;

private:
    const std::size_t stallAfter_;
    const int stallMs_;
    bool stalled_ = false;
};

// A stall longer than the server's record buffer makes the server drop input: the gap is
// reported as one dropout of about its length and filled, so the recording keeps the
// length of the time it ran and the tone after the gap keeps its place.
TEST(PulseDropouts, OverflowIsFilledAndCounted) {
    constexpr int kRate = 44100;
    pulse::PulseAudioBackend audio("tarvo-dropout-test", 300);
    StallingSink sink(kRate, 2000);
    const auto started = std::chrono::steady_clock::now();
    auto capture = audio.openCapture(mci::PcmFormat{kRate, 2, 16}, sink);
    ASSERT_TRUE(capture);
    // Run until 5 s of input arrived (or a generous deadline on a loaded machine).
    const auto deadline = started + std::chrono::seconds(30);
    while (sink.frames() < 5u * kRate && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    capture.reset();
    const double wallSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::lock_guard lock(sink.mutex_);
    ASSERT_GE(sink.samples_.size(), 5u * kRate);
    EXPECT_EQ(sink.dropouts_, 1u);
    // 2 s of stall less what the server's 0.3 s and the transfer between held.
    EXPECT_GT(sink.droppedFrames_, 0.3 * kRate);
    EXPECT_LT(sink.droppedFrames_, 2.0 * kRate);
    // Nothing missing overall: the input's length follows the clock from the stream's start
    // (which came after `started`) to its end.
    const double seconds = static_cast<double>(sink.samples_.size()) / kRate;
    EXPECT_LE(seconds, wallSec + 0.05);
    EXPECT_GE(seconds, wallSec - 0.3);
    // The fill is silence: it shows as silent blocks of its length, and the tone after it
    // runs on in the phase it had before the gap (a jump where the gap was and one back
    // where the fill ends, within a period).
    const auto report = tarvo::testing::checkTone(sink.samples_, kRate, 1000);
    EXPECT_NEAR(report.silentBlocks * 10.0, sink.droppedFrames_ * 1000.0 / kRate, 30);
    EXPECT_LE(report.discontinuities, 4u);
    std::printf("dropped %.3f s, fill off by %.1f samples (mod one period), %zu jumps\n",
                static_cast<double>(sink.droppedFrames_) / kRate, report.lostSamples,
                report.discontinuities);
}

}  // namespace
