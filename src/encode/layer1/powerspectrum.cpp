#include "encode/layer1/powerspectrum.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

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
    twiddleRe_.resize(half);
    twiddleIm_.resize(half);
    for (int k = 0; k < half; ++k) {
        const auto w = std::polar(1.0f, static_cast<float>(-2.0 * std::numbers::pi * k / size));
        twiddleRe_[k] = w.real();
        twiddleIm_[k] = w.imag();
    }
    stageRe_.resize(half > 1 ? half - 1 : 0);
    stageIm_.resize(stageRe_.size());
    for (int span = 1; span < half; span *= 2) {
        const int stride = half / span;
        for (int j = 0; j < span; ++j) {
            stageRe_[span - 1 + j] = twiddleRe_[j * stride];
            stageIm_[span - 1 + j] = twiddleIm_[j * stride];
        }
    }
    workRe_.resize(half);
    workIm_.resize(half);
}

void PowerSpectrum::compute(const float* samples, float* power) {
    // The real block is packed as size/2 complex points (even samples real, odd imaginary),
    // transformed, and the two interleaved spectra are separated afterwards.
    const int half = size_ / 2;
    float* __restrict re = workRe_.data();
    float* __restrict im = workIm_.data();
    const float* window = window_.data();
    for (int n = 0; n < half; ++n) {
        const int to = bitReversed_[n];
        re[to] = samples[2 * n] * window[2 * n];
        im[to] = samples[2 * n + 1] * window[2 * n + 1];
    }
    for (int span = 1; span < half; span *= 2) {
        const float* __restrict wr = stageRe_.data() + span - 1;
        const float* __restrict wi = stageIm_.data() + span - 1;
        for (int start = 0; start < half; start += 2 * span) {
            float* __restrict ar = re + start;
            float* __restrict ai = im + start;
            float* __restrict br = re + start + span;
            float* __restrict bi = im + start + span;
            for (int j = 0; j < span; ++j) {
                const float tr = wr[j] * br[j] - wi[j] * bi[j];
                const float ti = wr[j] * bi[j] + wi[j] * br[j];
                const float ur = ar[j];
                const float ui = ai[j];
                ar[j] = ur + tr;
                ai[j] = ui + ti;
                br[j] = ur - tr;
                bi[j] = ui - ti;
            }
        }
    }
    // Bin k of the even samples' spectrum is (Z[k] + conj Z[half - k]) / 2, of the odd ones'
    // (Z[k] - conj Z[half - k]) / 2i; the block's bin k is even + w^k odd.
    for (int k = 0; k <= half; ++k) {
        const int a = k % half;
        const int b = (half - k) % half;
        const float evenRe = 0.5f * (re[a] + re[b]);
        const float evenIm = 0.5f * (im[a] - im[b]);
        const float oddRe = 0.5f * (im[a] + im[b]);
        const float oddIm = -0.5f * (re[a] - re[b]);
        const float wr = k < half ? twiddleRe_[k] : -1.0f;
        const float wi = k < half ? twiddleIm_[k] : 0.0f;
        const float binRe = evenRe + (wr * oddRe - wi * oddIm);
        const float binIm = evenIm + (wr * oddIm + wi * oddRe);
        power[k] = binRe * binRe + binIm * binIm;
    }
}

}  // namespace tarvo::layer1
