#include "encode/layer1/polyphaseanalysis.h"

#include <cmath>
#include <numbers>

#include "common/float4.h"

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
    // Four neighbouring q at a time, their eight terms summed in order of j in registers.
    const float* window = reversedWindow_.data();
    float partial[64];
    for (int q = 0; q < 64; q += 4) {
        const float* w = window + q;
        const float* s = samples + q;
        Float4 sum = load4(w) * load4(s);
        sum += load4(w + 64) * load4(s + 64);
        sum += load4(w + 128) * load4(s + 128);
        sum += load4(w + 192) * load4(s + 192);
        sum += load4(w + 256) * load4(s + 256);
        sum += load4(w + 320) * load4(s + 320);
        sum += load4(w + 384) * load4(s + 384);
        sum += load4(w + 448) * load4(s + 448);
        store4(partial + q, sum);
    }
    const auto y = [&partial](int i) { return partial[63 - i]; };

    // cos((2k+1)(i-16)pi/64) is even in (i - 16), vanishes at i = 48 and changes sign
    // between i - 16 = n and 64 - n; fold the 64 sums onto n = i - 16 in 0..31.
    float folded[kSubbands];
    folded[0] = y(16);
    for (int n = 1; n <= 16; ++n) folded[n] = y(16 + n) + y(16 - n);
    for (int n = 17; n < 32; ++n) folded[n] = y(16 + n) - y(80 - n);

    // Accumulated column by column, eight lanes of four subbands held in registers, so that
    // each step adds one column times its input to independent subbands.
    const float* matrix = cosineMatrix_.data();
    Float4 sum[8];
    for (int m = 0; m < 8; ++m) sum[m] = load4(matrix + 4 * m) * folded[0];
    for (int n = 1; n < kSubbands; ++n) {
        const float* row = matrix + n * kSubbands;
        const float a = folded[n];
        sum[0] += load4(row) * a;
        sum[1] += load4(row + 4) * a;
        sum[2] += load4(row + 8) * a;
        sum[3] += load4(row + 12) * a;
        sum[4] += load4(row + 16) * a;
        sum[5] += load4(row + 20) * a;
        sum[6] += load4(row + 24) * a;
        sum[7] += load4(row + 28) * a;
    }
    for (int m = 0; m < 8; ++m) store4(subbands + 4 * m, sum[m]);
}

}  // namespace tarvo::layer1
