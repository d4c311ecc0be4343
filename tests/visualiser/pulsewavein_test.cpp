/*
 * Tests a wave-in recording service backed by a PulseAudio sound server, through its open, start,
 * prepareHeader, addBuffer, unprepareHeader, reset and close calls on numbered handles. Recording
 * follows this order: open, start, prepare a header, queue it, wait for its completion callback,
 * then unprepare it before reading the buffer. Notifications gathers the user value of each
 * finished header from the service's thread under a mutex, so the test thread can wait on counts.
 * dominantHz checks that the recorded samples carry the expected tone.
 */
#include "platform/pulse/pulsewavein.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace tarvo::platform {
namespace {

// Upper bound on each wait for a block callback. If it passes, waitFor returns false, so a stalled
// stream fails the test instead of hanging it.
constexpr auto kBlockWait = std::chrono::seconds(10);

// Collects notifications from the service's thread.
struct Notifications {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::uintptr_t> users;

    // The lambda captures this, so a Notifications must outlive any handle opened with its
    // callback. Each finished block appends its header's user value and wakes waiters.
    WaveIn::BlockDone callback() {
        return [this](const WaveHeader& h) {
            std::lock_guard lock(mutex);
            users.push_back(h.user);
            cv.notify_all();
        };
    }
    // Counts are cumulative from construction, so callers pass the running total, such as round +
    // 1, not the number of new blocks.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, kBlockWait, [&] { return users.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return users.size();
    }
};

// Rates are fixed at 11025 samples/s. format(2, 8) gives blockAlign 2*8/8 = 2 and avgBytesPerSec
// 22050; format(1, 16) gives the same two values.
WaveFormat format(std::uint16_t channels, std::uint16_t bits) {
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = 11025;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * 11025u;
    return f;
}

// Frequency in Hz of the strongest DFT bin (1 .. n/2 - 1) of `x` at 11025 samples/s.
double dominantHz(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    int best = 1;
    double bestMag = 0;
    // A direct O(n²) DFT that skips bin 0, so a DC offset never wins. Bin k maps to k*11025/n Hz.
    // For n = 512, 1000 Hz lies at bin 46.4, so bin 46 gives 990.5 Hz, inside the one-bin
    // tolerance of 21.5 Hz. Ties keep the lower bin, and all-zero input returns 11025/n.
    for (int k = 1; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += x[i] * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
        if (std::abs(sum) > bestMag) {
            bestMag = std::abs(sum);
            best = k;
        }
    }
    return best * 11025.0 / n;
}

