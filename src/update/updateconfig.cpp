/*
 * Reads the update server and public key from the settings store as stored. It also checks a
 * server text before use, returning it as a normalized base URL or nothing.
 */
#include "update/updateconfig.h"

#include <algorithm>
#include <cctype>

#include "common/parseinteger.h"

namespace tarvo {

UpdateConfig LoadUpdateConfig(platform::SettingsStore& store) {
    UpdateConfig config;
    config.server = store.getSetting(kUpdateApplication, kUpdateSection, kUpdateServerKey, "");
    config.publicKey =
        store.getSetting(kUpdateApplication, kUpdateSection, kUpdatePublicKeyKey, "");
    return config;
}

std::optional<std::string> UpdateServerBase(const std::string& server) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(server.begin(), server.end(), blank);
    auto last = std::find_if_not(server.rbegin(), server.rend(), blank).base();
    std::string url = first < last ? std::string(first, last) : std::string();
    if (!url.empty() && url.back() == '/') url.pop_back();

    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t start = 0;
    if (lower.rfind("http://", 0) == 0)
        start = 7;
    else if (lower.rfind("https://", 0) == 0)
        start = 8;
    else
        return std::nullopt;

    // Everything after the scheme must be a host and an optional port. A path, query or user part
    // leaves a '/', '?' or '@' that the host, bracket or port checks reject.
    std::string authority = url.substr(start);
    std::string host = authority;
    std::string port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        // A bracketed host holds only hex digits, ':' and '.'. "[]" is refused, and only ":port"
        // may follow the ']'.
        if (close == std::string::npos || close == 1) return std::nullopt;
        const std::string inside = authority.substr(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(),
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            return std::nullopt;
        host.clear();
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '-' || c == '.';
            }))
            return std::nullopt;
    }
    // Digits are checked before ParseInteger, so signs and blanks never reach it. The port must be
    // 1 to 65535, so ":0" or ":70000" gives nothing.
    if (!port.empty()) {
        if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        const auto number = ParseInteger(port);
        if (!number || *number < 1 || *number > 65535) return std::nullopt;
    }
    return url;
}

}  // namespace tarvo
