#pragma once

#include <vector>

namespace tarvo::layer1 {

// Hann-windowed power spectrum of a real block by a radix-2 FFT.
class PowerSpectrum {
public:
    // size: a power of two, at least 4.
    explicit PowerSpectrum(int size);

    int size() const { return size_; }

    // samples: size() values. Writes size() / 2 + 1 powers, bin k at k / size() of the sample
    // rate, scaled so that a sine of amplitude 1 centred on a bin gives 1.0 in that bin.
    void compute(const float* samples, float* power);

private:
    int size_;
    std::vector<float> window_;     // Hann window times 4 / size
    std::vector<int> bitReversed_;  // of size / 2
    // exp(-2 pi i k / size), k < size / 2, as real and imaginary parts.
    std::vector<float> twiddleRe_;
    std::vector<float> twiddleIm_;
    // Each butterfly stage's twiddles in the order the stage uses them: the stage whose
    // butterflies span s points (s = 1, 2, 4, ... size / 4) uses s of them from index s - 1.
    std::vector<float> stageRe_;
    std::vector<float> stageIm_;
    // size / 2 complex points, real and imaginary parts apart, and the same points in the
    // order 0, size / 2 - 1, ..., 1.
    std::vector<float> workRe_;
    std::vector<float> workIm_;
    std::vector<float> mirrorRe_;
    std::vector<float> mirrorIm_;
};

}  // namespace tarvo::layer1
