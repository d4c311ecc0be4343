#include "encode/layer1/maskingmodel.h"

#include <algorithm>
#include <cmath>

#include "common/float4.h"
#include "encode/layer1/polyphaseanalysis.h"

namespace tarvo::layer1 {

namespace {

constexpr int kLines = MaskingModel::kSpectrumSize / 2;
constexpr int kLinesPerSubband = kLines / kSubbands;
constexpr float kTonalExcess = 5.0119f;         // 7 dB, as a power ratio
constexpr float kNoiseMaskingFactor = 0.2818f;  // -5.5 dB
constexpr double kFullScaleDb = 96.0;

double barkOf(double hz) {
    return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0));
}

// Threshold in quiet in dB SPL.
double quietThresholdDb(double hz) {
    const double khz = hz / 1000.0;
    const double db = 3.64 * std::pow(khz, -0.8) -
                      6.5 * std::exp(-0.6 * (khz - 3.3) * (khz - 3.3)) +
                      1e-3 * khz * khz * khz * khz;
    return std::min(db, 160.0);
}

// Spreading of a masker at Bark distance dz (maskee minus masker), in dB.
double spreadingDb(double dz) {
    const double x = dz + 0.474;
    return 15.81 + 7.5 * x - 17.5 * std::sqrt(1.0 + x * x);
}

}  // namespace

MaskingModel::MaskingModel(int sampleRate)
    : spectrum_(kSpectrumSize),
      partitionOfLine_(kLines),
      quietThreshold_(kLines),
      tonalReach_(kLines, 0),
      inTone_(kLines),
      candidate_(kLines + 4, 0),
      power_(kLines + 1),
      lineThreshold_(kLines) {
    const double lineHz = static_cast<double>(sampleRate) / kSpectrumSize;
    double firstBark = 0.0;
    for (int k = 0; k < kLines; ++k) {
        const double bark = barkOf(k * lineHz);
        if (k == 0 || bark - firstBark > 1.0 / 3.0) {
            partitions_.push_back({k, 0, 0.0f});
            firstBark = bark;
        }
        Partition& p = partitions_.back();
        p.bark = static_cast<float>((p.bark * p.lineCount + bark) / (p.lineCount + 1));
        ++p.lineCount;
        partitionOfLine_[k] = static_cast<int>(partitions_.size()) - 1;

        // Line 0 stands for the lowest half line rather than for 0 Hz.
        const double hz = std::max(k, 1) * lineHz;
        quietThreshold_[k] =
            static_cast<float>(std::pow(10.0, (quietThresholdDb(hz) - kFullScaleDb) / 10.0));
        if (k >= 3 && k < 250) tonalReach_[k] = k < 63 ? 2 : (k < 127 ? 3 : 6);
    }

    const auto count = partitions_.size();
    // Weights [maskee i][masker j], each row divided by its sum; zero beyond the reach.
    std::vector<float> weights(count * count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < count; ++j) {
            const double dz = partitions_[i].bark - partitions_[j].bark;
            if (dz < -3.0 || dz > 8.0) continue;
            const double weight = std::pow(10.0, spreadingDb(dz) / 10.0);
            weights[i * count + j] = static_cast<float>(weight);
            sum += weight;
        }
        for (std::size_t j = 0; j < count; ++j) {
            weights[i * count + j] = static_cast<float>(weights[i * count + j] / sum);
        }
    }
    const std::size_t groups = (count + 3) / 4;
    paddedCount_ = 4 * groups;
    spreading_.assign(count * paddedCount_, 0.0f);
    spreadingReach_.assign(count, {static_cast<int>(groups), 0});
    for (std::size_t j = 0; j < count; ++j) {
        auto& [first, end] = spreadingReach_[j];
        for (std::size_t i = 0; i < count; ++i) {
            const float weight = weights[i * count + j];
            spreading_[j * paddedCount_ + i] = weight;
            if (weight == 0.0f) continue;
            first = std::min(first, static_cast<int>(i / 4));
            end = std::max(end, static_cast<int>(i / 4) + 1);
        }
    }
    threshold_.assign(paddedCount_, 0.0f);
    tonalMaskingFactor_.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        tonalMaskingFactor_[j] = std::pow(10.0f, -(14.5f + partitions_[j].bark) / 10.0f);
    }
    tonalEnergy_.resize(count);
    maskingEnergy_.resize(count);
}

