/*
 * Records audio blocks from a wave input device for the visualiser and turns 16-bit blocks into a
 * spectrum with an in-place radix-2 transform. The constructor precomputes each stage's rotation
 * factors, and SpectrumTransform also reads the permutation table that InitBitReverse fills.
 * OpenVisInput sets the format and starts the device. CaptureBlock queues one buffer and reports
 * how long to wait for it. EndCaptureBlock releases that buffer through the same header.
 */
#include "visualiser/visualiserinput.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "common/float4.h"

namespace tarvo {

namespace {
constexpr std::uint32_t kHeaderSize = sizeof(platform::WaveHeader);
}

VisualiserInput::VisualiserInput(platform::WaveIn& waveIn, platform::Dialogs& dialogs,
                                 std::function<void(std::uintptr_t)> onBlockDone)
    : waveIn_(waveIn), dialogs_(dialogs), onBlockDone_(std::move(onBlockDone)) {
    // Every block of a stage runs the same recurrence from 1 + 0i, so its values are kept
    // once; the transform then reads them instead of running it again for every block.
    int half = 1;
    // A stage of size `size` stores its size/2 factors at indices size/2 - 1 to size - 2: stage 2
    // uses index 0, stage 4 uses 1 and 2, and stage 8 uses 3 to 6. This matches the half - 1 + n
    // offset that SpectrumTransform reads.
    for (int size = 2; size <= kPoints; size *= 2) {
        const auto delta = static_cast<float>(6.283185 / size);
        auto alpha = static_cast<float>(std::sin(0.5 * delta));
        // alpha = 2 sin²(delta/2) = 1 - cos(delta) and beta = sin(delta), so each step below
        // rotates ar + i·ai by delta without calling sin or cos per factor.
        alpha = 2.0f * alpha * alpha;
        const auto beta = static_cast<float>(std::sin(static_cast<double>(delta)));
        float ar = 1.0f;
        float ai = 0.0f;
        for (int n = 0; n < half; ++n) {
            twiddleReal_[half - 1 + n] = ar;
            twiddleImag_[half - 1 + n] = ai;
            const float d = alpha * ar + beta * ai;
            ai = ai - (alpha * ai - beta * ar);
            ar = ar - d;
        }
        half = size;
    }
}

VisualiserInput::~VisualiserInput() {
    CloseVisInput();
}

void VisualiserInput::OpenVisInput(float channels, float bits) {
    // A second open would leave the first input without an owner.
    if (visInHandle_ != 0) CloseVisInput();

    visFormat_.formatTag = platform::kWaveFormatPcm;
    // The float arguments are rounded to whole numbers; e.g. 2 channels of 16 bits give blockAlign
    // 4 and avgBytesPerSec 4 × kSamplesPerSec.
    visFormat_.channels = static_cast<std::uint16_t>(std::lrint(channels));
    visFormat_.samplesPerSec = kSamplesPerSec;
    visFormat_.bitsPerSample = static_cast<std::uint16_t>(std::lrint(bits));
    visFormat_.blockAlign =
        static_cast<std::uint16_t>(visFormat_.bitsPerSample * visFormat_.channels / 8);
    visFormat_.avgBytesPerSec = visFormat_.blockAlign * kSamplesPerSec;
    visFormat_.extraSizeBytes = 0;

    // The lambda holds its own copy of the callback and passes on only the header's user value.
    auto notify = [cb = onBlockDone_](const platform::WaveHeader& header) {
        if (cb) cb(header.user);
    };
    waveIn_.open(&visInHandle_, 0, visFormat_, notify);
    if (visInHandle_ == 0) {
        dialogs_.messageBox("Wave input device didn't open!",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, "Tarvo");
        return;
    }
    waveIn_.start(visInHandle_);
    paused_ = false;
}

void VisualiserInput::PauseVisInput() {
    if (visInHandle_ == 0 || paused_) return;
    // Reset stops recording while the device stays open; paused_ keeps a repeated pause, or a
    // resume of an unpaused input, from calling the device again.
    waveIn_.reset(visInHandle_);
    paused_ = true;
}

void VisualiserInput::ResumeVisInput() {
    if (visInHandle_ == 0 || !paused_) return;
    waveIn_.start(visInHandle_);
    paused_ = false;
}

void VisualiserInput::CloseVisInput() {
    waveIn_.reset(visInHandle_);
    waveIn_.close(visInHandle_);
    visInHandle_ = 0;
    paused_ = false;
}

void VisualiserInput::InitBitReverse() {
    for (std::int32_t i = 0; i < kPoints; ++i) bitRev_[i] = ReverseBits(i, 10);
}

// Reads index from its lowest bit up and shifts each bit into r from the right. E.g. index 6 with
// 10 bits gives 384, since 0000000110 becomes 0110000000.
std::int32_t VisualiserInput::ReverseBits(std::int32_t index, std::uint8_t bits) {
    std::int32_t r = 0;
    for (int n = 0; n < bits; ++n) {
        r = (2 * r) | (index & 1);
        index /= 2;
    }
    return r;
}

void VisualiserInput::SpectrumTransform(const std::array<std::int16_t, kPoints>& samples,
                                        std::array<float, kPoints>& specReal) {
    // Scatters the samples into bit-reversed order, so every later stage can combine neighbouring
    // blocks in place.
    for (int i = 0; i < kPoints; ++i) specReal[bitRev_[i]] = static_cast<float>(samples[i]);
    float* re = specReal.data();
    float* im = specImag_.data();
    // Stage of half-size 1: its factor is exactly 1 + 0i and every imaginary part is still
    // 0, so each butterfly is a sum and a difference, the very values the general form
    // rounds to; the imaginary parts stay +0.
    for (int start = 0; start < kPoints; start += 2) {
        const float a = re[start];
        const float b = re[start + 1];
        re[start] = a + b;
        re[start + 1] = a - b;
    }
    // Zeroing only now is enough because the first stage reads and writes the real parts alone.
    std::fill(specImag_.begin(), specImag_.end(), 0.0f);
    // Stage of half-size 2 in the general form, one butterfly at a time.
    const auto butterfly = [](float wr, float wi, float& re0, float& im0, float& re1, float& im1) {
        const float tr = wr * re1 - wi * im1;
        const float ti = wi * re1 + wr * im1;
        // re1 and im1 are computed from the old re0 and im0, so this order must come before re0
        // and im0 are updated.
        re1 = re0 - tr;
        im1 = im0 - ti;
        re0 = re0 + tr;
        im0 = im0 + ti;
    };
    for (int start = 0; start < kPoints; start += 4) {
        for (int n = 0; n < 2; ++n) {
            butterfly(twiddleReal_[1 + n], twiddleImag_[1 + n], re[start + n], im[start + n],
                      re[start + 2 + n], im[start + 2 + n]);
        }
    }
    // From half-size 4 on, four neighbouring butterflies at once: the same operations in
    // the same order, so every value is rounded as in the one-at-a-time form.
    for (int half = 4; half < kPoints; half *= 2) {
        const float* wr = twiddleReal_.data() + half - 1;
        const float* wi = twiddleImag_.data() + half - 1;
        for (int start = 0; start < kPoints; start += 2 * half) {
            float* re0 = re + start;
            float* im0 = im + start;
            float* re1 = re0 + half;
            float* im1 = im0 + half;
            // Steps of four need half to be a multiple of four, which holds from half 4 on. All
            // six inputs are loaded before any store, so no half-written value is read.
            for (int n = 0; n < half; n += 4) {
                const Float4 w = load4(wr + n);
                const Float4 v = load4(wi + n);
                const Float4 r1 = load4(re1 + n);
                const Float4 i1 = load4(im1 + n);
                const Float4 r0 = load4(re0 + n);
                const Float4 i0 = load4(im0 + n);
                const Float4 tr = w * r1 - v * i1;
                const Float4 ti = v * r1 + w * i1;
                store4(re1 + n, r0 - tr);
                store4(im1 + n, i0 - ti);
                store4(re0 + n, r0 + tr);
                store4(im0 + n, i0 + ti);
            }
        }
    }
}

VisualiserInput::PendingBlock VisualiserInput::CaptureBlock(int style,
                                                            platform::WaveHeader& header) {
    const bool spectrum = IsSpectrumStyle(style);
    header.data = spectrum ? reinterpret_cast<std::uint8_t*>(block16_.data()) : block8_.data();
    header.bufferLengthBytes = spectrum ? kBlock16LengthBytes : kBlock8LengthBytes;
    header.flags = 0;

    PendingBlock pending;
    pending.handle = visInHandle_;
    if (visFormat_.avgBytesPerSec > 0) {
        // Rounds the buffer's recording time up to whole milliseconds, e.g. 2048 bytes at 22050
        // bytes per second gives (2048000 + 22049) / 22050 = 93. With avgBytesPerSec 0 only
        // kWaitMarginMs remains.
        pending.waitBoundMs = static_cast<int>(
            (std::uint64_t{header.bufferLengthBytes} * 1000 + visFormat_.avgBytesPerSec - 1) /
            visFormat_.avgBytesPerSec);
    }
    pending.waitBoundMs += kWaitMarginMs;

    waveIn_.prepareHeader(visInHandle_, &header, kHeaderSize);
    waveIn_.addBuffer(visInHandle_, &header, kHeaderSize);
    return pending;
}

void VisualiserInput::EndCaptureBlock(const PendingBlock& block, platform::WaveHeader& header) {
    waveIn_.unprepareHeader(block.handle, &header, kHeaderSize);
    if constexpr (std::endian::native == std::endian::big) {
        // The input delivers 16-bit samples little-endian.
        if ((header.flags & platform::kWaveHeaderDone) &&
            header.data == reinterpret_cast<std::uint8_t*>(block16_.data())) {
            // Swaps the two bytes of each sample, e.g. 0x3412 becomes 0x1234. Only a finished
            // 16-bit block is touched, and bytesRecorded / 2 counts its samples.
            for (std::uint32_t i = 0; i < header.bytesRecorded / 2; ++i) {
                auto v = static_cast<std::uint16_t>(block16_[i]);
                block16_[i] = static_cast<std::int16_t>((v << 8) | (v >> 8));
            }
        }
    }
}

}  // namespace tarvo
