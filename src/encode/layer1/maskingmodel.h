#pragma once

#include <utility>
#include <vector>

#include "encode/layer1/powerspectrum.h"

namespace tarvo::layer1 {

// A simple masking model for one channel of one frame. Levels are on a scale where a
// full-scale sine is 96 dB, so that one step of 16-bit PCM is near 0 dB and the threshold in
// quiet applies as if full scale played at 96 dB SPL.
//
// From a 512-point Hann-windowed spectrum: lines grouped into partitions of at most a third
// of a Bark; each partition's masking energy is its noise lowered by 5.5 dB plus its tones
// lowered by (14.5 + z) dB (z its Bark value; a line that stands 7 dB above its neighbours
// is a tonal peak and takes its two adjacent lines along; the other lines are noise), spread over
// the Bark scale (25 dB/Bark downwards, 10 dB/Bark upwards, normalised so that equal energies in
// every partition keep their level) and shared among the partition's lines; each line's threshold
// is the larger of that and the threshold in quiet. A subband's signal-to-mask ratio is its
// strongest line (or its largest subband sample, less 10 dB, for attacks the spectrum smears) over
// its lowest threshold.
class MaskingModel {
public:
    static constexpr int kSpectrumSize = 512;

    explicit MaskingModel(int sampleRate);

    // samples: kSpectrumSize samples (full scale +-1) centred on the frame's subband samples;
    // subbandPeak: the largest magnitude of each of the 32 subbands' samples in the frame.
    // Writes the 32 signal-to-mask ratios in dB.
    void signalToMask(const float* samples, const float* subbandPeak, float* smrDb);

private:
    struct Partition {
        int firstLine;
        int lineCount;
        float bark;
    };

    PowerSpectrum spectrum_;
    std::vector<Partition> partitions_;
    std::vector<int> partitionOfLine_;
    std::vector<float> quietThreshold_;  // per line, as power (full-scale sine = 1)
    // Spreading weights by [masker][maskee], maskees padded to a multiple of four with zero
    // weights; each maskee's weights sum to 1.
    std::vector<float> spreading_;
    std::size_t paddedCount_ = 0;
    // Per masker: the groups of four maskees (0-3, 4-7, ...) [first, end) it reaches.
    std::vector<std::pair<int, int>> spreadingReach_;
    std::vector<float> threshold_;  // per partition, padded like the maskees
    std::vector<int> tonalReach_;        // per line: neighbours a tonal peak must exceed
    std::vector<char> inTone_;           // per line: part of a tonal peak
    std::vector<int> candidate_;  // per line: above its nearest four neighbours (all bits set)
    std::vector<float> power_;
    std::vector<float> tonalMaskingFactor_;  // per partition: -(14.5 + bark) dB
    std::vector<float> tonalEnergy_;
    std::vector<float> maskingEnergy_;
    std::vector<float> lineThreshold_;
};

}  // namespace tarvo::layer1
