#pragma once

#include <optional>
#include <string>
#include <vector>

#include "encode/encoderform.h"

namespace tarvo::cli {

// The encoder dialog's formats under their command-line names, and what the dialog's lists
// offer each of them for --bitrate, --quality, --mode and --freq.
struct EncodeFormat {
    const char* name;  // "mp3-cbr"
    int index;         // the dialog's format index
};

// The formats in the order the help lists them.
const std::vector<EncodeFormat>& EncodeFormats();
// The format index of a command-line name; nothing for an unknown name.
std::optional<int> FormatIndexOf(const std::string& name);

inline constexpr int kWmaIndex = 4;
// The option that chooses in the format's main list: "--quality" for the variable-bitrate
// targets (a quality step), "--compression" for FLAC (its level), "--bitrate" otherwise.
const char* RateOption(int index);
// The options RateOption gives some format, in the order the help names them.
const std::vector<std::string>& RateOptions();
// The list that RateOption chooses in, filled for the format.
const FormList& RateList(const EncoderForm& form, int index);
// The whole range a format takes for its RateOption, where that is more than the list's items
// (any whole number from first to second); nothing for a format that takes its list's only.
std::optional<std::pair<int, int>> RateRange(int index);
// The unit RateOption's value is in, for messages: "kbit/s", or empty.
std::string RateUnit(int index);
// --mode names in list order: the MP3 channel modes, stereo and mono for WMA; empty where the
// dialog disables the mode list.
const std::vector<std::string>& ModeNames(int index);
// The list --freq chooses in (kHz for MP3, Hz for WMA); null where the dialog disables it.
const FormList* FrequencyList(const EncoderForm& form, int index);
// What a frequency list's items are divided by to give kHz.
double FrequencyDivisor(int index);

// The number an item starts with: 128 for "128 Kbps", 5 for "5 [Medium]", 11.025 for
// "11.025"; -1 when it starts with none.
double LeadingNumber(const std::string& item);
// The position of the item starting with `number`; nothing when none does.
std::optional<int> PositionOfNumber(const FormList& list, double number);
// A plain decimal number such as "2", "2.5" or ".5" (no sign, exponent or blanks).
std::optional<double> ParseDecimal(const std::string& text);
// A number in its shortest decimal form with "." whatever the locale: "44.1", "8".
std::string NumberText(double value);
// The items' leading numbers divided by `divisor`, ", " between them: "8, 16, 24".
std::string JoinNumbers(const FormList& list, double divisor = 1);
// The same with blanks between them and the selected one in brackets: "8 16 [128] 320".
std::string NumbersWithDefault(const FormList& list, double divisor = 1);

}  // namespace tarvo::cli
