#include <gtest/gtest.h>

#include <QLocale>
#include <sstream>

#include "encode/audioerrortext.h"
#include "encode/commandline.h"
#include "encode/progresstext.h"
#include "encode/targetformat.h"

using namespace tarvo;

namespace {

// Splits a command line as a shell-free parser does: blanks separate, double quotes group.
std::vector<std::string> splitCommandLine(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    bool inQuotes = false, any = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if (c == ' ' && !inQuotes) {
            if (any) tokens.push_back(token);
            token.clear();
            any = false;
        } else {
            token += c;
            any = true;
        }
    }
    if (any) tokens.push_back(token);
    return tokens;
}

}  // namespace

// Every listed code gives its text; unlisted codes (26, 28, 36, 39, -2, the writer's own) none.
TEST(AudioErrorText, CodesAndTexts) {
    const std::vector<std::pair<int, std::string>> cases{
        {0, "All is OK"},
        {2, "Can't Open the File"},
        {4, "The Sample Buffer Was Lost - Please Report This!"},
        {8, "BASS_Init Has Not Been Successfully Called"},
        {20, "An Illegal Parameter Was Specified"},
        {25, "Illegal Sample Rate"},
        {27, "The Stream is Not a File Stream (WAV/MP3)"},
        {33, "Couldn't create the file"},
        {37, "The requested data is not available"},
        {38, "The channel is a 'decoding channel'"},
        {-1, "Some Other Mystery Error"},
        {26, ""},
        {28, ""},
        {30, ""},
        {36, ""},
        {39, ""},
        {1000, ""},
        {-2, ""}};
    for (const auto& [code, text] : cases) EXPECT_EQ(AudioErrorText(code), text) << code;
}

// lblPL and lblPosition after a block: plain byte counts, one decimal with ties to even.
TEST(ProgressText, PositionAndPercent) {
    QLocale::setDefault(QLocale::c());
    struct Case {
        std::int64_t position, length;
        std::string percent;
    };
    const std::vector<Case> cases{
        {0, 1000, "0 % "},      {500, 1000, "50 % "}, {1, 3, "33.3 % "},
        {1, 400, "0.2 % "},     {3, 400, "0.8 % "},   {2, 3, "66.7 % "},
        {1000, 1000, "100 % "}, {0, 0, "0 % "},       {105840000, 105840000, "100 % "}};
    for (const auto& c : cases) {
        EXPECT_EQ(PercentText(c.position, c.length), c.percent) << c.position << "/" << c.length;
    }
    EXPECT_EQ(PositionLengthText(0, 1000), "0/1000 [Position/Length]");
    EXPECT_EQ(PositionLengthText(3000000000LL, 4000000000LL),
              "3000000000/4000000000 [Position/Length]");
}

// The percentage follows the user's number format.
TEST(ProgressText, UsesTheLocaleDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(PercentText(1, 3), "33,3 % ");
    EXPECT_EQ(PercentText(1, 2), "50 % ");
    QLocale::setDefault(QLocale::c());
}

