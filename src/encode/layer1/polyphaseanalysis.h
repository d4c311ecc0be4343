#pragma once

#include <array>

namespace tarvo::layer1 {

inline constexpr int kSubbands = 32;
inline constexpr int kWindowTaps = 512;

// Samples from the start of a block's input to the matching decoded output through a
// decoder's synthesis filterbank: a sample entering the analysis at position n leaves the
// synthesis at n + kFilterbankDelay.
inline constexpr int kFilterbankDelay = 481;

// The analysis window C[0..511]: C[i] = h[i] * (-1)^(i / 64), where h is the lowpass
// prototype of the 32-band cosine-modulated bank, symmetric (h[i] = h[512 - i], h[0] = 0),
// designed as a Kaiser-windowed sinc (beta 10.83, cutoff 1.14502 * pi / 64) so that the bank
// is nearly power complementary, and scaled to sum 2. A decoder's synthesis window is
// 32 * C[i]; analysis followed by that synthesis reproduces the input, delayed by
// kFilterbankDelay, with an error about 57 dB below the signal.
std::array<double, kWindowTaps> analysisWindow();

// The 32-band polyphase analysis filterbank in its matrixed form: the 512 windowed samples
// are folded to 64 partial sums, those to 32 by the cosines' symmetries, and a 32-point
// cosine transform gives the subbands.
class PolyphaseAnalysis {
public:
    PolyphaseAnalysis();

    // samples: 512 consecutive input samples, oldest first. Writes the 32 subband samples
    // of the block whose newest sample is samples[511], lowest frequency first:
    // subbands[k] = sum over i of C[i] * cos((2k + 1)((i mod 64) - 16) pi / 64) * samples[511 - i].
    void analyseBlock(const float* samples, float* subbands) const;

private:
    std::array<float, kWindowTaps> reversedWindow_;          // C[511 - i]
    std::array<float, kSubbands * kSubbands> cosineMatrix_;  // [n][k]: cos((2k + 1) n pi / 64)
};

}  // namespace tarvo::layer1
