#pragma once

#include <charconv>
#include <optional>
#include <string>

namespace tarvo {

// The whole text as a decimal int: digits with an optional leading '-'. Nothing for an empty
// text, any other character (a blank, '+', a fraction) or a value beyond the int's range.
inline std::optional<int> ParseInteger(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace tarvo