// Two inputs in the two formats record the 1 kHz source side by side; each block comes
// back full, with a notification, holding the tone (the stereo frames carry it on both
// channels).
TEST(PulseWaveIn, BothFormatsRecordTheSourceSideBySide) {
    PulseWaveIn waveIn;
    Notifications mono, stereo;
    WaveInHandle h16 = 0, h8 = 0;
    ASSERT_EQ(waveIn.open(&h16, 0, format(1, 16), mono.callback()), WAVEIN_OK);
    ASSERT_EQ(waveIn.open(&h8, 0, format(2, 8), stereo.callback()), WAVEIN_OK);
    ASSERT_NE(h16, 0u);
    ASSERT_NE(h8, 0u);
    ASSERT_NE(h16, h8);
    ASSERT_EQ(waveIn.start(h16), WAVEIN_OK);
    ASSERT_EQ(waveIn.start(h8), WAVEIN_OK);

    std::vector<std::int16_t> samples(512);
    std::vector<std::uint8_t> bytes(512);
    // 1024 bytes hold 512 16-bit mono samples, and b's 512 bytes hold 256 8-bit stereo frames. The
    // user values 16 and 8 are what the callbacks report, which the users checks below rely on.
    WaveHeader a{reinterpret_cast<std::uint8_t*>(samples.data()), 1024, 0, 16, 0};
    WaveHeader b{bytes.data(), 512, 0, 8, 0};
    for (int round = 0; round < 3; ++round) {
        // The same two headers are reused every round. Each must be prepared again because the
        // unprepare at the end of the previous round clears its prepared flag.
        for (auto [h, hdr] : {std::pair{h16, &a}, std::pair{h8, &b}}) {
            ASSERT_EQ(waveIn.prepareHeader(h, hdr, sizeof(WaveHeader)), WAVEIN_OK);
            ASSERT_EQ(waveIn.addBuffer(h, hdr, sizeof(WaveHeader)), WAVEIN_OK);
        }
        ASSERT_TRUE(mono.waitFor(round + 1));
        ASSERT_TRUE(stereo.waitFor(round + 1));
        for (auto [h, hdr] : {std::pair{h16, &a}, std::pair{h8, &b}}) {
            ASSERT_EQ(waveIn.unprepareHeader(h, hdr, sizeof(WaveHeader)), WAVEIN_OK);
            EXPECT_TRUE(hdr->flags & kWaveHeaderDone);
            EXPECT_FALSE(hdr->flags & (kWaveHeaderInQueue | kWaveHeaderPrepared));
            // A block is returned only when completely filled, so bytesRecorded equals the buffer
            // length.
            EXPECT_EQ(hdr->bytesRecorded, hdr->bufferLengthBytes);
        }
    }
    EXPECT_EQ(mono.users, (std::vector<std::uintptr_t>{16, 16, 16}));
    EXPECT_EQ(stereo.users, (std::vector<std::uintptr_t>{8, 8, 8}));

    // Only the third round's data remains, since each round overwrites the same buffers.
    std::vector<double> x16(samples.begin(), samples.end());
    EXPECT_NEAR(dominantHz(x16), 1000, 11025.0 / 512);
    std::vector<double> left, right;
    for (int i = 0; i < 256; ++i) {
        // 8-bit PCM is unsigned around 128, and frames interleave left then right bytes.
        left.push_back(bytes[2 * i] - 128.0);
        right.push_back(bytes[2 * i + 1] - 128.0);
    }
    // The tolerance is one bin of a 256-point DFT, 43.07 Hz.
    EXPECT_NEAR(dominantHz(left), 1000, 11025.0 / 256);
    EXPECT_EQ(left, right);
    // Rules out near-silence, which could still pass the frequency and equality checks.
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 10);

    // A reset input (its stream corked) records again once started.
    EXPECT_EQ(waveIn.reset(h16), WAVEIN_OK);
    ASSERT_EQ(waveIn.start(h16), WAVEIN_OK);
    // Zeroing first means a detected tone must come from the new recording.
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    ASSERT_EQ(waveIn.prepareHeader(h16, &a, sizeof(WaveHeader)), WAVEIN_OK);
    ASSERT_EQ(waveIn.addBuffer(h16, &a, sizeof(WaveHeader)), WAVEIN_OK);
    // Three earlier blocks plus this one.
    ASSERT_TRUE(mono.waitFor(4));
    ASSERT_EQ(waveIn.unprepareHeader(h16, &a, sizeof(WaveHeader)), WAVEIN_OK);
    EXPECT_EQ(a.bytesRecorded, a.bufferLengthBytes);
    EXPECT_NEAR(dominantHz(std::vector<double>(samples.begin(), samples.end())), 1000,
                11025.0 / 512);

    EXPECT_EQ(waveIn.reset(h16), WAVEIN_OK);
    EXPECT_EQ(waveIn.close(h16), WAVEIN_OK);
    EXPECT_EQ(waveIn.close(h8), WAVEIN_OK);
}

