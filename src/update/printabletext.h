#pragma once

#include <cstddef>
#include <string>

namespace tarvo {

// Text from a server made safe to show on a terminal or in a message: at most `maxBytes`
// of it (never cutting a character), valid UTF-8 kept, every control character (C0 and C1,
// DEL, escape sequences' ESC) and every byte that is not UTF-8 replaced by '?'. Line ends
// (LF, CR LF) stay as LF and tabs stay when `keepLines`; otherwise they too become blanks.
std::string PrintableText(const std::string& text, std::size_t maxBytes, bool keepLines);

}  // namespace tarvo
