/*
 * Picks the encoder format closest to the source. Candidate bitrates and rates are ranked, and a
 * per-encoder predicate is asked about them in that order. chooseTargetFormat is the shared
 * search, while chooseLayer2Format and chooseVorbisFormat supply their own lists and predicate.
 * The first accepted triple wins, so only the sort order decides preference.
 */
#include "encode/targetformat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvo {

namespace {

// Ratio 1 counts as a power of two. 22050 and 44100 pass, while 32000 and 48000 fail the
// divisibility test. Any zero or negative input gives false.
bool isPowerOfTwoRatio(int a, int b) {
    const int hi = std::max(a, b);
    const int lo = std::min(a, b);
    if (lo <= 0 || hi % lo != 0) return false;
    const int ratio = hi / lo;
    return (ratio & (ratio - 1)) == 0;
}

std::vector<int> rateOrder(int sourceRateHz, std::vector<int> rates) {
    // Clamping to 1 keeps the log below from dividing by zero.
    const double source = std::max(sourceRateHz, 1);
    std::stable_sort(rates.begin(), rates.end(), [&](int a, int b) {
        const bool familyA = isPowerOfTwoRatio(a, sourceRateHz);
        const bool familyB = isPowerOfTwoRatio(b, sourceRateHz);
        if (familyA != familyB) return familyA;
        const double da = std::abs(std::log(a / source));
        const double db = std::abs(std::log(b / source));
        // The tolerance treats rates that are equally far on a log scale as a tie. With source
        // 32000, both 16000 and 64000 are one octave away, so 64000 is tried first.
        if (std::abs(da - db) > 1e-9) return da < db;
        return a > b;
    });
    return rates;
}

std::vector<int> bitrateOrder(int requestedKbps, std::vector<int> bitrates) {
    std::stable_sort(bitrates.begin(), bitrates.end(), [&](int a, int b) {
        const int da = std::abs(a - requestedKbps);
        const int db = std::abs(b - requestedKbps);
        // The requested bitrate has distance 0 and comes first. On a tie, the higher bitrate wins:
        // with 144 requested, 160 is tried before 128.
        if (da != db) return da < db;
        return a > b;
    });
    return bitrates;
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TargetFormat chooseTargetFormat(int sourceRateHz, int sourceChannels, int requestedKbps,
                                const std::vector<int>& rates, const std::vector<int>& bitrates,
                                const FormatCarries& carries) {
    // More than two channels count as two, and zero or fewer count as one.
    const int channels = std::clamp(sourceChannels, 1, 2);
    const std::vector<int> rateList = rateOrder(sourceRateHz, rates);
    for (int kbps : bitrateOrder(requestedKbps, bitrates)) {
        // When channels is already 1, the break after the first pass keeps mono from being tried
        // twice.
        for (int ch : {channels, 1}) {
            for (int rate : rateList) {
                if (carries(rate, ch, kbps)) return {rate, ch, kbps};
            }
            if (ch == 1) break;
        }
    }
    // No combination was carried, so every field stays zero.
    return {};
}

TargetFormat chooseLayer2Format(int sourceRateHz, int sourceChannels, int requestedKbps) {
    static const std::vector<int> kMpeg1{32,  48,  56,  64,  80,  96,  112,
                                         128, 160, 192, 224, 256, 320, 384};
    static const std::vector<int> kMpeg2{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // The MPEG-2 values missing from the MPEG-1 list (8, 16, 24, 40, 144) are appended. The order
    // here does not matter because bitrateOrder re-sorts the list.
    std::vector<int> all = kMpeg1;
    for (int b : kMpeg2) {
        if (!contains(all, b)) all.push_back(b);
    }
    return chooseTargetFormat(sourceRateHz, sourceChannels, requestedKbps,
                              {16000, 22050, 24000, 32000, 44100, 48000}, all,
                              [](int rate, int ch, int kbps) {
                                  // Below half a bit per sample Layer II keeps too few subbands;
                                  // lame lowers the rate for the same reason.
                                  if (kbps * 1000 * 2 < rate * ch) return false;
                                  // At 44100 Hz stereo, the half-bit check needs kbps * 2000 >=
                                  // 88200, so 40 fails. Below 32 kHz, only the MPEG-2 list is
                                  // accepted.
                                  if (rate < 32000) return contains(kMpeg2, kbps);
                                  if (!contains(kMpeg1, kbps)) return false;
                                  // Mono at MPEG-1 rates is capped at 192.
                                  if (ch == 1) return kbps <= 192;
                                  return kbps != 32 && kbps != 48 && kbps != 56 && kbps != 80;
                              });
}

TargetFormat chooseVorbisFormat(int sourceRateHz, int sourceChannels, int requestedKbps) {
    struct Limit {
        int rateHz, monoMaxKbps, stereoMaxKbps;  // 0: no bitrate of the list
    };
    static const std::vector<Limit> kLimits{
        {8000, 0, 64},    {11025, 0, 96},    {12000, 0, 96},    {16000, 96, 192}, {22050, 64, 160},
        {24000, 64, 160}, {32000, 160, 320}, {44100, 224, 320}, {48000, 224, 320}};
    std::vector<int> rates;
    // The candidate rates are exactly the table's rates, so the predicate's lookup finds each of
    // them.
    for (const auto& l : kLimits) rates.push_back(l.rateHz);
    std::vector<int> bitrates;
    // Nine bitrates: 64, 96, ..., 320.
    for (int b = 64; b <= 320; b += 32) bitrates.push_back(b);
    return chooseTargetFormat(
        sourceRateHz, sourceChannels, requestedKbps, rates, bitrates,
        [](int rate, int ch, int kbps) {
            for (const auto& l : kLimits) {
                if (l.rateHz == rate) {
                    // A zero maximum rejects every bitrate, since all of them start at 64, so mono
                    // below 16 kHz is never carried.
                    return kbps >= 64 && kbps <= (ch == 1 ? l.monoMaxKbps : l.stereoMaxKbps);
                }
            }
            return false;
        });
}

}  // namespace tarvo