// Unprepare withdraws a queued block without marking it done or notifying; reset returns a
// queued block marked done, notified before reset returns; close of a handle with a queued
// block does the same; operations on handles that are not open fail.
TEST(PulseWaveIn, WithdrawResetCloseAndInvalidHandles) {
    PulseWaveIn waveIn;
    Notifications n;
    WaveInHandle h = 0;
    ASSERT_EQ(waveIn.open(&h, 0, format(1, 16), n.callback()), WAVEIN_OK);
    // Not started: samples are discarded, a queued block stays queued.
    std::vector<std::uint8_t> buffer(1024);
    WaveHeader hdr{buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0, 1, 0};
    // Queuing a header that was never prepared is refused.
    EXPECT_EQ(waveIn.addBuffer(h, &hdr, sizeof hdr), WAVEIN_UNPREPARED);
    ASSERT_EQ(waveIn.prepareHeader(h, &hdr, sizeof hdr), WAVEIN_OK);
    ASSERT_EQ(waveIn.addBuffer(h, &hdr, sizeof hdr), WAVEIN_OK);
    EXPECT_EQ(waveIn.addBuffer(h, &hdr, sizeof hdr), WAVEIN_STILL_QUEUED);
    ASSERT_EQ(waveIn.unprepareHeader(h, &hdr, sizeof hdr), WAVEIN_OK);
    // Unprepare of a queued block clears every flag, including done.
    EXPECT_EQ(hdr.flags, 0u);
    EXPECT_EQ(n.count(), 0u);

    hdr.user = 2;
    ASSERT_EQ(waveIn.prepareHeader(h, &hdr, sizeof hdr), WAVEIN_OK);
    ASSERT_EQ(waveIn.addBuffer(h, &hdr, sizeof hdr), WAVEIN_OK);
    ASSERT_EQ(waveIn.reset(h), WAVEIN_OK);
    // Checked with no wait, which relies on reset delivering the callback before it returns.
    EXPECT_EQ(n.users, std::vector<std::uintptr_t>{2});
    EXPECT_EQ(hdr.flags & (kWaveHeaderDone | kWaveHeaderInQueue), kWaveHeaderDone);

    hdr.user = 3;
    // Queued without a new prepare, which shows reset leaves the header prepared.
    ASSERT_EQ(waveIn.addBuffer(h, &hdr, sizeof hdr), WAVEIN_OK);
    ASSERT_EQ(waveIn.close(h), WAVEIN_OK);
    EXPECT_EQ(n.users, (std::vector<std::uintptr_t>{2, 3}));

    // h is closed by now, while 0 and 9999 were never issued.
    for (WaveInHandle bad : {WaveInHandle{0}, h, WaveInHandle{9999}}) {
        EXPECT_EQ(waveIn.start(bad), WAVEIN_INVALID_HANDLE);
        EXPECT_EQ(waveIn.prepareHeader(bad, &hdr, sizeof hdr), WAVEIN_INVALID_HANDLE);
        EXPECT_EQ(waveIn.addBuffer(bad, &hdr, sizeof hdr), WAVEIN_INVALID_HANDLE);
        EXPECT_EQ(waveIn.unprepareHeader(bad, &hdr, sizeof hdr), WAVEIN_INVALID_HANDLE);
        EXPECT_EQ(waveIn.reset(bad), WAVEIN_INVALID_HANDLE);
        EXPECT_EQ(waveIn.close(bad), WAVEIN_INVALID_HANDLE);
    }
}

// Devices other than 0, formats other than 8/16-bit PCM mono/stereo, inconsistent records
// and wrong header sizes are refused.
TEST(PulseWaveIn, RefusesBadRequests) {
    PulseWaveIn waveIn;
    WaveInHandle h = 77;
    EXPECT_EQ(waveIn.open(&h, 1, format(1, 16), {}), WAVEIN_BAD_DEVICE);
    // A failed open overwrites the caller's handle with 0.
    EXPECT_EQ(h, 0u);
    auto bad = [](auto change) {
        WaveFormat f = format(2, 8);
        change(f);
        return f;
    };
    // Each entry breaks one field of a valid 8-bit stereo format. blockAlign 4 and avgBytesPerSec
    // 11025 disagree with the expected 2 and 22050.
    for (const WaveFormat& f :
         {bad([](WaveFormat& f) { f.formatTag = 3; }),
          bad([](WaveFormat& f) { f.bitsPerSample = 24; }),
          bad([](WaveFormat& f) { f.channels = 3; }), bad([](WaveFormat& f) { f.blockAlign = 4; }),
          bad([](WaveFormat& f) { f.avgBytesPerSec = 11025; })}) {
        h = 77;
        EXPECT_EQ(waveIn.open(&h, 0, f, {}), WAVEIN_BAD_FORMAT);
        EXPECT_EQ(h, 0u);
    }
    ASSERT_EQ(waveIn.open(&h, 0, format(2, 8), {}), WAVEIN_OK);
    std::uint8_t buffer[16];
    WaveHeader hdr{buffer, 16, 0, 0, 0};
    // A size argument that does not match sizeof(WaveHeader) is refused.
    EXPECT_EQ(waveIn.prepareHeader(h, &hdr, 32 + sizeof hdr), WAVEIN_INVALID_PARAM);
    WaveHeader empty{};
    // A header with no buffer and zero length is refused.
    EXPECT_EQ(waveIn.prepareHeader(h, &empty, sizeof empty), WAVEIN_INVALID_PARAM);
    EXPECT_EQ(waveIn.close(h), WAVEIN_OK);
}

// Without a reachable sound server the open fails with handle 0 and does not hang.
TEST(PulseWaveIn, UnreachableServerFailsOpen) {
    const char* saved = std::getenv("PULSE_SERVER");
    // The value is copied because setenv may replace the storage that saved points into.
    const std::string keep = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/tarvo/native", 1);
    PulseWaveIn waveIn;
    WaveInHandle h = 77;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(waveIn.open(&h, 0, format(2, 8), {}), WAVEIN_OK);
    EXPECT_EQ(h, 0u);
    // Bounds the open's own give-up time, below kBlockWait.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
    if (saved)
        setenv("PULSE_SERVER", keep.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace tarvo::platform
