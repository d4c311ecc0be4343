/*
 * Writes the command-line program's output: plain lines, titled messages, and two status blocks,
 * statistics on the output stream and progress on the error stream. On a capable terminal a block
 * is redrawn in place with cursor escapes; elsewhere it becomes a throttled one-line summary. The
 * text helpers split text into non-blank lines, fold them with " | " and measure UTF-8 text in
 * terminal columns, and the redraw uses that measure to count how many rows it must climb back
 * over. Every plain write through Console closes both blocks first, so other text never continues
 * a block's last row.
 */
#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarvo::cli {
namespace {

constexpr int kDefaultColumns = 80;

// The code point starting at text[i]; advances i. Invalid bytes count as one character.
char32_t nextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The lead byte gives the number of continuation bytes: three from 0xF0, two from 0xE0, one
    // from 0xC0 and none below that.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // When the sequence's last byte would lie at or past the end, the lead byte is taken alone, so
    // no byte beyond the string is read.
    if (i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;  // cut-off sequence
    // The mask keeps only the lead byte's payload bits; for "é" (0xC3 0xA9) it gives 0x03, and the
    // loop then makes (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += 1 + static_cast<std::size_t>(extra);
    return cp;
}

bool isWide(char32_t cp) {
    // Code points inside these ranges take two columns; all others, control characters included,
    // take one.
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets the piece after the last newline be read too; empty text gives one empty piece,
    // which is then dropped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Pieces left empty after stripping are skipped, so "a \r\n\r\nb" gives "a" and "b".
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string FoldLines(const std::vector<std::string>& lines) {
    std::string folded;
    for (const std::string& line : lines) {
        if (!folded.empty()) folded += " | ";
        folded += line;
    }
    return folded;
}

int DisplayColumns(const std::string& text) {
    int columns = 0;
    // Each code point adds 2 or 1, so "ab" followed by U+4E2D is 4 columns; a stray byte counts as
    // one column of its own.
    for (std::size_t i = 0; i < text.size();) columns += isWide(nextCodePoint(text, i)) ? 2 : 1;
    return columns;
}

bool IsCursorTerminal(std::FILE* stream) {
    if (!::isatty(::fileno(stream))) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

StatusDisplay::StatusDisplay(std::FILE* stream, bool terminal, std::chrono::milliseconds interval)
    : stream_(stream), terminal_(terminal), interval_(interval) {}

int StatusDisplay::columns() const {
    winsize size{};
    // The width comes from the terminal driver; when the query fails or reports 0 columns, 80 is
    // used.
    if (::ioctl(::fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

void StatusDisplay::show(const std::vector<std::string>& lines, bool force) {
    if (!terminal_) {
        const auto now = std::chrono::steady_clock::now();
        // Off a terminal, an unforced update is dropped when less than the interval has passed
        // since the last written line. The first line and forced lines always go out, and only
        // written lines restart the interval.
        if (!force && anyLine_ && now - lastLine_ < interval_) return;
        lastLine_ = now;
        anyLine_ = true;
        std::fprintf(stream_, "%s\n", FoldLines(lines).c_str());
        std::fflush(stream_);
        return;
    }
    // Back to the first row of the block shown before, and everything below it cleared.
    std::string out = "\r";
    // No newline ends a block, so the cursor sits on its last row and climbs rowsShown_ - 1 rows
    // to reach the first; "\x1b[J" then clears to the end of the screen.
    if (rowsShown_ > 1) out += "\x1b[" + std::to_string(rowsShown_ - 1) + "A";
    out += "\x1b[J";
    const int columns = this->columns();
    int rows = 0;
    // Rows are counted from the wrapped width: at 80 columns a line of 81 takes 2 rows, while a
    // line of 80, or an empty one, takes 1.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\n";
        out += lines[i];
        // A line that fills the last column leaves the cursor there: it takes no extra row.
        rows += std::max(1, (DisplayColumns(lines[i]) + columns - 1) / columns);
    }
    // Kept at 1 or more, so close() still ends even an empty block with a newline.
    rowsShown_ = std::max(rows, 1);
    std::fputs(out.c_str(), stream_);
    std::fflush(stream_);
}

void StatusDisplay::close() {
    // Nothing is written off a terminal or when no block is open, so closing twice writes only one
    // newline.
    if (!terminal_ || rowsShown_ == 0) return;
    std::fputs("\n", stream_);
    std::fflush(stream_);
    // The reset makes the next show() start a new block below, instead of climbing over this
    // finished one.
    rowsShown_ = 0;
}

// Each stream is tested for cursor support on its own.
Console::Console(std::FILE* out, std::FILE* err)
    : out_(out),
      err_(err),
      statistics_(out, IsCursorTerminal(out), std::chrono::seconds(1)),
      progress_(err, IsCursorTerminal(err), std::chrono::seconds(1)) {}

// Statistics is closed before progress; a display with no open block writes nothing.
void Console::closeBlocks() {
    statistics_.close();
    progress_.close();
}

void Console::message(const std::string& title, const std::string& text) {
    closeBlocks();
    const std::string prefix = title + ": ";
    std::string out = prefix;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each further line is indented by the prefix's width, and empty lines get no indent:
        // title "Error" with text "a\r\nb" gives "Error: a" and then "       b" (seven blanks).
        if (!first) out += "\n" + std::string(line.empty() ? 0 : prefix.size(), ' ');
        out += line;
        first = false;
        start = end + 1;
    }
    std::fprintf(err_, "%s\n", out.c_str());
    std::fflush(err_);
}

void Console::result(const std::string& line) {
    closeBlocks();
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void Console::note(const std::string& line) {
    closeBlocks();
    std::fprintf(err_, "tarvo-cli: %s\n", line.c_str());
    std::fflush(err_);
}

}  // namespace tarvo::cli
