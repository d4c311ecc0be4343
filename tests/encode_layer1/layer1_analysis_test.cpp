#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "encode/layer1/maskingmodel.h"
#include "encode/layer1/polyphaseanalysis.h"
#include "encode/layer1/powerspectrum.h"

namespace tarvo::layer1 {
namespace {

constexpr double kPi = std::numbers::pi;

// Subband samples of a whole signal, block after block; block t's newest input sample is
// signal[32 t + 31], with zeros before the signal.
std::vector<std::array<float, kSubbands>> analyse(const std::vector<float>& signal) {
    PolyphaseAnalysis analysis;
    std::vector<float> padded(kWindowTaps - kSubbands, 0.0f);
    padded.insert(padded.end(), signal.begin(), signal.end());
    std::vector<std::array<float, kSubbands>> blocks(signal.size() / kSubbands);
    for (std::size_t t = 0; t < blocks.size(); ++t) {
        analysis.analyseBlock(padded.data() + kSubbands * t, blocks[t].data());
    }
    return blocks;
}

// A decoder's synthesis filterbank with the window 32 * C, written from its definition.
std::vector<double> synthesise(const std::vector<std::array<float, kSubbands>>& blocks) {
    const auto window = analysisWindow();
    std::vector<double> v(1024, 0.0);
    std::vector<double> out;
    for (const auto& s : blocks) {
        for (int i = 1023; i >= 64; --i) v[i] = v[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int k = 0; k < kSubbands; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * kPi / 64) * s[k];
            v[i] = sum;
        }
        std::array<double, 512> u{};
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 32; ++j) {
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0.0;
            for (int i = 0; i < 16; ++i) sum += 32.0 * window[j + 32 * i] * u[j + 32 * i];
            out.push_back(sum);
        }
    }
    return out;
}

// The window is the sign-alternated symmetric prototype with its peak at tap 256.
TEST(Layer1Filterbank, WindowIsTheSymmetricAlternatingPrototype) {
    const auto c = analysisWindow();
    EXPECT_EQ(c[0], 0.0);
    double sum = 0.0;
    for (int i = 1; i < kWindowTaps; ++i) {
        const double h = (i / 64) % 2 ? -c[i] : c[i];
        EXPECT_NEAR(h, (((512 - i) / 64) % 2 ? -c[512 - i] : c[512 - i]), 1e-15) << i;
        EXPECT_LE(std::abs(c[i]), c[256]) << i;
        sum += h;
    }
    EXPECT_NEAR(sum, 2.0, 1e-12);
    // Peak of the prototype the decoders' synthesis window is scaled from.
    EXPECT_NEAR(c[256], 0.0357809, 2e-6);
}

// The matrixed analysis equals the filterbank's defining sum.
TEST(Layer1Filterbank, MatrixingEqualsTheDefiningSum) {
    const auto c = analysisWindow();
    PolyphaseAnalysis analysis;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int trial = 0; trial < 20; ++trial) {
        std::array<float, kWindowTaps> x{};
        for (auto& v : x) v = sample(random);
        std::array<float, kSubbands> fast{};
        analysis.analyseBlock(x.data(), fast.data());
        for (int k = 0; k < kSubbands; ++k) {
            double direct = 0.0;
            for (int i = 0; i < kWindowTaps; ++i) {
                direct += c[i] * std::cos((2 * k + 1) * (i % 64 - 16) * kPi / 64) * x[511 - i];
            }
            ASSERT_NEAR(fast[k], direct, 2e-5) << "subband " << k;
        }
    }
}

// Analysis followed by a decoder's synthesis gives the input back, kFilterbankDelay
// samples later, with the error far below the signal.
TEST(Layer1Filterbank, SynthesisReconstructsTheInputAfterTheDelay) {
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> x(32 * 600);
    for (auto& v : x) v = noise(random);
    const auto y = synthesise(analyse(x));
    double signal = 0.0, error = 0.0;
    for (std::size_t n = 1000; n + kFilterbankDelay < y.size(); ++n) {
        signal += double(x[n]) * x[n];
        const double e = y[n + kFilterbankDelay] - x[n];
        error += e * e;
    }
    EXPECT_GT(10.0 * std::log10(signal / error), 50.0);
}

