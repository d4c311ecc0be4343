#include "visualiser/visualiserinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_wavein.h"

namespace tarvo {
namespace {

using fakes::FakeDialogs;
using fakes::FakeWaveIn;
using platform::WaveHeader;

struct Fixture {
    FakeWaveIn waveIn;
    FakeDialogs dialogs;
    std::vector<std::uintptr_t> notified;
    VisualiserInput vis{waveIn, dialogs, [this](std::uintptr_t user) { notified.push_back(user); }};
};

// ReverseBits mirrors the lowest n bits.
TEST(ReverseBits, Examples) {
    struct Case {
        std::int32_t index;
        std::uint8_t bits;
        std::int32_t expected;
    };
    for (const Case& c : {Case{1, 10, 512}, Case{3, 10, 768}, Case{1023, 10, 1023}, Case{0, 10, 0},
                          Case{6, 3, 3}, Case{0b1011, 4, 0b1101}, Case{0b10000000001, 10, 512}}) {
        EXPECT_EQ(VisualiserInput::ReverseBits(c.index, c.bits), c.expected)
            << c.index << " over " << int(c.bits) << " bits";
    }
}

// The bit-reversal table is a permutation of 0..1023 that undoes itself.
TEST(InitBitReverse, TableIsItsOwnInverse) {
    Fixture f;
    f.vis.InitBitReverse();
    const auto& rev = f.vis.BitRev();
    EXPECT_EQ(rev[1], 512);
    for (int i = 0; i < VisualiserInput::kPoints; ++i) {
        ASSERT_GE(rev[i], 0);
        ASSERT_LT(rev[i], VisualiserInput::kPoints);
        EXPECT_EQ(rev[rev[i]], i);
    }
}

// The transform equals a direct DFT with a positive exponent within single-precision error,
// for full blocks, half blocks followed by zeros, and an impulse that pins the sign.
TEST(SpectrumTransform, MatchesDirectDft) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::int16_t>(static_cast<int>(seed >> 16) - 32768);
    };
    struct Case {
        const char* name;
        std::array<std::int16_t, VisualiserInput::kPoints> samples{};
    };
    std::vector<Case> cases(3);
    cases[0].name = "1024 noise samples";
    for (auto& s : cases[0].samples) s = next();
    cases[1].name = "512 noise samples, 512 zeros";
    for (int i = 0; i < 512; ++i) cases[1].samples[i] = next();
    cases[2].name = "impulse at 1";
    cases[2].samples[1] = 1000;

    for (const Case& c : cases) {
        Fixture f;
        f.vis.InitBitReverse();
        std::array<float, VisualiserInput::kPoints> re{};
        f.vis.SpectrumTransform(c.samples, re);
        const auto& im = f.vis.SpecImag();
        double scale = 0;
        for (auto s : c.samples) scale += std::abs(s);
        const double tolerance = 2e-6 * scale;
        double worst = 0;
        for (int k = 0; k < VisualiserInput::kPoints; ++k) {
            std::complex<double> x = 0;
            for (int n = 0; n < VisualiserInput::kPoints; ++n) {
                const double angle = 2 * std::numbers::pi * ((k * n) % VisualiserInput::kPoints) /
                                     VisualiserInput::kPoints;
                x += static_cast<double>(c.samples[n]) * std::polar(1.0, angle);
            }
            worst = std::max({worst, std::abs(re[k] - x.real()), std::abs(im[k] - x.imag())});
        }
        EXPECT_LE(worst, tolerance) << c.name;
    }
}

// 512 samples of 1000 followed by zeros give 512000 in bin 0, exactly.
TEST(SpectrumTransform, ConstantHalfBlockGivesSumInBinZero) {
    Fixture f;
    f.vis.InitBitReverse();
    std::array<std::int16_t, VisualiserInput::kPoints> samples{};
    for (int i = 0; i < 512; ++i) samples[i] = 1000;
    std::array<float, VisualiserInput::kPoints> re{};
    f.vis.SpectrumTransform(samples, re);
    EXPECT_EQ(re[0], 512000.0f);
    EXPECT_EQ(f.vis.SpecImag()[0], 0.0f);
}

// Both styles' format records: 11025 frames per second, block align 2, 22050 bytes per
// second, PCM, device 0, started right after the open.
TEST(OpenVisInput, FormatRecords) {
    struct Case {
        float channels, bits;
    };
    for (const Case& c : {Case{2, 8}, Case{1, 16}}) {
        Fixture f;
        f.vis.OpenVisInput(c.channels, c.bits);
        ASSERT_EQ(f.waveIn.openedFormats.size(), 1u);
        const auto& fmt = f.waveIn.openedFormats[0];
        EXPECT_EQ(fmt.formatTag, 1);
        EXPECT_EQ(fmt.channels, c.channels);
        EXPECT_EQ(fmt.bitsPerSample, c.bits);
        EXPECT_EQ(fmt.samplesPerSec, 11025u);
        EXPECT_EQ(fmt.blockAlign, 2);
        EXPECT_EQ(fmt.avgBytesPerSec, 22050u);
        EXPECT_EQ(fmt.extraSizeBytes, 0);
        EXPECT_EQ(f.waveIn.openedDevices[0], 0u);
        EXPECT_NE(f.vis.VisInHandle(), 0u);
        EXPECT_EQ(f.waveIn.callNames(), (std::vector<std::string>{"open", "start"}));
        EXPECT_TRUE(f.dialogs.messageBoxes.empty());
    }
}

