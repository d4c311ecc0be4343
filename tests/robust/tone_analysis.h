#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tarvo::testing {

// What a phase-continuity check finds in a recording of a steady tone: the samples are
// cut into blocks of about 10 ms, and a continuous tone's phase advances from block to
// block by exactly the tone's angular step times the block length. A block without the tone is
// silence (a filled dropout, or no input); a change of phase between two blocks with the
// tone means samples went missing (or were added) there, by the phase change modulo one
// period.
struct ToneReport {
    std::size_t blocks = 0;               // blocks examined
    std::size_t silentBlocks = 0;         // blocks without the tone
    std::size_t discontinuities = 0;      // phase jumps between neighbouring tone blocks
    double lostSamples = 0;               // sum of the jumps, in samples (each within a period)
    std::size_t firstToneBlock = 0;       // index of the first block with the tone
    std::vector<std::size_t> jumpBlocks;  // blocks where a discontinuity was found
};

// Silence does not reset the reference: the tone after a filled dropout must go on in the
// phase it would have had, so a fill of the wrong length shows as a jump too.
//
// `samples` of one channel in -1..1 at `rateHz`; the tone at
// `frequencyHz`. A block counts as tone when its tone amplitude exceeds `minAmplitude`.
inline ToneReport checkTone(const std::vector<double>& samples, double rateHz, double frequencyHz,
                            double minAmplitude = 0.05) {
    ToneReport report;
    const std::size_t block = static_cast<std::size_t>(rateHz / 100);
    const double period = rateHz / frequencyHz;
    const double w = 2 * std::numbers::pi * frequencyHz / rateHz;
    bool havePhase = false;
    bool seenTone = false;
    double lastPhase = 0;
    for (std::size_t start = 0; start + block <= samples.size(); start += block) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < block; ++i) {
            // Phase relative to the start of the recording, so blocks compare directly.
            const double angle = w * static_cast<double>(start + i);
            re += samples[start + i] * std::cos(angle);
            im -= samples[start + i] * std::sin(angle);
        }
        const double amplitude = 2 * std::hypot(re, im) / static_cast<double>(block);
        ++report.blocks;
        if (amplitude < minAmplitude) {
            if (seenTone) ++report.silentBlocks;
            continue;
        }
        if (!seenTone) report.firstToneBlock = report.blocks - 1;
        seenTone = true;
        const double phase = std::atan2(im, re);
        if (havePhase) {
            double jump = phase - lastPhase;
            while (jump > std::numbers::pi) jump -= 2 * std::numbers::pi;
            while (jump < -std::numbers::pi) jump += 2 * std::numbers::pi;
            const double samplesOff = std::fabs(jump) / (2 * std::numbers::pi) * period;
            // A sample's worth of phase is the least a real gap can show; less is noise.
            if (samplesOff >= 0.5) {
                ++report.discontinuities;
                report.jumpBlocks.push_back(report.blocks - 1);
                report.lostSamples += samplesOff;
            }
        }
        lastPhase = phase;
        havePhase = true;
    }
    return report;
}

}  // namespace tarvo::testing
