#include "encode/encodeplan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/parseinteger.h"
#include "encode/layer1/layer1encoder.h"
#include "encode/targetformat.h"

namespace tarvo {

namespace {

// "44.1" -> 44100; 1 to 48 kHz.
std::optional<int> parseKhz(const std::string& text) {
    double khz = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, khz);
    if (text.empty() || ec != std::errc() || ptr != end || !(khz >= 1.0 && khz <= 48.0)) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(khz * 1000.0));
}

std::string unusable(const std::string& field, const std::string& value) {
    return "The encoder setting " + field + " (\"" + value +
           "\") cannot be used. Choose the format and its settings again.";
}

EncodePlan failure(const std::string& message) {
    EncodePlan plan;
    plan.error = message;
    return plan;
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
    const platform::PcmFormat own{source.sampleRateHz, std::clamp(source.channels, 1, 2)};
    static const std::string kModes = "sjfdm";
    const bool modeOk = f.lblMode.size() == 1 && kModes.find(f.lblMode[0]) != std::string::npos;
    EncodePlan plan;
    if (type == "MP3C") {
        const auto rate = parseKhz(in.frequencyText);
        const auto kbps = ParseInteger(f.lblBitrate);
        if (!rate) return failure(unusable("frequency", in.frequencyText));
        if (!kbps || *kbps < 8 || *kbps > 320) return failure(unusable("bitrate", f.lblBitrate));
        if (!modeOk) return failure(unusable("channel mode", f.lblMode));
        plan = process(type, {*rate, own.channels});
        plan.bitrateKbps = *kbps;
        plan.values.frequencyText = in.frequencyText;
        plan.values.mode = f.lblMode;
        plan.values.bitrateKbps = f.lblBitrate;
    } else if (type == "MP3V" || type == "OGGV") {
        const auto vbr = ParseInteger(f.lblVBRBitrate);
        const int maxStep = type == "MP3V" ? 9 : 10;
        if (!vbr || *vbr % 32 != 0 || *vbr < 0 || *vbr / 32 > maxStep) {
            return failure(unusable("quality", f.lblVBRBitrate));
        }
        if (type == "MP3V" && !modeOk) return failure(unusable("channel mode", f.lblMode));
        plan = process(type, own);
        if (type == "MP3V") plan.values.mode = f.lblMode;
        plan.values.qualityStep = std::to_string(*vbr / 32);
    } else if (type == "MP3A") {
        const auto kbps = ParseInteger(f.lblABRBitrate);
        if (!kbps || *kbps < 8 || *kbps > 320) return failure(unusable("bitrate", f.lblABRBitrate));
        plan = process(type, own);
        plan.bitrateKbps = *kbps;
        plan.values.bitrateKbps = f.lblABRBitrate;
    } else if (type == "OGGC" || type == "MP2") {
        const std::string& field = type == "OGGC" ? f.lblBitrate : f.lblMp2;
        const auto kbps = ParseInteger(field);
        if (!kbps || *kbps < 8 || *kbps > 320) return failure(unusable("bitrate", field));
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
        const auto kbps = ParseInteger(f.lblMp1);
        if (!kbps || *kbps < 8 || *kbps > 448) return failure(unusable("bitrate", f.lblMp1));
        const Layer1Format l = chooseLayer1Format(own.sampleRateHz, own.channels, *kbps);
        plan.kind = EncoderKind::Layer1;
        plan.format = {l.sampleRate, l.channels};
        plan.bitrateKbps = l.bitrateKbps;
    } else if (type == "WMA") {
        const auto rate = ParseInteger(in.rateText);
        const auto bps = ParseInteger(f.lblBitrate);
        if (!rate || *rate < 8000 || *rate > 48000)
            return failure(unusable("sample rate", in.rateText));
        if (!bps || *bps < 24000 || *bps > 320000)
            return failure(unusable("bitrate", f.lblBitrate));
        plan.kind = EncoderKind::Wma;
        plan.format = {*rate, f.lblSample == "BASS_SAMPLE_MONO" ? 1 : 2};
        plan.bitrateKbps = *bps / 1000;
    } else {
        plan.format = source;
    }
    return plan;
}

std::string DescribePlan(const std::string& type, const EncodePlan& plan) {
    if (plan.kind == EncoderKind::None || !plan.error.empty()) return {};
    std::string text = std::to_string(plan.format.sampleRateHz) + " Hz, " +
                       (plan.format.channels == 1 ? "mono" : "stereo");
    if (plan.bitrateKbps > 0) {
        text += ", " + std::to_string(plan.bitrateKbps) + " kbit/s";
    } else if (!plan.values.qualityStep.empty()) {
        text += ", quality " + plan.values.qualityStep;
    }
    if (type == "MP3C" || type == "MP3V") text += ", mode " + plan.values.mode;
    return text;
}

}  // namespace tarvo
