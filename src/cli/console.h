#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvo::cli {

// The lines of a CR LF text without blank lines and without trailing blanks.
std::vector<std::string> TextLines(const std::string& text);
// The lines joined into one line with " | " between them.
std::string FoldLines(const std::vector<std::string>& lines);
// Columns a UTF-8 text takes on a terminal: East Asian wide characters count two.
int DisplayColumns(const std::string& text);

// A status shown on one stream while work runs: on a terminal (not "dumb") it is redrawn in
// place on every update; on anything else it is written as one folded line at most once per
// `interval` (and always when forced), so logs get one line per interval.
class StatusDisplay {
public:
    StatusDisplay(std::FILE* stream, bool terminal, std::chrono::milliseconds interval);

    bool terminal() const { return terminal_; }
    // The terminal's width in columns (80 where it tells none).
    int columns() const;
    // Shows the lines (the block replaces the one shown before on a terminal).
    void show(const std::vector<std::string>& lines, bool force = false);
    // Ends the block on a terminal, so that what follows starts on a line of its own.
    void close();

private:
    std::FILE* stream_;
    bool terminal_;
    std::chrono::milliseconds interval_;
    int rowsShown_ = 0;  // rows the block on the terminal takes; 0: none open
    std::chrono::steady_clock::time_point lastLine_{};
    bool anyLine_ = false;
};

// The program's two output streams: results and the statistics on standard output, messages
// and the encoding progress on standard error. Writing a message first closes an open status
// block, so that the two never share a line.
class Console {
public:
    Console(std::FILE* out, std::FILE* err);

    StatusDisplay& statistics() { return statistics_; }
    StatusDisplay& progress() { return progress_; }

    // A message box as text on standard error: "Title: first line", further lines indented
    // below it. CR LF and LF both break lines.
    void message(const std::string& title, const std::string& text);
    // One line on standard output.
    void result(const std::string& line);
    // One line on standard error, prefixed with "tarvo-cli: ".
    void note(const std::string& line);

private:
    void closeBlocks();

    std::FILE* out_;
    std::FILE* err_;
    StatusDisplay statistics_;
    StatusDisplay progress_;
};

// True when the stream is a terminal that understands cursor movement (TERM is not "dumb").
bool IsCursorTerminal(std::FILE* stream);

}  // namespace tarvo::cli
