/*
 * Rewrites text for display one UTF-8 sequence at a time. Utf8Sequence validates and decodes each
 * sequence, and PrintableText picks the piece to emit for it.
 */
#include "update/printabletext.h"

namespace tarvo {
namespace {

// The length of the UTF-8 sequence starting at `at` and its code point; 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Sequence(const std::string& text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The leads C0 and C1 could only start overlong 2-byte forms, and F5 to FF would exceed
    // U+10FFFF, so all of them fall to the invalid branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum code point for each length rejects overlong 3- and 4-byte forms. For example, E0
    // 80 80 decodes to 0, which is below 0x800.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string PrintableText(const std::string& text, std::size_t maxBytes, bool keepLines) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        std::size_t length = Utf8Sequence(text, at, code);
        std::string piece;
        if (length == 0) {
            // An invalid byte costs one '?' and decoding resumes at the next byte, so a stray byte
            // never swallows the valid text after it. A lone CR also becomes '?'.
            length = 1;
            piece = "?";
        } else if (code == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            length = 2;
            piece = keepLines ? "\n" : " ";
        } else if (code == '\n' || code == '\t') {
            piece = keepLines ? std::string(1, static_cast<char>(code)) : " ";
        } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
            piece = "?";
        } else {
            piece = text.substr(at, length);
        }
        // The loop stops at the first piece that does not fit, even if later pieces would. With
        // maxBytes 2, "aé" gives "a".
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        at += length;
    }
    return out;
}

}  // namespace tarvo
