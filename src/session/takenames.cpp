/*
 * Builds the file names of a split sound-activated run: a base name from a typed name or the
 * arming time, numbered variants of it, and the first number whose file is free.
 */
#include "session/takenames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "settings/saveformat.h"

namespace tarvo {
namespace {

bool endsInWav(const std::string& path) {
    // Only the path's characters are lowercased, so «.WAV» and «.wav» both match the lowercase
    // literal.
    return path.size() >= 4 && std::equal(path.end() - 4, path.end(), ".wav", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

std::string NumberedTakePath(const std::string& base, int number) {
    const std::optional<SaveFormat> format = SaveFormatOfName(base);
    const std::size_t extensionSize = format ? SaveExtension(*format).size() + 1 : 0;
    // «/rec/birds.wav» with 12: the extension and its dot are 4 characters, the stem is
    // «/rec/birds», the digits pad to «012», giving «/rec/birds-012.wav»; 1234 keeps all four
    // digits.
    const std::string stem = base.substr(0, base.size() - extensionSize);
    const std::string extension = format ? base.substr(stem.size()) : std::string(".wav");
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return stem + "-" + digits + extension;
}

int NextFreeTakeNumber(const std::string& base, int last,
                       const std::function<bool(const std::string&)>& exists) {
    int number = last + 1;
    while (exists(NumberedTakePath(base, number))) ++number;
    return number;
}

std::string TakesBaseName(const QDateTime& armed, const DateText& dates,
                          const std::string& typedName) {
    const std::string typed = std::filesystem::path(typedName).filename().string();
    // «.» and «..» would name folders, so they fall back to the time-based name, as an empty name
    // does.
    if (!typed.empty() && typed != "." && typed != "..")
        return endsInWav(typed) ? typed : typed + ".wav";
    std::string name = "Takes_From_" + dates.format(armed);
    std::replace(name.begin(), name.end(), ':', '.');
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '/', '-');
    return name + ".wav";
}

}  // namespace tarvo
