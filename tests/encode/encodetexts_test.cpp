#include <gtest/gtest.h>

#include <QLocale>
#include <sstream>
#include <tuple>

#include "encode/audioerrortext.h"
#include "encode/commandline.h"
#include "encode/encodemessages.h"
#include "encode/encodeplan.h"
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

// Command lines: program path unquoted, output quoted; lame told the rate to write where one
// is chosen, ABR as lame's average bitrate, Ogg Vorbis CBR held between equal lowest and
// highest bitrates, "--" before the file arguments of oggenc and twolame; a relative output
// behind "./", so that "-b8.mp3" is never read as an option.
TEST(CommandLine, TextsAndTheirArgumentLists) {
    struct Case {
        std::string type, program, output;
        CommandValues values;
        std::string text;
    };
    CommandValues cbr{"44.1", "j", "128", "", 0, 0, "44.1"};
    CommandValues vbr{"", "j", "", "5", 0, 0, "22.05"};
    CommandValues abr{"", "", "128", "", 0, 0, "44.1"};
    CommandValues mp2{"", "", "80", "", 22050, 2, ""};
    CommandValues ogg{"", "", "128", "", 0, 0, ""};
    CommandValues oggq{"", "", "", "5", 0, 0, ""};
    const std::vector<Case> cases{
        {"MP3C", "/opt/tools/lame", "/home/a/take 1.mp3", cbr,
         "/opt/tools/lame --resample 44.1 -s 44.1 -m j -b 128 - \"/home/a/take 1.mp3\""},
        {"MP3C", "/opt/my tools/lame", "/home/my sound/a b.mp3", cbr,
         "/opt/my tools/lame --resample 44.1 -s 44.1 -m j -b 128 - \"/home/my sound/a b.mp3\""},
        {"MP3A", "/usr/bin/lame", "/home/a/take 1.mp3", abr,
         "/usr/bin/lame --resample 44.1 --abr 128 - \"/home/a/take 1.mp3\""},
        {"MP3V", "/usr/bin/lame", "/home/a/take 1.mp3", vbr,
         "/usr/bin/lame --resample 22.05 -V 5 -m j - \"/home/a/take 1.mp3\""},
        {"OGGC", "/usr/bin/oggenc", "/home/a/take 1.ogg", ogg,
         "/usr/bin/oggenc --managed -b 128 -m 128 -M 128 -o \"/home/a/take 1.ogg\" -- -"},
        {"OGGV", "/usr/bin/oggenc", "/home/a/take 1.ogg", oggq,
         "/usr/bin/oggenc -q 5 -o \"/home/a/take 1.ogg\" -- -"},
        {"MP2", "/usr/bin/twolame", "/home/a/take 1.mp2", mp2,
         "/usr/bin/twolame -r -s 22050 -N 2 -b 80 -- - \"/home/a/take 1.mp2\""},
        {"MP3C", "/usr/bin/lame", "-b8.mp3", cbr,
         "/usr/bin/lame --resample 44.1 -s 44.1 -m j -b 128 - \"./-b8.mp3\""},
        {"OGGV", "/usr/bin/oggenc", "-q9 x.ogg", oggq,
         "/usr/bin/oggenc -q 5 -o \"./-q9 x.ogg\" -- -"},
        {"MP2", "/usr/bin/twolame", "sub/-x.mp2", mp2,
         "/usr/bin/twolame -r -s 22050 -N 2 -b 80 -- - \"./sub/-x.mp2\""},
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

// A bitrate that the chosen format's own list does not offer never reaches an encoder (288
// from the Ogg list while MPEG Layer III CBR is chosen); lame is told the rate to write: the
// chosen frequency, or for ABR and VBR the source's rate or the nearest MPEG rate.
TEST(EncodePlan, OfferedBitratesAndForcedRates) {
    struct Case {
        std::string type, field;  // the type's bitrate field is set to `field`
        int sourceRate;
        bool usable;
        std::string resample;  // lame's --resample; "" when not lame or unusable
    };
    const std::vector<Case> cases{
        {"MP3C", "288", 44100, false, ""},     {"MP3C", "96", 44100, true, "44.1"},
        {"MP3A", "8", 44100, false, ""},       {"MP3A", "320", 22050, true, "22.05"},
        {"MP3A", "64", 96000, true, "48"},     {"MP3A", "64", 37800, true, "44.1"},
        {"MP3A", "64", 11025, true, "11.025"}, {"OGGC", "288", 44100, true, ""},
        {"OGGC", "100", 44100, false, ""},     {"MP2", "192", 44100, false, ""},
        {"MP2", "160", 44100, true, ""},       {"MP1", "8", 44100, false, ""},
        {"MP1", "448", 44100, false, ""},      {"WMA", "24000", 44100, false, ""},
        {"WMA", "128000", 44100, true, ""},    {"WMA", "128", 44100, false, ""},
    };
    for (const auto& c : cases) {
        EncodeInputs in;
        in.frequencyText = "44.1";
        in.rateText = "44100";
        in.fields.lblMode = "j";
        in.fields.lblBitrate = in.fields.lblABRBitrate = in.fields.lblMp1 = in.fields.lblMp2 =
            c.field;
        const EncodePlan plan = PlanEncoding(c.type, in, {c.sourceRate, 2});
        SCOPED_TRACE(c.type + " " + c.field + " from " + std::to_string(c.sourceRate));
        EXPECT_EQ(plan.unusableSetting.empty(), c.usable);
        if (!c.usable) {
            EXPECT_EQ(plan.unusableSetting, "bitrate");
            EXPECT_EQ(plan.unusableValue, c.field);
            EXPECT_EQ(plan.kind, EncoderKind::None);
        }
        EXPECT_EQ(plan.values.resampleKhz, c.resample);
    }
}

// FLAC takes levels 0 to 8 and keeps the source's rate and channels; Opus takes 6 to 256
// kbit/s, any whole number, at 48 kHz with the source's channels. Values beyond are refused
// with the setting's name, which the message shows.
TEST(EncodePlan, FlacAndOpusBounds) {
    struct Case {
        std::string type, field;
        bool usable;
    };
    const std::vector<Case> cases{
        {"FLAC", "0", true},  {"FLAC", "8", true},    {"FLAC", "9", false},   {"FLAC", "-1", false},
        {"FLAC", "", false},  {"OPUS", "6", true},    {"OPUS", "100", true},  {"OPUS", "256", true},
        {"OPUS", "5", false}, {"OPUS", "257", false}, {"OPUS", "96k", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " '" + c.field + "'");
        EncodeInputs in;
        in.fields.flacLevel = in.fields.opusKbps = c.field;
        const EncodePlan plan = PlanEncoding(c.type, in, {22050, 6});
        EXPECT_EQ(plan.unusableSetting.empty(), c.usable);
        if (!c.usable) {
            EncodeOutcome o;
            o.status = EncodeStatus::UnusableSetting;
            o.setting = plan.unusableSetting;
            o.value = plan.unusableValue;
            EXPECT_EQ(EncodeMessageText(o),
                      "The encoder setting " +
                          std::string(c.type == "FLAC" ? "compression level" : "bitrate") + " (\"" +
                          c.field +
                          "\") cannot be used. Choose the format and its "
                          "settings again.");
            continue;
        }
        EXPECT_EQ(plan.kind, EncoderKind::Writer);
        EXPECT_EQ(plan.format.sampleRateHz, c.type == "FLAC" ? 22050 : 48000);
        EXPECT_EQ(plan.format.channels, 6);
    }
}

// What a completed encoding's source turned out to hold is told one text each, in the words the
// language files translate; a source with nothing to tell gives none.
TEST(EncodeMessages, SourceNotesAndTooShort) {
    EncodeOutcome o;
    o.status = EncodeStatus::Completed;
    o.source = "in.wav";
    o.output = "out.flac";
    o.type = "FLAC";
    EXPECT_TRUE(EncodeSourceNotes(o).empty());

    o.statedSeconds = 600;
    o.presentSeconds = 1.1;
    o.roundedSamples = 12;
    o.sourceFloating = true;
    EXPECT_EQ(EncodeSourceNotes(o),
              (std::vector<std::string>{
                  "\"in.wav\" ends early: its header states 600.0 s, but only 1.1 s of audio are "
                  "there. That part was encoded.",
                  "A FLAC file holds at most 24 bits a sample: 12 floating-point samples of "
                  "\"in.wav\" were rounded to 24 bits."}));
    o.statedSeconds = 0;
    o.sourceFloating = false;
    o.sourceBits = 32;
    EXPECT_EQ(EncodeSourceNotes(o),
              (std::vector<std::string>{"A FLAC file holds at most 24 bits a sample: 12 of the "
                                        "32-bit samples of \"in.wav\" were rounded to 24 bits."}));

    o = {};
    o.status = EncodeStatus::TooShort;
    o.source = "in.wav";
    for (const auto& [type, seconds, text] :
         std::vector<std::tuple<std::string, double, std::string>>{
             {"MP2", 0.07,
              "\"in.wav\" is too short to be encoded as MP2 (0.07 s). Nothing was "
              "written."},
             {"MP1", 0.005,
              "\"in.wav\" is too short to be encoded as MP1 (0.005 s). Nothing was "
              "written."},
             {"MP3C", 0.25,
              "\"in.wav\" is too short to be encoded as MP3 (0.25 s). Nothing was "
              "written."},
             {"OGGV", 0.1,
              "\"in.wav\" is too short to be encoded as Ogg Vorbis (0.1 s). Nothing "
              "was written."}}) {
        o.type = type;
        o.sourceSeconds = seconds;
        EXPECT_EQ(EncodeMessageText(o), text);
    }
}

// An audio library whose module cannot be loaded is told by its own reason, which names what
// to install, and never as the source file's fault nor by an audio-library error text.
TEST(EncodeMessages, MissingAudioModuleIsNotTheFilesFault) {
    EncodeOutcome o;
    o.status = EncodeStatus::SourceUnopenable;
    o.source = "/tmp/in.wav";
    o.errorCode = platform::kAudioErrorModule;
    o.detail =
        "the library libavformat.so.59 that the module tarvo-ffmpeg needs is not installed; "
        "install the Debian package libavformat59";
    const std::string text = EncodeMessageText(o);
    EXPECT_EQ(text,
              "The library libavformat.so.59 that the module tarvo-ffmpeg needs is not "
              "installed; install the Debian package libavformat59.");
    EXPECT_EQ(text.find("/tmp/in.wav"), std::string::npos);
    EXPECT_EQ(AudioErrorText(platform::kAudioErrorModule), "");
}
