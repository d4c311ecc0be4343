#pragma once

#include <optional>
#include <string>

namespace tarvo {

// What a release's signature says it is: its trusted comment reads
//   tarvo VERSION PLATFORM      e.g. «tarvo 1.146 linux-x86_64»
// three words separated by blanks, VERSION decimal numbers joined by dots.
struct ReleaseName {
    std::string program;
    std::string version;
    std::string platform;
};

inline constexpr const char* kReleaseProgram = "tarvo";

// The three words of a trusted comment; nothing when it has another shape (minisign's own
// "timestamp:... file:..." comment, a version that is not dotted numbers).
std::optional<ReleaseName> ParseReleaseName(const std::string& trustedComment);

// True for decimal numbers joined by single dots ("1", "1.146", "2.0.10").
bool IsVersion(const std::string& text);

// Compares two versions part by part as numbers, a missing part counting as 0 ("1.2" =
// "1.2.0" < "1.10"): below 0, 0 or above 0.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace tarvo
