/*
 * Tests parseMciCommand, which turns one MCI command line into a ParsedCommand holding an error
 * code and a command of verb, device and option fields. A table checks the error code for each
 * accepted and malformed line. The other tests check which fields the keywords fill: format
 * values, the open element, type and alias, the save file name, play and seek positions, and
 * trigger, pre-roll and silence values. Each call parses one line on its own, so no test depends
 * on another.
 */
#include "platform/mci/mcicommand.h"

#include <gtest/gtest.h>

#include "platform/mci.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;

namespace {

// One table row: the command line and the code the parser must return, where 0 means it parsed.
struct GrammarCase {
    const char* text;
    std::uint32_t error;
};

// Every command the capture engine sends parses; malformed ones get the matching code.
TEST(MciCommand, GrammarTable) {
    // The rows pin down the grammar's rules. "all" cannot be an alias or a status target. Counts
    // must be unsigned decimal integers, so "-1", "1.5" and "two" give MCIERR_BAD_INTEGER, and
    // 99999999999 is too large to fit. The trigger takes a signed decimal, but "-30." with a bare
    // point is refused. -120 and 0 are accepted while 1 and -120.5 are out of range. Keywords
    // match regardless of case.
    const GrammarCase cases[] = {
        {"close all", 0},
        {"open new type waveaudio alias capture", 0},
        {"seek capture to start", 0},
        {"set capture alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec 22050",
         0},
        {"set capture bytespersec 176400 channels 2 samplespersec 44100 alignment 4 "
         "bitspersample 16",
         0},
        {"record capture", 0},
        {"pause capture", 0},
        {"stop capture", 0},
        {"save capture C:\\My Recordings\\a b.wav", 0},
        {"close capture", 0},
        {"set capture time format ms", 0},
        {"set capture time format milliseconds", 0},
        {"SET Capture TIME FORMAT Bytes", 0},
        {"status capture position", 0},
        {"status capture length", 0},
        {"status capture channels", 0},
        {"status capture bitspersample", 0},
        {"status capture samplespersec", 0},
        {"status capture mode", 0},
        {"status capture time format", 0},
        {"play capture from 1500", 0},
        {"play capture", 0},
        {"play capture from 0 to 10", 0},
        {"open /tmp/a song.mid type sequencer alias midi", 0},
        {"play midi", 0},
        {"stop midi", 0},
        {"close midi", 0},
        {"", MCIERR_UNRECOGNIZED_COMMAND},
        {"   ", MCIERR_UNRECOGNIZED_COMMAND},
        {"recordx capture", MCIERR_UNRECOGNIZED_COMMAND},
        {"record", MCIERR_MISSING_PARAMETER},
        {"record capture now", MCIERR_UNRECOGNIZED_KEYWORD},
        {"open new type waveaudio", MCIERR_MISSING_PARAMETER},
        {"open", MCIERR_MISSING_PARAMETER},
        {"open new type waveaudio alias all", MCIERR_INVALID_DEVICE_NAME},
        {"status all length", MCIERR_INVALID_DEVICE_NAME},
        {"save capture", MCIERR_MISSING_PARAMETER},
        {"save capture \"\"", MCIERR_MISSING_PARAMETER},
        {"set capture", MCIERR_MISSING_PARAMETER},
        {"set capture channels", MCIERR_MISSING_PARAMETER},
        {"set capture channels two", MCIERR_BAD_INTEGER},
        {"set capture channels -1", MCIERR_BAD_INTEGER},
        {"set capture channels 1.5", MCIERR_BAD_INTEGER},
        {"set capture samplespersec 99999999999", MCIERR_OUTOFRANGE},
        {"set capture volume 5", MCIERR_UNRECOGNIZED_KEYWORD},
        {"set capture time format hours", MCIERR_UNRECOGNIZED_KEYWORD},
        {"set capture time ms", MCIERR_UNRECOGNIZED_KEYWORD},
        {"set capture time format", MCIERR_MISSING_PARAMETER},
        {"set capture format tag mp3", MCIERR_OUTOFRANGE},
        {"status capture", MCIERR_MISSING_PARAMETER},
        {"status capture volume", MCIERR_UNRECOGNIZED_KEYWORD},
        {"status capture length now", MCIERR_UNRECOGNIZED_KEYWORD},
        {"play capture from", MCIERR_MISSING_PARAMETER},
        {"play capture from x", MCIERR_BAD_INTEGER},
        {"play capture at 5", MCIERR_UNRECOGNIZED_KEYWORD},
        {"seek capture", MCIERR_MISSING_PARAMETER},
        {"seek capture to middle", MCIERR_BAD_INTEGER},
        {"record capture armed", 0},
        {"record capture armed armed", MCIERR_UNRECOGNIZED_KEYWORD},
        {"status capture level", 0},
        {"status capture clippedblocks", 0},
        {"set capture trigger", MCIERR_MISSING_PARAMETER},
        {"set capture trigger -", MCIERR_BAD_INTEGER},
        {"set capture trigger -30.", MCIERR_BAD_INTEGER},
        {"set capture trigger 1", MCIERR_OUTOFRANGE},
        {"set capture trigger -120.5", MCIERR_OUTOFRANGE},
        {"set capture preroll -5", MCIERR_BAD_INTEGER},
    };
    // The line is quoted in the failure message so that the empty and all-blank rows can still be
    // told apart.
    for (const GrammarCase& c : cases)
        EXPECT_EQ(parseMciCommand(c.text).error, c.error) << '"' << c.text << '"';
}

// Format keywords come in any order and land in their own fields.
TEST(MciCommand, FormatKeywordsInAnyOrder) {
    // The order differs from the order the capture engine sends, so each value must come from its
    // own keyword and not from its place in the line.
    const ParsedCommand p = parseMciCommand(
        "set capture bytespersec 96000 channels 2 bitspersample 16 alignment 4 samplespersec "
        "24000");
    ASSERT_EQ(p.error, 0u);
    EXPECT_EQ(p.command.verb, MciVerb::Set);
    EXPECT_EQ(p.command.device, "capture");
    EXPECT_EQ(p.command.alignment, 4u);
    EXPECT_EQ(p.command.bitsPerSample, 16u);
    EXPECT_EQ(p.command.samplesPerSec, 24000u);
    EXPECT_EQ(p.command.channels, 2u);
    EXPECT_EQ(p.command.bytesPerSec, 96000u);
    // No time format keyword appears, so the time format must stay unset rather than take a
    // default.
    EXPECT_FALSE(p.command.timeFormat);
}

// One open row: the expected element, device type and alias, with device holding the alias.
struct ElementCase {
    const char* text;
    const char* element;
    const char* type;
    const char* alias;
};

// The open element runs up to the trailing keywords, so file names keep their blanks.
TEST(MciCommand, OpenElementKeepsBlanks) {
    // The element ends where the trailing "type" and "alias" keywords begin, so a "type" inside a
    // file name stays part of it, and quotes keep an "alias" inside the name from being read as a
    // keyword. The type and alias come out in lower case. With no alias, the device is the element
    // in lower case, "/tmp/Song.MID" giving "/tmp/song.mid", and the type stays empty.
    const ElementCase cases[] = {
        {"open new type waveaudio alias capture", "new", "waveaudio", "capture"},
        {"open /home/u/My Songs/a b.mid type sequencer alias midi", "/home/u/My Songs/a b.mid",
         "sequencer", "midi"},
        {"open /tmp/the type of song.mid type sequencer alias midi", "/tmp/the type of song.mid",
         "sequencer", "midi"},
        {"open \"/tmp/x alias y.mid\" type sequencer alias MIDI", "/tmp/x alias y.mid", "sequencer",
         "midi"},
        {"open /tmp/song.mid alias midi type Sequencer", "/tmp/song.mid", "sequencer", "midi"},
        {"open /tmp/Song.MID", "/tmp/Song.MID", "", "/tmp/song.mid"},
    };
    for (const ElementCase& c : cases) {
        const ParsedCommand p = parseMciCommand(c.text);
        ASSERT_EQ(p.error, 0u) << c.text;
        EXPECT_EQ(p.command.verb, MciVerb::Open);
        EXPECT_EQ(p.command.element, c.element) << c.text;
        EXPECT_EQ(p.command.deviceType, c.type) << c.text;
        EXPECT_EQ(p.command.device, c.alias) << c.text;
    }
}

// The save name is the rest of the line, with surrounding quotes removed.
TEST(MciCommand, SaveNameIsRestOfLine) {
    // Blanks inside the name are kept; the second case shows that the quotes and the blanks around
    // them are dropped.
    EXPECT_EQ(parseMciCommand("save capture /tmp/My Music/take 1.wav").command.fileName,
              "/tmp/My Music/take 1.wav");
    EXPECT_EQ(parseMciCommand("save capture   \"/tmp/a b.wav\"  ").command.fileName,
              "/tmp/a b.wav");
    EXPECT_EQ(parseMciCommand("save CAPTURE /tmp/X.wav").command.device, "capture");
}

// Play and seek positions are plain decimals, kept for the device to interpret.
TEST(MciCommand, PositionsAreParsed) {
    // 4294967295 is the largest 32-bit unsigned value and still parses, while 4294967296 gives
    // MCIERR_OUTOFRANGE, so positions are held in 32 bits.
    const ParsedCommand play = parseMciCommand("play capture from 4294967295 to 7");
    ASSERT_EQ(play.error, 0u);
    EXPECT_EQ(play.command.from, 4294967295u);
    EXPECT_EQ(play.command.to, 7u);
    EXPECT_EQ(parseMciCommand("play capture from 4294967296").error, MCIERR_OUTOFRANGE);
    // "to end" sets SeekTo::End, while a number sets SeekTo::Position and lands in the same "to"
    // field that play uses for its end.
    EXPECT_EQ(parseMciCommand("seek capture to end").command.seekTo, SeekTo::End);
    const ParsedCommand seek = parseMciCommand("seek capture to 250");
    EXPECT_EQ(seek.command.seekTo, SeekTo::Position);
    EXPECT_EQ(seek.command.to, 250u);
    // On record, "to" and "armed" combine: the end position and the armed flag are both set.
    const ParsedCommand armed = parseMciCommand("record capture to 900 armed");
    ASSERT_EQ(armed.error, 0u);
    EXPECT_TRUE(armed.command.armed);
    EXPECT_EQ(armed.command.to, 900u);
}

// The trigger's level is a signed decimal; pre-roll and silence are plain numbers.
TEST(MciCommand, TriggerKeywords) {
    // triggerDbfs is dereferenced because it holds a value only when the keyword is given. Silence
    // and pre-roll keep their milliseconds exactly as written.
    const ParsedCommand p = parseMciCommand("set capture silence 1500 trigger -30.25 preroll 2000");
    ASSERT_EQ(p.error, 0u);
    EXPECT_DOUBLE_EQ(*p.command.triggerDbfs, -30.25);
    EXPECT_EQ(p.command.prerollMs, 2000u);
    EXPECT_EQ(p.command.silenceMs, 1500u);
    EXPECT_DOUBLE_EQ(*parseMciCommand("set capture trigger 0").command.triggerDbfs, 0.0);
    EXPECT_DOUBLE_EQ(*parseMciCommand("set capture trigger -120").command.triggerDbfs, -120.0);
}

}  // namespace