// The worked examples: program path unquoted, output quoted, "-  -o" for oggenc; the mended
// types use lame -V, oggenc -q and twolame with raw input.
TEST(CommandLine, WorkedExamplesAndTheirArgumentLists) {
    struct Case {
        std::string type, program, output;
        CommandValues values;
        std::string text;
    };
    CommandValues cbr{"44.1", "j", "128", "", 0, 0};
    CommandValues vbr{"", "j", "", "5", 0, 0};
    CommandValues abr{"", "", "128", "", 0, 0};
    CommandValues mp2{"", "", "80", "", 22050, 2};
    CommandValues ogg{"", "", "128", "", 0, 0};
    CommandValues oggq{"", "", "", "5", 0, 0};
    const std::vector<Case> cases{
        {"MP3C", "D:\\Tools\\lame.exe", "C:\\Sound\\take 1.mp3", cbr,
         "D:\\Tools\\lame.exe -s 44.1 -m j -b 128 - \"C:\\Sound\\take 1.mp3\""},
        {"MP3C", "D:\\My Tools\\lame.exe", "C:\\My Sound\\a b.mp3", cbr,
         "D:\\My Tools\\lame.exe -s 44.1 -m j -b 128 - \"C:\\My Sound\\a b.mp3\""},
        {"MP3A", "D:\\Tools\\lame.exe", "C:\\Sound\\take 1.mp3", abr,
         "D:\\Tools\\lame.exe --preset cbr 128 - \"C:\\Sound\\take 1.mp3\""},
        {"OGGC", "D:\\Tools\\oggenc.exe", "C:\\Sound\\take 1.ogg", ogg,
         "D:\\Tools\\oggenc.exe --managed -b 128 -  -o \"C:\\Sound\\take 1.ogg\""},
        {"MP3V", "D:\\Tools\\lame.exe", "C:\\Sound\\take 1.mp3", vbr,
         "D:\\Tools\\lame.exe -V 5 -m j - \"C:\\Sound\\take 1.mp3\""},
        {"OGGV", "D:\\Tools\\oggenc.exe", "C:\\Sound\\take 1.ogg", oggq,
         "D:\\Tools\\oggenc.exe -q 5 -  -o \"C:\\Sound\\take 1.ogg\""},
        {"MP2", "/usr/bin/twolame", "/home/a/take 1.mp2", mp2,
         "/usr/bin/twolame -r -s 22050 -N 2 -b 80 - \"/home/a/take 1.mp2\""},
    };
    for (const auto& c : cases) {
        const std::string text = CommandLineText(c.type, c.program, c.values, c.output);
        EXPECT_EQ(text, c.text);
        // The program's path stands unquoted in front (blanks and all); the rest splits into
        // exactly the argument list the process gets.
        ASSERT_EQ(text.rfind(c.program + " ", 0), 0u) << text;
        EXPECT_EQ(splitCommandLine(text.substr(c.program.size())),
                  EncoderArguments(c.type, c.values, c.output))
            << c.type;
    }
    EXPECT_TRUE(EncoderArguments("MAC", cbr, "x").empty());
    EXPECT_TRUE(EncoderArguments("MP1", cbr, "x").empty());
    EXPECT_EQ(EncoderProgramName("OGGV"), "oggenc");
    EXPECT_EQ(EncoderPackage("oggenc"), "vorbis-tools");
    EXPECT_EQ(EncoderPackage("twolame"), "twolame");
}

// Layer II keeps the bitrate and moves to the nearest rate that carries it; Vorbis keeps the
// channels, moves the rate, and lowers the bitrate only where no rate carries it.
TEST(TargetFormat, NearestCarriedFormat) {
    struct Case {
        char codec;  // '2' Layer II, 'v' Vorbis
        int rate, channels, kbps;
        TargetFormat expected;
    };
    const std::vector<Case> cases{
        {'2', 44100, 2, 128, {44100, 2, 128}}, {'2', 44100, 2, 80, {22050, 2, 80}},
        {'2', 44100, 2, 8, {16000, 1, 8}},     {'2', 48000, 2, 32, {24000, 2, 32}},
        {'2', 22050, 1, 160, {22050, 1, 160}}, {'2', 8000, 1, 160, {16000, 1, 160}},
        {'2', 44100, 1, 48, {44100, 1, 48}},   {'2', 44100, 2, 16, {16000, 2, 16}},
        {'2', 11025, 6, 64, {22050, 2, 64}},   {'v', 44100, 2, 320, {44100, 2, 320}},
        {'v', 22050, 1, 64, {22050, 1, 64}},   {'v', 22050, 1, 128, {44100, 1, 128}},
        {'v', 22050, 1, 320, {44100, 1, 224}}, {'v', 22050, 2, 320, {44100, 2, 320}},
        {'v', 8000, 1, 64, {16000, 1, 64}},    {'v', 48000, 2, 64, {48000, 2, 64}},
        {'v', 96000, 2, 128, {48000, 2, 128}},
    };
    for (const auto& c : cases) {
        const TargetFormat got = c.codec == '2' ? chooseLayer2Format(c.rate, c.channels, c.kbps)
                                                : chooseVorbisFormat(c.rate, c.channels, c.kbps);
        EXPECT_EQ(got, c.expected)
            << c.codec << " " << c.rate << "/" << c.channels << " " << c.kbps << " -> "
            << got.sampleRateHz << "/" << got.channels << " " << got.bitrateKbps;
    }
}
