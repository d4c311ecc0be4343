/*
 * Parses the trusted comment of a release signature and compares dotted version strings by numeric
 * value. Split and CompareNumbers serve both tasks.
 */
#include "update/releasename.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace tarvo {
namespace {

// Always yields at least one part. "" gives one empty part, and "1." gives "1" and "", which
// Digits rejects, so IsVersion refuses empty, leading, trailing or doubled dots.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool Digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Two decimal numbers of any length compared by value.
int CompareNumbers(std::string a, std::string b) {
    // Leading zeros are removed first, and an all-zero text becomes empty. Then the longer text is
    // the larger number, and equal lengths compare digit by digit: "010" against "9" gives 1.
    a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

bool IsVersion(const std::string& text) {
    const std::vector<std::string> parts = Split(text, '.');
    return std::all_of(parts.begin(), parts.end(), Digits);
}

int CompareVersions(const std::string& a, const std::string& b) {
    const std::vector<std::string> left = Split(a, '.');
    const std::vector<std::string> right = Split(b, '.');
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int order =
            CompareNumbers(i < left.size() ? left[i] : "0", i < right.size() ? right[i] : "0");
        if (order != 0) return order;
    }
    return 0;
}

std::optional<ReleaseName> ParseReleaseName(const std::string& trustedComment) {
    std::istringstream words(trustedComment);
    ReleaseName name;
    std::string extra;
    // Rejects fewer than three words or a fourth word. The program and platform words are not
    // checked here.
    if (!(words >> name.program >> name.version >> name.platform) || (words >> extra) ||
        !IsVersion(name.version))
        return std::nullopt;
    return name;
}

}  // namespace tarvo