// A sine at the centre of subband k puts nearly all subband energy into subband k, at the
// sine's own level (the bank's gain is 1).
TEST(Layer1Filterbank, SineAtASubbandCentreStaysInItsSubband) {
    for (const int k : {0, 1, 5, 13, 22, 31}) {
        const double frequency = (k + 0.5) / 64.0;  // cycles per sample
        std::vector<float> x(32 * 200);
        for (std::size_t n = 0; n < x.size(); ++n) x[n] = 0.8f * std::sin(2 * kPi * frequency * n);
        const auto blocks = analyse(x);
        std::array<double, kSubbands> energy{};
        for (std::size_t t = 40; t < blocks.size(); ++t) {
            for (int b = 0; b < kSubbands; ++b) energy[b] += double(blocks[t][b]) * blocks[t][b];
        }
        double total = 0.0;
        for (const double e : energy) total += e;
        EXPECT_GT(energy[k] / total, 0.9999) << "subband " << k;
        const double meanSquare = energy[k] / static_cast<double>(blocks.size() - 40);
        EXPECT_NEAR(std::sqrt(2.0 * meanSquare), 0.8, 0.01) << "subband " << k;
    }
}

// The Hann-windowed power spectrum: a bin-centred sine of amplitude 1 gives 1.0 in its bin
// and a quarter in each neighbour; random input matches a direct transform at the model's
// size and at the smallest ones, whose first butterfly stages take other paths.
TEST(Layer1PowerSpectrum, MatchesTheDirectTransform) {
    PowerSpectrum spectrum(512);
    std::vector<float> power(257);
    for (const int bin : {3, 40, 128, 200}) {
        std::vector<float> x(512);
        for (int n = 0; n < 512; ++n) x[n] = std::cos(2 * kPi * bin * n / 512 + 0.3);
        spectrum.compute(x.data(), power.data());
        EXPECT_NEAR(power[bin], 1.0f, 1e-4f);
        EXPECT_NEAR(power[bin - 1], 0.25f, 1e-4f);
        EXPECT_NEAR(power[bin + 1], 0.25f, 1e-4f);
        EXPECT_LT(power[bin + 3], 1e-6f);
    }
    std::mt19937 random(9);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (const int size : {4, 8, 16, 512}) {
        PowerSpectrum sized(size);
        std::vector<float> x(size);
        for (auto& v : x) v = sample(random);
        std::vector<float> bins(size / 2 + 1);
        sized.compute(x.data(), bins.data());
        for (int k = 0; k <= size / 2; ++k) {
            std::complex<double> sum = 0.0;
            for (int n = 0; n < size; ++n) {
                const double hann = 0.5 - 0.5 * std::cos(2 * kPi * n / size);
                sum += x[n] * hann * 4.0 / size * std::polar(1.0, -2 * kPi * k * n / size);
            }
            ASSERT_NEAR(bins[k], std::norm(sum), 1e-4 * (1.0 + std::norm(sum)))
                << "size " << size << " bin " << k;
        }
    }
}

// Masking: a loud tone needs many bits in its own subband, while distant subbands and
// silence fall below the mask.
TEST(Layer1MaskingModel, ToneIsAboveTheMaskOnlyNearItsSubband) {
    for (const int rate : {16000, 44100, 48000}) {
        MaskingModel model(rate);
        const int subband = 6;
        const double hz = (subband + 0.5) * rate / 64.0;
        std::vector<float> x(512);
        for (int n = 0; n < 512; ++n) x[n] = 0.5f * std::sin(2 * kPi * hz * n / rate);
        std::array<float, kSubbands> peak{};
        peak[subband] = 0.5f;
        std::array<float, kSubbands> smr{};
        model.signalToMask(x.data(), peak.data(), smr.data());
        EXPECT_GT(smr[subband], 30.0f) << rate;
        for (int sb = subband + 6; sb < kSubbands; ++sb)
            EXPECT_LT(smr[sb], 0.0f) << rate << " " << sb;
        for (int sb = 0; sb < subband - 3; ++sb) EXPECT_LT(smr[sb], 0.0f) << rate << " " << sb;

        std::vector<float> silence(512, 0.0f);
        std::array<float, kSubbands> none{};
        model.signalToMask(silence.data(), none.data(), smr.data());
        for (int sb = 0; sb < kSubbands; ++sb) EXPECT_LT(smr[sb], -100.0f) << rate << " " << sb;
    }
}

}  // namespace
}  // namespace tarvo::layer1