// A failed open shows its message once, leaves the input closed and starts nothing; a
// capture on the closed input has nothing to wait for.
TEST(OpenVisInput, FailureShowsMessageAndStaysClosed) {
    Fixture f;
    f.waveIn.failOpen = true;
    f.vis.OpenVisInput(2, 8);
    EXPECT_EQ(f.vis.VisInHandle(), 0u);
    ASSERT_EQ(f.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(f.dialogs.messageBoxes[0].text, "Wave input device didn't open!");
    EXPECT_EQ(f.dialogs.messageBoxes[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(f.dialogs.messageBoxes[0].title, "Tarvo");
    EXPECT_EQ(f.waveIn.count("start"), 0);

    WaveHeader header;
    auto pending = f.vis.CaptureBlock(1, header);
    EXPECT_EQ(pending.handle, 0u);
    f.vis.EndCaptureBlock(pending, header);
    EXPECT_FALSE(header.flags & platform::kWaveHeaderDone);
    EXPECT_EQ(f.dialogs.messageBoxes.size(), 1u);
}

// The style chooses the buffer: 1024 bytes into Block16 for styles 2 and 3, 512 bytes into
// Block8 otherwise; the wait is bounded by the block's duration plus the margin.
TEST(CaptureBlock, StyleChoosesBufferAndLength) {
    struct Case {
        int style;
        std::uint32_t lengthBytes;
        int waitBoundMs;
    };
    for (const Case& c : {Case{0, 512, 24 + VisualiserInput::kWaitMarginMs}, Case{1, 512, 24 + 500},
                          Case{2, 1024, 47 + 500}, Case{3, 1024, 47 + 500}, Case{4, 512, 524}}) {
        Fixture f;
        f.waveIn.signal = FakeWaveIn::constant(0.5);
        f.vis.OpenVisInput(c.style == 2 || c.style == 3 ? 1 : 2,
                           c.style == 2 || c.style == 3 ? 16 : 8);
        WaveHeader header;
        header.flags = platform::kWaveHeaderDone;
        header.user = 77;
        auto pending = f.vis.CaptureBlock(c.style, header);
        EXPECT_EQ(pending.handle, f.vis.VisInHandle());
        EXPECT_EQ(pending.waitBoundMs, c.waitBoundMs) << "style " << c.style;
        EXPECT_EQ(header.bufferLengthBytes, c.lengthBytes);
        EXPECT_EQ(f.notified, std::vector<std::uintptr_t>{77});
        f.vis.EndCaptureBlock(pending, header);
        EXPECT_TRUE(header.flags & platform::kWaveHeaderDone);
        EXPECT_FALSE(header.flags & platform::kWaveHeaderPrepared);
        EXPECT_EQ(f.waveIn.callNames(),
                  (std::vector<std::string>{"open", "start", "prepare", "add", "unprepare"}));
        if (c.lengthBytes == 1024) {
            EXPECT_EQ(header.data, reinterpret_cast<const std::uint8_t*>(f.vis.Block16().data()));
            for (int i = 0; i < 512; ++i) ASSERT_EQ(f.vis.Block16()[i], 16384) << i;
            for (int i = 512; i < 1024; ++i) ASSERT_EQ(f.vis.Block16()[i], 0) << i;
            for (auto b : f.vis.Block8()) ASSERT_EQ(b, 0);
        } else {
            EXPECT_EQ(header.data, f.vis.Block8().data());
            for (auto b : f.vis.Block8()) ASSERT_EQ(b, 192);
            for (auto s : f.vis.Block16()) ASSERT_EQ(s, 0);
        }
    }
}

// A block that never comes back is withdrawn by EndCaptureBlock and counts as not done.
TEST(CaptureBlock, BlockThatNeverReturnsIsWithdrawn) {
    Fixture f;
    f.waveIn.completion = FakeWaveIn::Completion::Never;
    f.vis.OpenVisInput(2, 8);
    WaveHeader header;
    auto pending = f.vis.CaptureBlock(1, header);
    EXPECT_EQ(f.waveIn.queuedBlocks(), 1);
    f.vis.EndCaptureBlock(pending, header);
    EXPECT_EQ(f.waveIn.queuedBlocks(), 0);
    EXPECT_FALSE(header.flags & (platform::kWaveHeaderDone | platform::kWaveHeaderInQueue));
    EXPECT_TRUE(f.notified.empty());
}

// Closing resets and closes the input (a queued block comes back) and leaves it closed;
// closing again only sends calls that fail.
TEST(CloseVisInput, ResetsClosesAndForgetsHandle) {
    Fixture f;
    f.waveIn.completion = FakeWaveIn::Completion::Never;
    f.vis.OpenVisInput(1, 16);
    WaveHeader header;
    header.user = 5;
    f.vis.CaptureBlock(2, header);
    f.vis.CloseVisInput();
    EXPECT_EQ(f.vis.VisInHandle(), 0u);
    EXPECT_EQ(f.waveIn.openInputs(), 0);
    EXPECT_EQ(f.notified, std::vector<std::uintptr_t>{5});
    f.vis.CloseVisInput();
    auto names = f.waveIn.callNames();
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"reset", "close", "reset", "close"}));
    EXPECT_EQ(f.waveIn.calls.back().result, platform::WAVEIN_INVALID_HANDLE);
}

}  // namespace
}  // namespace tarvo
