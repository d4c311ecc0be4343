#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/console.h"
#include "cli/consoledialogs.h"
#include "cli/encodecommand.h"
#include "cli/encodefailure.h"

namespace tarvo::cli {
namespace {

// What a display wrote into its stream.
class Captured {
public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string all;
        for (int c; (c = std::fgetc(file_)) != EOF;) all += static_cast<char>(c);
        return all;
    }

private:
    std::FILE* file_;
};

// The statistics text loses its blank lines and trailing blanks; folded, its lines are joined
// with " | "; wide characters take two terminal columns.
TEST(CliConsole, StatisticsTextBecomesLinesAndOneLine) {
    const std::string text =
        "Length recording  1.5 s (33.075 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n"
        "Programmed recording 『Automatic save』\r\n\r\nStart time:  2007-5-1 15:30:00";
    const std::vector<std::string> lines = TextLines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Mono -  8 Bits -  22050 Hz");
    EXPECT_EQ(FoldLines(lines),
              "Length recording  1.5 s (33.075 KB) | Mono -  8 Bits -  22050 Hz | Programmed "
              "recording 『Automatic save』 | Start time:  2007-5-1 15:30:00");
    EXPECT_EQ(DisplayColumns("ab"), 2);
    EXPECT_EQ(DisplayColumns("『x』"), 5);
    EXPECT_EQ(DisplayColumns("\xE3\x80"), 2);  // a cut-off sequence counts byte by byte
}

// On a terminal each update returns to the first row of the block shown before and clears
// what lies below; closing moves below the block.
TEST(CliConsole, TerminalBlockIsRedrawnInPlace) {
    Captured out;
    StatusDisplay display(out.file(), true, std::chrono::seconds(1));
    display.show({"one", "two"});
    display.show({"three"});
    display.show({"four"});
    display.close();
    EXPECT_EQ(out.text(), "\r\x1b[Jone\ntwo\r\x1b[1A\x1b[Jthree\r\x1b[Jfour\n");
}

// Elsewhere an update is one folded line, at most one per interval unless forced.
TEST(CliConsole, LogGetsOneFoldedLinePerInterval) {
    Captured out;
    StatusDisplay display(out.file(), false, std::chrono::hours(1));
    display.show({"a", "b"});
    display.show({"c"});
    display.show({"d", "e"}, true);
    display.close();
    EXPECT_EQ(out.text(), "a | b\nd | e\n");
}

// A message first ends an open status block, then goes to standard error with its title and
// further lines indented under the first.
TEST(CliConsole, MessageEndsTheBlockAndIndentsItsLines) {
    Captured out, err;
    Console console(out.file(), err.file());
    console.message("Tarvo", "Recording has been saved\r\nFilename: a.wav");
    EXPECT_EQ(err.text(), "Tarvo: Recording has been saved\n       Filename: a.wav\n");
    EXPECT_EQ(out.text(), "");
}

// Message boxes are answered with their first button and logged; file dialogs cancel.
TEST(CliConsole, DialogsAnswerTheDefaultButtonWithoutWaiting) {
    Captured out, err;
    Console console(out.file(), err.file());
    ConsoleDialogs dialogs(console);
    const std::vector<std::pair<int, int>> cases{
        {platform::MB_OK, platform::IDOK},
        {platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK},
        {platform::MB_ABORTRETRYIGNORE, platform::IDABORT},
        {platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, platform::IDYES},
        {platform::MB_YESNO, platform::IDYES},
        {platform::MB_RETRYCANCEL, platform::IDRETRY},
    };
    for (const auto& [style, answer] : cases)
        EXPECT_EQ(dialogs.messageBox("q", style, "T"), answer);
    EXPECT_EQ(dialogs.shown().size(), cases.size());
    EXPECT_FALSE(dialogs.saveFile({}));
    EXPECT_FALSE(dialogs.openFile({}));
}

// The progress line: a bar filled in proportion, then the dialog's percent and position texts.
TEST(CliConsole, ProgressLineHasBarPercentAndPosition) {
    EXPECT_EQ(ProgressLine(0, 1000, 12),
              "Encoder Progress : [          ] 0 % 0/1000 [Position/Length]");
    EXPECT_EQ(ProgressLine(1, 3, 12),
              "Encoder Progress : [###       ] 33.3 % 1/3 [Position/Length]");
    EXPECT_EQ(ProgressLine(5, 5, 7), "Encoder Progress : [#####] 100 % 5/5 [Position/Length]");
    EXPECT_EQ(ProgressLine(5, 5, 0), "Encoder Progress : 100 % 5/5 [Position/Length]");
}

// Every way an encoding can fail is said in one line that names the file concerned, even when
// the library and the encoder wrote several lines of their own.
TEST(CliConsole, EncodeFailuresAreOneLine) {
    EncodeOutcome o;
    o.source = "in.wav";
    o.output = "out.mp3";
    o.type = "MP3C";
    o.detail = "first complaint\r\nsecond complaint";
    o.exit.started = true;
    o.exit.exitedNormally = true;
    o.exit.exitCode = 1;
    o.exit.messages = "a\nb\nc\nlame: disk full\n";
    o.commandLine = "/usr/bin/lame -b 128 - \"out.mp3\"";
    o.program = "lame";
    for (int s = static_cast<int>(EncodeStatus::Cancelled);
         s <= static_cast<int>(EncodeStatus::TooShort); ++s) {
        o.status = static_cast<EncodeStatus>(s);
        o.errorCode = o.status == EncodeStatus::SourceUnopenable ? platform::kAudioErrorFileOpen
                                                                 : platform::kAudioErrorCreate;
        const std::string line = EncodeFailureLine(o);
        SCOPED_TRACE(line);
        EXPECT_FALSE(line.empty()) << s;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (o.status != EncodeStatus::Busy && o.status != EncodeStatus::NoSource &&
            o.status != EncodeStatus::UnusableSetting && o.status != EncodeStatus::EncoderMissing &&
            o.status != EncodeStatus::EncoderNotStarted) {
            EXPECT_TRUE(line.find("'in.wav'") != std::string::npos ||
                        line.find("'out.mp3'") != std::string::npos);
        }
    }
    o.status = EncodeStatus::EncoderFailed;
    EXPECT_EQ(EncodeFailureLine(o),
              "the encoder failed (exit code 1), so 'out.mp3' was not written; it said: b | c | "
              "lame: disk full; it ran as: /usr/bin/lame -b 128 - \"out.mp3\".");
}

}  // namespace
}  // namespace tarvo::cli
