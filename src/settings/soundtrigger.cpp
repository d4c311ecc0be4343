/*
 * Loads and saves the sound-trigger settings as text keys of the settings store, and formats the
 * threshold for messages. Loading parses each key on its own and falls back to the struct's
 * default for that field, so one bad key never disturbs the others. Saving writes numbers in a
 * form the loader parses back.
 */
#include "settings/soundtrigger.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace tarvo {
namespace {

// An absent key reads as empty text, which both parsers reject, so that field keeps its default.
std::string read(platform::SettingsStore& store, const char* key) {
    return store.getSetting(kSoundTriggerApplication, kSoundTriggerSection, key, "");
}

// Accepts only a whole text that is one finite number in [low, high]. from_chars takes no leading
// blanks or '+', and "inf" or "nan" parse but fail isfinite. For example, "-30.5" in the range
// -120..0 gives -30.5, and "-30 dB" gives nothing.
std::optional<double> number(const std::string& text, double low, double high) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> flag(const std::string& text) {
    if (text == "True" || text == "true" || text == "1") return true;
    if (text == "False" || text == "false" || text == "0") return false;
    return std::nullopt;
}

// The shortest text of a number with at most three decimals, "." as separator.
std::string decimal(double value) {
    // Rounds to thousandths first, so 2.00049 is written "2". to_chars then gives the shortest
    // round-trip text, such as "-30" for -30.
    value = std::round(value * 1000) / 1000;
    if (value == 0) value = 0;  // no "-0"
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : std::string("0");
}

}  // namespace

SoundTrigger LoadSoundTrigger(platform::SettingsStore& store) {
    SoundTrigger trigger;
    trigger.Enabled = flag(read(store, "Enabled")).value_or(trigger.Enabled);
    trigger.ThresholdDbfs =
        number(read(store, "ThresholdDbfs"), kLowestThresholdDbfs, 0).value_or(trigger.ThresholdDbfs);
    trigger.PreRollSeconds =
        number(read(store, "PreRollSeconds"), 0, kMaxPreRollSeconds).value_or(trigger.PreRollSeconds);
    trigger.StopAfterSilenceSeconds = number(read(store, "StopAfterSilenceSeconds"), 0,
                                             kMaxSilenceSeconds)
                                          .value_or(trigger.StopAfterSilenceSeconds);
    trigger.Split = flag(read(store, "Split")).value_or(trigger.Split);
    return trigger;
}

void SaveSoundTrigger(platform::SettingsStore& store, const SoundTrigger& trigger) {
    const auto write = [&store](const char* key, const std::string& value) {
        store.saveSetting(kSoundTriggerApplication, kSoundTriggerSection, key, value);
    };
    write("Enabled", trigger.Enabled ? "True" : "False");
    write("ThresholdDbfs", decimal(trigger.ThresholdDbfs));
    write("PreRollSeconds", decimal(trigger.PreRollSeconds));
    write("StopAfterSilenceSeconds", decimal(trigger.StopAfterSilenceSeconds));
    write("Split", trigger.Split ? "True" : "False");
}

std::string ThresholdText(double thresholdDbfs) {
    // Rounds to tenths before the sign is chosen, so -0.04 becomes zero and shows "0" with no
    // minus. -30.46 gives -30.5, shown as "−30.5".
    const double tenths = std::round(thresholdDbfs * 10) / 10;
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(),
                                            std::abs(tenths));
    const std::string digits = error == std::errc() ? std::string(text.data(), end) : "0";
    return (tenths < 0 ? "\u2212" : "") + digits;
}

std::string WaitingForSoundText(double thresholdDbfs) {
    return "Waiting for sound above " + ThresholdText(thresholdDbfs) + " dBFS";
}

}  // namespace tarvo
