/*
 * Decides, before anything is written, how a type name and the dialog's text fields become an
 * EncodePlan. The plan holds the encoder kind, the PCM format the source is converted to, the
 * bitrate, quality step or compression level, and the values a command line is built from.
 * PlanEncoding checks the chosen type's fields in a fixed order. On the first bad field it returns
 * an unusable plan that names that field. The helpers parse kilohertz text, check bitrates against
 * the format's offered list, and snap rates to MPEG rates. DescribePlan turns a usable plan into
 * the one-line text that messages embed.
 */
#include "encode/encodeplan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/parseinteger.h"
#include "encode/encoderform.h"
#include "encode/layer1/layer1encoder.h"
#include "encode/targetformat.h"

namespace tarvo {

namespace {

// "44.1" -> 44100; 1 to 48 kHz.
std::optional<int> parseKhz(const std::string& text) {
    // from_chars must consume the whole text: "44.1" gives 44100 through lround, while "44.1k" is
    // refused. A parsed "nan" fails the range test because every comparison with NaN is false.
    double khz = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, khz);
    if (text.empty() || ec != std::errc() || ptr != end || !(khz >= 1.0 && khz <= 48.0)) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(khz * 1000.0));
}

// The kind stays None and every other field keeps its default; a non-empty unusableSetting alone
// marks the plan unusable, and DescribePlan returns empty for it.
EncodePlan unusable(const std::string& setting, const std::string& value) {
    EncodePlan plan;
    plan.unusableSetting = setting;
    plan.unusableValue = value;
    return plan;
}

// The bitrate in the field when the type's list offers it.
std::optional<int> offeredBitrate(const std::string& type, const std::string& field,
                                  int divisor = 1) {
    // The field must parse as an integer that divisor divides evenly, and the quotient must be in
    // EncoderForm::offeredKbps(type). WMA passes 1000, so "128000" bit/s becomes 128, while
    // "128500" is refused.
    const auto value = ParseInteger(field);
    if (!value || *value % divisor != 0) return std::nullopt;
    const std::vector<int> offered = EncoderForm::offeredKbps(type);
    if (std::find(offered.begin(), offered.end(), *value / divisor) == offered.end()) {
        return std::nullopt;
    }
    return *value / divisor;
}

constexpr int kWriterChannels = 8;  // the most FLAC and Opus files carry here
constexpr int kOpusRateHz = 48000;   // Opus is always encoded at 48 kHz

// The rates of MPEG-1, MPEG-2 and MPEG-2.5 audio together, in ascending order.
constexpr int kMpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// The MPEG audio rate nearest to rateHz on a logarithmic scale, the higher one on a tie.
int nearestMpegRate(int rateHz) {
    // The distance compares ratios, not differences: 40000 Hz is nearer 44100 (log 1.1025) than
    // 32000 (log 1.25). Because of the <=, a later and higher rate wins a tie. A rateHz below 1
    // counts as 1, which yields 8000.
    int best = kMpegRates[0];
    double bestDistance = 1e300;
    for (int r : kMpegRates) {
        const double d = std::abs(std::log(static_cast<double>(r) / std::max(rateHz, 1)));
        if (d <= bestDistance) {
            best = r;
            bestDistance = d;
        }
    }
    return best;
}

// 44100 -> "44.1", 8000 -> "8".
std::string khzText(int rateHz) {
    std::string text = std::to_string(rateHz / 1000);
    int rest = rateHz % 1000;
    if (rest == 0) return text;
    // Adding 1000 pads the remainder to three digits, and substr drops the leading 1. Trailing
    // zeros then go: 11025 gives "025" and so "11.025"; 22050 gives "050", then "05", and so
    // "22.05".
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

EncodePlan process(const std::string& type, platform::PcmFormat format) {
    EncodePlan plan;
    plan.kind = EncoderKind::Process;
    plan.program = EncoderProgramName(type);
    plan.format = format;
    return plan;
}

}  // namespace

