#include "encode/layer1/polyphaseanalysis.h"

#include <cmath>
#include <numbers>

namespace tarvo::layer1 {

namespace {

constexpr double kKaiserBeta = 10.83;
constexpr double kCutoffFactor = 1.14502;

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / 2.0) / k;
        sum += term * term;
        if (term * term < sum * 1e-17) break;
    }
    return sum;
}

}  // namespace

std::array<double, kWindowTaps> analysisWindow() {
    constexpr double pi = std::numbers::pi;
    constexpr int centre = kWindowTaps / 2;
    const double cutoff = kCutoffFactor * pi / 64.0;
    const double kaiserNorm = besselI0(kKaiserBeta);

    std::array<double, kWindowTaps> h{};
    double sum = 0.0;
    for (int i = 1; i < kWindowTaps; ++i) {
        const double m = i - centre;
        const double r = m / (centre - 1);
        const double kaiser = besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / kaiserNorm;
        const double sinc = m == 0 ? cutoff / pi : std::sin(cutoff * m) / (pi * m);
        h[i] = kaiser * sinc;
        sum += h[i];
    }
    for (int i = 0; i < kWindowTaps; ++i) {
        h[i] *= 2.0 / sum;
        if ((i / 64) % 2 == 1) h[i] = -h[i];
    }
    return h;
}

PolyphaseAnalysis::PolyphaseAnalysis() {
    const auto window = analysisWindow();
    for (int i = 0; i < kWindowTaps; ++i) {
        reversedWindow_[i] = static_cast<float>(window[kWindowTaps - 1 - i]);
    }
    for (int n = 0; n < kSubbands; ++n) {
        for (int k = 0; k < kSubbands; ++k) {
            cosineMatrix_[n * kSubbands + k] =
                static_cast<float>(std::cos((2 * k + 1) * n * std::numbers::pi / 64.0));
        }
    }
}

void PolyphaseAnalysis::analyseBlock(const float* samples, float* subbands) const {
    // partial[q] = sum over j of C[511 - q - 64j] * samples[q + 64j]; the matrixing input
    // Y[i] (partial sums over C[i + 64j] X[i + 64j], X newest first) is partial[63 - i].
    const float* __restrict window = reversedWindow_.data();
    float partial[64];
    for (int q = 0; q < 64; ++q) partial[q] = window[q] * samples[q];
    for (int j = 1; j < 8; ++j) {
        const float* __restrict w = window + 64 * j;
        const float* __restrict s = samples + 64 * j;
        for (int q = 0; q < 64; ++q) partial[q] += w[q] * s[q];
    }
    const auto y = [&partial](int i) { return partial[63 - i]; };

    // cos((2k+1)(i-16)pi/64) is even in (i - 16), vanishes at i = 48 and changes sign
    // between i - 16 = n and 64 - n; fold the 64 sums onto n = i - 16 in 0..31.
    float folded[kSubbands];
    folded[0] = y(16);
    for (int n = 1; n <= 16; ++n) folded[n] = y(16 + n) + y(16 - n);
    for (int n = 17; n < 32; ++n) folded[n] = y(16 + n) - y(80 - n);

    // Accumulated column by column, in a local array the compiler may keep in registers, so
    // that the inner loop runs over independent subbands.
    const float* __restrict matrix = cosineMatrix_.data();
    float sum[kSubbands];
    for (int k = 0; k < kSubbands; ++k) sum[k] = matrix[k] * folded[0];
    for (int n = 1; n < kSubbands; ++n) {
        const float* __restrict row = matrix + n * kSubbands;
        const float a = folded[n];
        for (int k = 0; k < kSubbands; ++k) sum[k] += row[k] * a;
    }
    for (int k = 0; k < kSubbands; ++k) subbands[k] = sum[k];
}

}  // namespace tarvo::layer1
