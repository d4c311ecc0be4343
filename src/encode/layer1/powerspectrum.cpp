/*
 * Computes a Hann-windowed power spectrum of a real block with a radix-2 FFT of half the block's
 * length. The constructor builds every table once: the scaled window, the bit-reversal
 * permutation, the twiddles and a per-stage copy of them, and the work buffers. Each compute call
 * reuses those buffers and allocates nothing, so calls on one object must not overlap. compute
 * puts the windowed even and odd samples into the real and imaginary parts in bit-reversed order,
 * runs the butterflies in place, and then separates the two interleaved spectra into size/2 + 1
 * powers.
 */
#include "encode/layer1/powerspectrum.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "common/float4.h"

namespace tarvo::layer1 {

// Size 4 is the smallest accepted; it gives half = 2, which compute handles through its
// single-stage branch.
PowerSpectrum::PowerSpectrum(int size) : size_(size) {
    if (size < 4 || (size & (size - 1)) != 0) {
        throw std::invalid_argument("PowerSpectrum: size must be a power of two of at least 4");
    }
    const int half = size / 2;
    window_.resize(size);
    for (int n = 0; n < size; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / size);
        // A unit sine on a bin gives magnitude 1/2 times the window's sum. That sum is size/2 *
        // 4/size = 2, so the magnitude is 1/2 * 2 = 1 and the power is 1.
        window_[n] = static_cast<float>(hann * 4.0 / size);
    }
    bitReversed_.resize(half);
    // bits becomes log2(half): 8 for size 512, where half is 256.
    int bits = 0;
    while ((1 << bits) < half) ++bits;
    for (int i = 0; i < half; ++i) {
        int r = 0;
        // Reverses the low bits of i: with 8 bits, i = 1 maps to 128.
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
    // The stage with span s needs exp(-2 pi i j / 2s) for j < s, which is every (half / s)-th
    // twiddle. For size 512, span 4 takes entries 0, 64, 128 and 192 and stores them at 3..6.
    for (int span = 1; span < half; span *= 2) {
        const int stride = half / span;
        for (int j = 0; j < span; ++j) {
            stageRe_[span - 1 + j] = twiddleRe_[j * stride];
            stageIm_[span - 1 + j] = twiddleIm_[j * stride];
        }
    }
    workRe_.resize(half);
    workIm_.resize(half);
    mirrorRe_.resize(half);
    mirrorIm_.resize(half);
}

void PowerSpectrum::compute(const float* samples, float* power) {
    // The real block is packed as size/2 complex points (even samples real, odd imaginary),
    // transformed, and the two interleaved spectra are separated afterwards.
    const int half = size_ / 2;
    float* re = workRe_.data();
    float* im = workIm_.data();
    const float* window = window_.data();
    for (int n = 0; n < half; ++n) {
        const int to = bitReversed_[n];
        re[to] = samples[2 * n] * window[2 * n];
        im[to] = samples[2 * n + 1] * window[2 * n + 1];
    }
    // The first two stages by hand: their twiddles are 1 but for the second stage's second
    // one, about -i.
    const float wr2 = half >= 4 ? stageRe_[2] : 0.0f;
    const float wi2 = half >= 4 ? stageIm_[2] : 0.0f;
    // Within each group of four points, the span-1 stage (pairs 0-1 and 2-3) and the span-2 stage
    // are fused.
    for (int start = 0; start + 3 < half; start += 4) {
        float* r = re + start;
        float* i = im + start;
        const float r0 = r[0] + r[1], i0 = i[0] + i[1];
        const float r1 = r[0] - r[1], i1 = i[0] - i[1];
        const float r2 = r[2] + r[3], i2 = i[2] + i[3];
        const float r3 = r[2] - r[3], i3 = i[2] - i[3];
        const float tr = wr2 * r3 - wi2 * i3;
        const float ti = wr2 * i3 + wi2 * r3;
        r[0] = r0 + r2;
        i[0] = i0 + i2;
        r[2] = r0 - r2;
        i[2] = i0 - i2;
        r[1] = r1 + tr;
        i[1] = i1 + ti;
        r[3] = r1 - tr;
        i[3] = i1 - ti;
    }
    // The fused loop needs four points, so here the single span-1 butterfly is done directly.
    if (half == 2) {  // a single first stage
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
    }
    // Each inner step does four butterflies, which holds because every span from 4 upwards is a
    // multiple of four.
    for (int span = 4; span < half; span *= 2) {
        const float* wr = stageRe_.data() + span - 1;
        const float* wi = stageIm_.data() + span - 1;
        for (int start = 0; start < half; start += 2 * span) {
            float* ar = re + start;
            float* ai = im + start;
            float* br = ar + span;
            float* bi = ai + span;
            for (int j = 0; j < span; j += 4) {
                const Float4 twr = load4(wr + j), twi = load4(wi + j);
                const Float4 xr = load4(br + j), xi = load4(bi + j);
                const Float4 tr = twr * xr - twi * xi;
                const Float4 ti = twr * xi + twi * xr;
                const Float4 ur = load4(ar + j), ui = load4(ai + j);
                store4(ar + j, ur + tr);
                store4(ai + j, ui + ti);
                store4(br + j, ur - tr);
                store4(bi + j, ui - ti);
            }
        }
    }
    // Bin k of the even samples' spectrum is (Z[k] + conj Z[half - k]) / 2, of the odd ones'
    // (Z[k] - conj Z[half - k]) / 2i, indices modulo half; the block's bin k is
    // even + w^k odd, with w^half = -1.
    float* mirrorRe = mirrorRe_.data();
    float* mirrorIm = mirrorIm_.data();
    // Index 0 mirrors itself, since half - 0 wraps to 0 modulo half.
    mirrorRe[0] = re[0];
    mirrorIm[0] = im[0];
    for (int k = 1; k < half; ++k) {
        mirrorRe[k] = re[half - k];
        mirrorIm[k] = im[half - k];
    }
    // The lambda is generic, so one formula serves both the Float4 loop and the scalar tail. br
    // and bi hold the mirrored point, and the result is the squared magnitude of the block's bin.
    const auto bin = [](auto ar, auto ai, auto br, auto bi, auto wr, auto wi) {
        const auto evenRe = 0.5f * (ar + br);
        const auto evenIm = 0.5f * (ai - bi);
        const auto oddRe = 0.5f * (ai + bi);
        const auto oddIm = -0.5f * (ar - br);
        const auto binRe = evenRe + (wr * oddRe - wi * oddIm);
        const auto binIm = evenIm + (wr * oddIm + wi * oddRe);
        return binRe * binRe + binIm * binIm;
    };
    const float* wr = twiddleRe_.data();
    const float* wi = twiddleIm_.data();
    int k = 0;
    // For half >= 4 this covers every k; the scalar tail only runs when half = 2.
    for (; k + 3 < half; k += 4) {
        store4(power + k, bin(load4(re + k), load4(im + k), load4(mirrorRe + k),
                              load4(mirrorIm + k), load4(wr + k), load4(wi + k)));
    }
    for (; k < half; ++k) power[k] = bin(re[k], im[k], mirrorRe[k], mirrorIm[k], wr[k], wi[k]);
    // The Nyquist bin is even - odd at k = 0, because w^half = -1. Both mirror arguments are Z[0]
    // because half - 0 wraps to 0. power must have room for half + 1 values.
    power[half] = bin(re[0], im[0], re[0], im[0], -1.0f, 0.0f);
}

}  // namespace tarvo::layer1