EncodePlan PlanEncoding(const std::string& type, const EncodeInputs& in,
                        platform::PcmFormat source) {
    const ValueFields& f = in.fields;
    // The source's rate with channels held to 1..2, the layout that the Process and Layer1 types
    // start from; a six-channel source becomes stereo.
    const platform::PcmFormat own{source.sampleRateHz, std::clamp(source.channels, 1, 2)};
    static const std::string kModes = "sjfdm";
    // Exactly one of the five mode letters, so an empty field fails. Only MP3C and MP3V check it.
    const bool modeOk = f.lblMode.size() == 1 && kModes.find(f.lblMode[0]) != std::string::npos;
    EncodePlan plan;
    if (type == "MP3C") {
        const auto rate = parseKhz(in.frequencyText);
        const auto kbps = offeredBitrate(type, f.lblBitrate);
        // The checks run in this order, so a plan with several bad fields names the frequency
        // first, then the bitrate, then the mode. MP3C takes the dialog's rate, not the source's.
        if (!rate) return unusable("frequency", in.frequencyText);
        if (!kbps) return unusable("bitrate", f.lblBitrate);
        if (!modeOk) return unusable("channel mode", f.lblMode);
        plan = process(type, {*rate, own.channels});
        plan.bitrateKbps = *kbps;
        plan.values.frequencyText = in.frequencyText;
        plan.values.mode = f.lblMode;
        plan.values.bitrateKbps = f.lblBitrate;
        plan.values.resampleKhz = in.frequencyText;
    } else if (type == "MP3V" || type == "OGGV") {
        const auto vbr = ParseInteger(f.lblVBRBitrate);
        const int maxStep = type == "MP3V" ? 9 : 10;
        // lblVBRBitrate holds 32 times the quality step, so "160" is step 5. The value must be a
        // non-negative multiple of 32; the < 0 test is needed because -32 % 32 is 0. The step may
        // be at most 9 for MP3V and 10 for OGGV.
        if (!vbr || *vbr % 32 != 0 || *vbr < 0 || *vbr / 32 > maxStep) {
            return unusable("quality", f.lblVBRBitrate);
        }
        if (type == "MP3V" && !modeOk) return unusable("channel mode", f.lblMode);
        plan = process(type, own);
        if (type == "MP3V") {
            // Only MP3V snaps the rate and passes it on as resampleKhz; OGGV keeps the source's
            // rate and carries no mode.
            plan.format.sampleRateHz = nearestMpegRate(own.sampleRateHz);
            plan.values.mode = f.lblMode;
            plan.values.resampleKhz = khzText(plan.format.sampleRateHz);
        }
        plan.values.qualityStep = std::to_string(*vbr / 32);
    } else if (type == "MP3A") {
        const auto kbps = offeredBitrate(type, f.lblABRBitrate);
        if (!kbps) return unusable("bitrate", f.lblABRBitrate);
        plan = process(type, {nearestMpegRate(own.sampleRateHz), own.channels});
        plan.bitrateKbps = *kbps;
        plan.values.bitrateKbps = f.lblABRBitrate;
        plan.values.resampleKhz = khzText(plan.format.sampleRateHz);
    } else if (type == "OGGC" || type == "MP2") {
        const std::string& field = type == "OGGC" ? f.lblBitrate : f.lblMp2;
        const auto kbps = offeredBitrate(type, field);
        if (!kbps) return unusable("bitrate", field);
        // Once the field is valid, the plan takes its rate, channels and bitrate from what the
        // chooser returns, not from the field's text.
        const TargetFormat t = type == "OGGC"
                                   ? chooseVorbisFormat(own.sampleRateHz, own.channels, *kbps)
                                   : chooseLayer2Format(own.sampleRateHz, own.channels, *kbps);
        plan = process(type, {t.sampleRateHz, t.channels});
        plan.bitrateKbps = t.bitrateKbps;
        plan.rawInput = type == "MP2";
        plan.values.bitrateKbps = std::to_string(t.bitrateKbps);
        plan.values.sampleRateHz = t.sampleRateHz;
        plan.values.channels = t.channels;
    } else if (type == "MP1") {
        const auto kbps = offeredBitrate(type, f.lblMp1);
        if (!kbps) return unusable("bitrate", f.lblMp1);
        const Layer1Format l = chooseLayer1Format(own.sampleRateHz, own.channels, *kbps);
        // Runs in the program itself, so the plan sets no program name and no command values.
        plan.kind = EncoderKind::Layer1;
        plan.format = {l.sampleRate, l.channels};
        plan.bitrateKbps = l.bitrateKbps;
    } else if (type == "WMA") {
        const auto rate = ParseInteger(in.rateText);
        const auto kbps = offeredBitrate(type, f.lblBitrate, 1000);
        // The rate comes from cmbRate, not from the source, and must lie in 8000..48000. The
        // channels follow lblSample alone, so a mono source becomes stereo unless that field says
        // mono.
        if (!rate || *rate < 8000 || *rate > 48000) return unusable("sample rate", in.rateText);
        if (!kbps) return unusable("bitrate", f.lblBitrate);
        plan.kind = EncoderKind::Writer;
        plan.codec = platform::FileCodec::Wma;
        plan.format = {*rate, f.lblSample == "BASS_SAMPLE_MONO" ? 1 : 2};
        plan.bitrateKbps = *kbps;
    } else if (type == "FLAC") {
        const auto level = ParseInteger(f.flacLevel);
        if (!level || *level < kFlacLevels.first || *level > kFlacLevels.second) {
            return unusable("compression level", f.flacLevel);
        }
        plan.kind = EncoderKind::Writer;
        plan.codec = platform::FileCodec::Flac;
        // bitrateKbps stays 0, so DescribePlan shows the compression level instead.
        plan.format = {source.sampleRateHz, std::clamp(source.channels, 1, kWriterChannels)};
        plan.compressionLevel = *level;
    } else if (type == "OPUS") {
        const auto kbps = ParseInteger(f.opusKbps);
        if (!kbps || *kbps < kOpusKbps.first || *kbps > kOpusKbps.second) {
            return unusable("bitrate", f.opusKbps);
        }
        plan.kind = EncoderKind::Writer;
        plan.codec = platform::FileCodec::Opus;
        plan.format = {kOpusRateHz, std::clamp(source.channels, 1, kWriterChannels)};
        plan.bitrateKbps = *kbps;
    } else {
        // Any other type leaves kind None and the source's format unchanged.
        plan.format = source;
    }
    return plan;
}

std::string DescribePlan(const std::string& type, const EncodePlan& plan) {
    // After rate and channels, the text adds the first of these that is present: bitrate, quality
    // step, compression level. Quality plans have bitrate 0, and FLAC has no quality step. For
    // example, MP3V with "160" and mode "j" gives «44100 Hz, stereo, quality 5, mode j».
    if (plan.kind == EncoderKind::None || !plan.unusableSetting.empty()) return {};
    std::string text = std::to_string(plan.format.sampleRateHz) + " Hz, " +
                       (plan.format.channels == 1   ? std::string("mono")
                        : plan.format.channels == 2 ? std::string("stereo")
                                                    : std::to_string(plan.format.channels) +
                                                          " channels");
    if (plan.bitrateKbps > 0) {
        text += ", " + std::to_string(plan.bitrateKbps) + " kbit/s";
    } else if (!plan.values.qualityStep.empty()) {
        text += ", quality " + plan.values.qualityStep;
    } else if (plan.compressionLevel >= 0) {
        text += ", compression level " + std::to_string(plan.compressionLevel);
    }
    if (type == "MP3C" || type == "MP3V") text += ", mode " + plan.values.mode;
    return text;
}

}  // namespace tarvo
