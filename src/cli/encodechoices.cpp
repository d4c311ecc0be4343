/*
 * Maps the command-line format names to the encoder dialog's format indices and tells, for each
 * index, which option and which of the form's lists each setting chooses in. Lists are matched by
 * the numbers their items start with, parsed the same way whatever the locale. A value typed on
 * the command line therefore finds its item by number rather than by text, and the same numbers
 * are printed back for help and messages.
 */
#include "cli/encodechoices.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvo::cli {

const std::vector<EncodeFormat>& EncodeFormats() {
    // Built on the first call and kept; flac and opus take their indices from the form's own
    // constants.
    static const std::vector<EncodeFormat> formats{
        {"mp3-cbr", 0}, {"mp3-vbr", 1}, {"mp3-abr", 6}, {"mp1", 7},
        {"mp2", 8},     {"ogg-cbr", 2}, {"ogg-vbr", 3}, {"wma", 4},
        {"flac", EncoderForm::kFlac},   {"opus", EncoderForm::kOpus}};
    return formats;
}

std::optional<int> FormatIndexOf(const std::string& name) {
    for (const EncodeFormat& format : EncodeFormats())
        if (name == format.name) return format.index;
    return std::nullopt;
}

const char* RateOption(int index) {
    // Indices 1 and 3, mp3-vbr and ogg-vbr in the table above, choose a quality step.
    if (index == 1 || index == 3) return "--quality";
    return index == EncoderForm::kFlac ? "--compression" : "--bitrate";
}

const std::vector<std::string>& RateOptions() {
    static const std::vector<std::string> options{"--bitrate", "--quality", "--compression"};
    return options;
}

std::optional<std::pair<int, int>> RateRange(int index) {
    if (index == EncoderForm::kFlac) return kFlacLevels;
    if (index == EncoderForm::kOpus) return kOpusKbps;
    return std::nullopt;
}

std::string RateUnit(int index) {
    return std::string(RateOption(index)) == "--bitrate" ? "kbit/s" : "";
}

const FormList& RateList(const EncoderForm& form, int index) {
    switch (index) {
        // Both Ogg indices share one list; every index not named here, mp3-abr, mp1 and mp2
        // included, uses the MP3 list.
        case 2:
        case 3:
            return form.cmbOGGBitrate;
        case kWmaIndex:
            return form.cmbWMABitrate;
        case EncoderForm::kFlac:
            return form.cmbFLACLevel;
        case EncoderForm::kOpus:
            return form.cmbOpusBitrate;
        default:
            return form.cmbMP3Bitrate;
    }
}

const std::vector<std::string>& ModeNames(int index) {
    static const std::vector<std::string> mp3{"stereo", "joint", "forced-joint", "dual", "mono"};
    static const std::vector<std::string> wma{"stereo", "mono"};
    static const std::vector<std::string> none;
    if (index == 0 || index == 1) return mp3;
    return index == kWmaIndex ? wma : none;
}

const FormList* FrequencyList(const EncoderForm& form, int index) {
    // Only mp3-cbr (index 0) and WMA have a frequency list.
    if (index == 0) return &form.cmbFreq;
    return index == kWmaIndex ? &form.cmbRate : nullptr;
}

double FrequencyDivisor(int index) {
    return index == kWmaIndex ? 1000 : 1;
}

std::optional<double> ParseDecimal(const std::string& text) {
    // The characters are screened first, so a sign, an exponent or a blank is refused before
    // parsing.
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The whole text must be consumed: "1.2.3" passes the screen but stops at the second dot, so
    // it is refused.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

double LeadingNumber(const std::string& item) {
    std::size_t n = 0;
    while (n < item.size() && ((item[n] >= '0' && item[n] <= '9') || item[n] == '.')) ++n;
    // The run of digits and dots at the start is parsed: "5 [Medium]" gives 5. No such run, or one
    // like "1.2.", gives -1.
    return ParseDecimal(item.substr(0, n)).value_or(-1);
}

std::optional<int> PositionOfNumber(const FormList& list, double number) {
    // The first item within 1e-9 of the number wins, so 44.1 still matches an item read from
    // "44.1" despite rounding.
    for (std::size_t i = 0; i < list.items.size(); ++i)
        if (std::fabs(LeadingNumber(list.items[i]) - number) < 1e-9) return static_cast<int>(i);
    return std::nullopt;
}

std::string NumberText(double value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string JoinNumbers(const FormList& list, double divisor) {
    std::string text;
    // With divisor 1000, the items "44100" and "48000" give "44.1, 48".
    for (const std::string& item : list.items)
        text += (text.empty() ? "" : ", ") + NumberText(LeadingNumber(item) / divisor);
    return text;
}

std::string NumbersWithDefault(const FormList& list, double divisor) {
    std::string text;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const std::string number = NumberText(LeadingNumber(list.items[i]) / divisor);
        // A selected value of -1, or one beyond the items, brackets none of them.
        text += (text.empty() ? "" : " ") +
                (static_cast<int>(i) == list.selected ? "[" + number + "]" : number);
    }
    return text;
}

}  // namespace tarvo::cli