void MaskingModel::signalToMask(const float* samples, const float* subbandPeak, float* smrDb) {
    float* __restrict power = power_.data();
    spectrum_.compute(samples, power);
    const auto count = partitions_.size();

    // A tonal peak takes its two neighbours along; the lines left over are noise. Every line
    // that may be tonal must stand out against its neighbours at distances 1 and 2: that
    // test runs without branches over all of them, the farther ones only where it passed.
    constexpr int kFirstTonal = 3;
    constexpr int kEndTonal = 250;
    static_assert((kEndTonal - kFirstTonal + 3) / 4 * 4 + kFirstTonal + 2 <= kLines,
                  "the last group of four reads within the spectrum");
    int* candidate = candidate_.data();
    for (int k = kFirstTonal; k < kEndTonal; k += 4) {
        const Float4 p = load4(power + k);
        store4(candidate + k, (p > load4(power + k - 1)) & (p >= load4(power + k + 1)) &
                                  (p >= kTonalExcess * load4(power + k - 2)) &
                                  (p >= kTonalExcess * load4(power + k + 2)));
    }
    std::fill(tonalEnergy_.begin(), tonalEnergy_.end(), 0.0f);
    std::fill(inTone_.begin(), inTone_.end(), 0);
    for (int k = kFirstTonal; k < kEndTonal; ++k) {
        if (!candidate[k]) continue;
        const int reach = tonalReach_[k];
        const float p = power[k];
        bool tonal = true;
        for (int d = 3; d <= reach && tonal; ++d) {
            tonal = p >= kTonalExcess * power[k - d] && p >= kTonalExcess * power[k + d];
        }
        if (!tonal) continue;
        for (int j = k - 1; j <= k + 1; ++j) {
            if (inTone_[j]) continue;
            inTone_[j] = 1;
            tonalEnergy_[partitionOfLine_[k]] += power[j];
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        const Partition& p = partitions_[j];
        float noise = 0.0f;
        for (int k = p.firstLine; k < p.firstLine + p.lineCount; ++k) {
            noise += inTone_[k] ? 0.0f : power[k];
        }
        maskingEnergy_[j] = noise * kNoiseMaskingFactor + tonalEnergy_[j] * tonalMaskingFactor_[j];
    }
    // Each partition's masking threshold: every masker adds its weighted energy to the
    // partitions it reaches, four at a time (the reach's groups of four may take in some
    // that it does not reach, with weight zero), in the order of the maskers.
    std::fill(threshold_.begin(), threshold_.end(), 0.0f);
    float* threshold = threshold_.data();
    for (std::size_t j = 0; j < count; ++j) {
        const auto [first, end] = spreadingReach_[j];
        const float* row = spreading_.data() + j * paddedCount_;
        const float e = maskingEnergy_[j];
        for (int g = first; g < end; ++g) {
            store4(threshold + 4 * g, load4(threshold + 4 * g) + load4(row + 4 * g) * e);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Partition& p = partitions_[i];
        const float perLine = threshold_[i] / static_cast<float>(p.lineCount);
        for (int k = p.firstLine; k < p.firstLine + p.lineCount; ++k) {
            lineThreshold_[k] = std::max(perLine, quietThreshold_[k]);
        }
    }
    for (int sb = 0; sb < kSubbands; ++sb) {
        const int first = sb * kLinesPerSubband;
        float signal = 0.1f * subbandPeak[sb] * subbandPeak[sb];
        float mask = lineThreshold_[first];
        for (int k = first; k < first + kLinesPerSubband; ++k) {
            signal = std::max(signal, power[k]);
            mask = std::min(mask, lineThreshold_[k]);
        }
        smrDb[sb] = 10.0f * std::log10(std::max(signal, 1e-30f) / mask);
    }
}

}  // namespace tarvo::layer1
