/*
 * Parses the text forms of minisign public keys and signatures into fixed-size byte arrays, with a
 * strict padded base64 decoder under both. Text is split into lines without their LF or CR LF
 * ends, and lines are trimmed of spaces, tabs and line ends where the parsers ask for it. Each
 * parser checks the decoded length and the algorithm bytes before copying the key id, key or
 * signature into place. Any mismatch yields nullopt, never a partly filled result.
 */
#include "platform/curl/minisignformat.h"

#include <algorithm>
#include <cstring>

namespace tarvo::platform::curl {
namespace {

// Maps one character of the standard alphabet to its 6-bit value, e.g. 'a' is 26 and '9' is 61; -1
// for anything else, including '=' and the URL-safe '-' and '_'.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The text's lines without their line ends (CR LF or LF).
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // A last line with no newline is kept, while a trailing newline adds no empty line because
        // the loop stops once text is empty; empty lines in between are kept.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    // Only whole 4-character groups are accepted, so unpadded base64 is refused; an empty text
    // decodes to an empty vector.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // '=' counts as padding only in the third or fourth place of the last group; a later
            // non-'=' character then fails below, so "ab=c" is refused while "ab==" gives one
            // byte.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v[k] = 0;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[k] = Base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits, emitted high byte first; pad 1 drops the last byte and
        // pad 2 the last two, so "TWE=" gives the two bytes 'M' and 'a'.
        const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) |
                              (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(bits));
    }
    return out;
}

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
    std::string_view line;
    // Blank and untrusted-comment lines are skipped and exactly one other line may remain; if none
    // does, line stays empty and its empty decode fails the size check.
    for (std::string_view candidate : Lines(Trim(text))) {
        candidate = Trim(candidate);
        if (candidate.empty() || StartsWith(candidate, kUntrusted)) continue;
        if (!line.empty()) return std::nullopt;  // two key lines
        line = candidate;
    }
    const auto bytes = DecodeBase64(line);
    // 42 bytes: the algorithm bytes 'E','d', then the 8-byte key id and the 32-byte key.
    if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    // Lines are taken by position and the whole text is not trimmed, so a leading blank line or
    // blanks before a comment prefix make the parse fail.
    if (lines.size() < 4 || !StartsWith(lines[0], kUntrusted) || !StartsWith(lines[2], kTrusted))
        return std::nullopt;
    const auto sig = DecodeBase64(Trim(lines[1]));
    const auto global = DecodeBase64(Trim(lines[3]));
    // 74 bytes = 2 algorithm bytes + 8 key id + 64 signature; the global signature must decode to
    // exactly 64 bytes.
    if (!sig || sig->size() != 2 + 8 + 64 || !global || global->size() != 64) return std::nullopt;
    MinisignSignature out;
    if ((*sig)[0] != 'E') return std::nullopt;
    // 'D' as second byte marks a prehashed signature and 'd' a plain one; any other byte is
    // refused.
    if ((*sig)[1] == 'D')
        out.prehashed = true;
    else if ((*sig)[1] != 'd')
        return std::nullopt;
    std::copy_n(sig->begin() + 2, 8, out.keyId.begin());
    std::copy_n(sig->begin() + 10, 64, out.signature.begin());
    // Taken from the untrimmed line, so trailing blanks stay part of the text the global signature
    // covers.
    out.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    std::copy_n(global->begin(), 64, out.globalSignature.begin());
    return out;
}

}  // namespace tarvo::platform::curl
