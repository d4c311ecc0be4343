#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/dialogs.h"
#include "platform/wavein.h"

namespace tarvo {

// The visualiser's own input and its 1024-point spectrum transform. The input is the first
// wave-input device at 11025 frames per second, in one of two formats:
//   2 channels, 8 bits  (block align 2, 22050 bytes/s): 512-byte blocks into Block8, bytes
//                        alternating left, right; 256 frames, about 23.2 ms;
//   1 channel, 16 bits (block align 2, 22050 bytes/s): 1024-byte blocks into the first
//                        512 samples of Block16, whose entries 512..1023 stay 0; 46.4 ms.
// One block at a time is queued. User-interface thread only, except where noted.
class VisualiserInput {
public:
    static constexpr int kPoints = 1024;
    static constexpr std::uint32_t kSamplesPerSec = 11025;
    static constexpr std::uint32_t kBlock8LengthBytes = 512;
    static constexpr std::uint32_t kBlock16LengthBytes = 1024;
    // Added to a block's duration to bound the wait for it when it never comes back.
    static constexpr int kWaitMarginMs = 500;

    // `onBlockDone` runs on the input service's thread whenever a block comes back, with
    // the header's `user` value; it must only hand the notification on.
    VisualiserInput(platform::WaveIn& waveIn, platform::Dialogs& dialogs,
                    std::function<void(std::uintptr_t user)> onBlockDone);
    // Closes the input.
    ~VisualiserInput();
    VisualiserInput(const VisualiserInput&) = delete;
    VisualiserInput& operator=(const VisualiserInput&) = delete;

    // Fills VisFormat for `channels` and `bits` (rounded to integers), opens device 0 and
    // starts it. A failed open shows "Wave input device didn't open!" (exclamation, OK,
    // "Tarvo") and leaves the input closed.
    void OpenVisInput(float channels, float bits);
    // Reset and close; the input is closed afterwards. Harmless when already closed.
    void CloseVisInput();
    // While no pass runs: the open input is stopped (reset), so that the service does no
    // work for it, and started again before the next block. Both do nothing when the input
    // is closed or already so.
    void PauseVisInput();
    void ResumeVisInput();
    // BitRev[i] = ReverseBits(i, 10) for i in 0..1023.
    void InitBitReverse();
    // The lowest `bits` bits of `index` in reverse order.
    // Styles 2 and 3 draw the spectrum from 16-bit mono blocks; the others the waveform from
    // 8-bit stereo blocks.
    static bool IsSpectrumStyle(int style) { return style == 2 || style == 3; }
    static std::int32_t ReverseBits(std::int32_t index, std::uint8_t bits);
    // In-place radix-2 decimation-in-time transform of `samples` (1024 points) with a
    // positive exponent, in single precision, twiddle factors by recurrence from the angle
    // step 6.283185 / size. Fills `specReal` and SpecImag. Needs InitBitReverse first.
    void SpectrumTransform(const std::array<std::int16_t, kPoints>& samples,
                           std::array<float, kPoints>& specReal);

    // A block queued by CaptureBlock: the handle it went to (0: the input was closed, there
    // is nothing to wait for) and how long to wait for it at most.
    struct PendingBlock {
        platform::WaveInHandle handle = 0;
        int waitBoundMs = 0;
    };
    // First half of a capture: points `header` at Block16 (1024 bytes) for styles 2 and 3,
    // at Block8 (512 bytes) for any other style, clears its flags, prepares and adds it.
    // The caller then waits for the block's notification, for the input to close, or for
    // waitBoundMs, whichever comes first, and calls EndCaptureBlock.
    PendingBlock CaptureBlock(int style, platform::WaveHeader& header);
    // Second half: unprepares the header (withdrawing it when it is still queued). The
    // block holds samples when the header's kWaveHeaderDone bit is set afterwards.
    void EndCaptureBlock(const PendingBlock& block, platform::WaveHeader& header);

    platform::WaveInHandle VisInHandle() const { return visInHandle_; }
    const platform::WaveFormat& VisFormat() const { return visFormat_; }
    const std::array<std::uint8_t, kBlock8LengthBytes>& Block8() const { return block8_; }
    const std::array<std::int16_t, kPoints>& Block16() const { return block16_; }
    const std::array<std::int32_t, kPoints>& BitRev() const { return bitRev_; }
    const std::array<float, kPoints>& SpecImag() const { return specImag_; }

private:
    platform::WaveIn& waveIn_;
    platform::Dialogs& dialogs_;
    std::function<void(std::uintptr_t)> onBlockDone_;
    platform::WaveInHandle visInHandle_ = 0;
    bool paused_ = false;
    platform::WaveFormat visFormat_{};
    std::array<std::uint8_t, kBlock8LengthBytes> block8_{};
    std::array<std::int16_t, kPoints> block16_{};
    std::array<std::int32_t, kPoints> bitRev_{};
    std::array<float, kPoints> specImag_{};
    // The twiddle factors of every stage of the transform, as the recurrence gives them: the
    // stage of half-size h has its h factors at h - 1 .. 2h - 2. Made once, on construction.
    std::array<float, kPoints - 1> twiddleReal_{};
    std::array<float, kPoints - 1> twiddleImag_{};
};

}  // namespace tarvo
