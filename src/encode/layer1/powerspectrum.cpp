#include "encode/layer1/powerspectrum.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace tarvo::layer1 {

PowerSpectrum::PowerSpectrum(int size) : size_(size) {
    if (size < 4 || (size & (size - 1)) != 0) {
        throw std::invalid_argument("PowerSpectrum: size must be a power of two of at least 4");
    }
    const int half = size / 2;
    window_.resize(size);
    for (int n = 0; n < size; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / size);
        window_[n] = static_cast<float>(hann * 4.0 / size);
    }
    bitReversed_.resize(half);
    int bits = 0;
    while ((1 << bits) < half) ++bits;
    for (int i = 0; i < half; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed_[i] = r;
    }
    twiddles_.resize(half);
    for (int k = 0; k < half; ++k) {
        twiddles_[k] = std::polar(1.0f, static_cast<float>(-2.0 * std::numbers::pi * k / size));
    }
    work_.resize(half);
}

void PowerSpectrum::compute(const float* samples, float* power) {
    // The real block is packed as size/2 complex points (even samples real, odd imaginary),
    // transformed, and the two interleaved spectra are separated afterwards.
    const int half = size_ / 2;
    for (int n = 0; n < half; ++n) {
        work_[bitReversed_[n]] = {samples[2 * n] * window_[2 * n],
                                  samples[2 * n + 1] * window_[2 * n + 1]};
    }
    for (int span = 1; span < half; span *= 2) {
        const int stride = half / span;  // this stage's twiddle step through twiddles_
        for (int start = 0; start < half; start += 2 * span) {
            for (int j = 0; j < span; ++j) {
                const std::complex<float> t = twiddles_[j * stride] * work_[start + j + span];
                const std::complex<float> u = work_[start + j];
                work_[start + j] = u + t;
                work_[start + j + span] = u - t;
            }
        }
    }
    for (int k = 0; k <= half; ++k) {
        const std::complex<float> a = work_[k % half];
        const std::complex<float> b = std::conj(work_[(half - k) % half]);
        const std::complex<float> even = 0.5f * (a + b);
        const std::complex<float> odd = std::complex<float>(0.0f, -0.5f) * (a - b);
        const std::complex<float> w = k < half ? twiddles_[k] : std::complex<float>(-1.0f, 0.0f);
        power[k] = std::norm(even + w * odd);
    }
}

}  // namespace tarvo::layer1
