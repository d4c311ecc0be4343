#pragma once

#include <complex>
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
    std::vector<float> window_;                  // Hann window times 4 / size
    std::vector<int> bitReversed_;               // of size / 2
    std::vector<std::complex<float>> twiddles_;  // exp(-2 pi i k / size), k < size / 2
    std::vector<std::complex<float>> work_;      // size / 2 points
};

}  // namespace tarvo::layer1
