#include "settings/settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fakes/fake_settingsstore.h"
#include "settings/soundtrigger.h"

namespace tarvo {
namespace {

using fakes::FakeSettingsStore;

std::string& stored(FakeSettingsStore& store, const std::string& key) {
    return store.values[{"frmRec", "StartUp", key}];
}

// An empty store yields 22050 Hz, mono, 8 bits, automatic save as WAVE and "C:\Temp.wav".
TEST(SettingsLoad, EmptyStoreGivesDefaults) {
    FakeSettingsStore store;
    SharedValues v;
    v.SampleRate = 1;
    v.ChannelCount = 2;
    v.BitsPerSample = 16;
    v.AutoSave = false;
    v.WaveFileName = "x";
    v.AutoSaveFormat = SaveFormat::Mp3;
    LoadSettingsStore(store, v);
    EXPECT_EQ(v.SampleRate, 22050);
    EXPECT_EQ(v.ChannelCount, 1);
    EXPECT_EQ(v.BitsPerSample, 8);
    EXPECT_TRUE(v.AutoSave);
    EXPECT_EQ(v.WaveFileName, "C:\\Temp.wav");
    EXPECT_EQ(v.AutoSaveFormat, SaveFormat::Wave);
    EXPECT_EQ(store.reads,
              (std::vector<std::string>{"Rate", "Channels", "Resolution", "WaveFileName",
                                        "WaveAutomaticSave", "WaveAutomaticSaveFormat"}));
}

// Saving writes the six keys in order, in their text forms, and reads back the same values.
TEST(SettingsSave, RoundTripInTextForms) {
    FakeSettingsStore store;
    SharedValues v;
    v.SampleRate = 44100;
    v.ChannelCount = 2;
    v.BitsPerSample = 16;
    v.AutoSave = false;
    v.WaveFileName = "From_a b.wav";
    v.AutoSaveFormat = SaveFormat::Flac;
    SaveSettingsStore(store, v);
    EXPECT_EQ(store.writes,
              (std::vector<std::string>{"Rate", "Channels", "Resolution", "WaveFileName",
                                        "WaveAutomaticSave", "WaveAutomaticSaveFormat"}));
    EXPECT_EQ(stored(store, "Rate"), "44100");
    EXPECT_EQ(stored(store, "WaveAutomaticSave"), "False");
    EXPECT_EQ(stored(store, "WaveAutomaticSaveFormat"), "flac");
    SharedValues back;
    LoadSettingsStore(store, back);
    EXPECT_EQ(back.SampleRate, 44100);
    EXPECT_EQ(back.ChannelCount, 2);
    EXPECT_EQ(back.BitsPerSample, 16);
    EXPECT_FALSE(back.AutoSave);
    EXPECT_EQ(back.WaveFileName, "From_a b.wav");
    EXPECT_EQ(back.AutoSaveFormat, SaveFormat::Flac);
}

// No range check: any stored integer is taken; text that does not convert keeps the default.
TEST(SettingsLoad, StoredValuesWithoutRangeCheckAndUnconvertibleText) {
    struct Case {
        const char* rate;
        const char* channels;
        const char* autoSave;
        int wantRate;
        int wantChannels;
        bool wantAutoSave;
    };
    const Case cases[] = {
        {"20000", "3", "False", 20000, 3, false},
        {"abc", "x", "maybe", 22050, 1, true},
        {"99999999999", "70000", "True", 22050, 1, true},
        {"-5", "0", "false", -5, 0, false},
    };
    for (const auto& c : cases) {
        FakeSettingsStore store;
        stored(store, "Rate") = c.rate;
        stored(store, "Channels") = c.channels;
        stored(store, "WaveAutomaticSave") = c.autoSave;
        SharedValues v;
        LoadSettingsStore(store, v);
        EXPECT_EQ(v.SampleRate, c.wantRate) << c.rate;
        EXPECT_EQ(v.ChannelCount, c.wantChannels) << c.channels;
        EXPECT_EQ(v.AutoSave, c.wantAutoSave) << c.autoSave;
    }
}

// The stored format is read in any case; an unknown or empty text is WAVE.
TEST(SettingsLoad, AutomaticSaveFormatText) {
    const std::pair<const char*, SaveFormat> cases[] = {
        {"flac", SaveFormat::Flac}, {"OPUS", SaveFormat::Opus}, {"ogg", SaveFormat::OggVorbis},
        {"Mp3", SaveFormat::Mp3},   {"wav", SaveFormat::Wave},  {"aac", SaveFormat::Wave},
        {"", SaveFormat::Wave},
    };
    for (const auto& [text, want] : cases) {
        FakeSettingsStore store;
        stored(store, "WaveAutomaticSaveFormat") = text;
        SharedValues v;
        LoadSettingsStore(store, v);
        EXPECT_EQ(v.AutoSaveFormat, want) << text;
    }
}

class IniFile : public ::testing::Test {
protected:
    void write(const QByteArray& content) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString path() const { return dir.filePath("Tarvo.ini"); }
    std::string spath() const { return path().toStdString(); }
    QTemporaryDir dir;
};

// SaveIniFile writes exactly four CR LF lines, and config reads back the same two values.
TEST_F(IniFile, SaveWritesFourLinesAndRoundTrips) {
    SharedValues v;
    v.LanguageFile = "Deutsch.lng";
    v.FontName = "DejaVu Sans";
    SaveIniFile(spath(), v);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Language]\r\nDeutsch.lng\r\n[Font]\r\nDejaVu Sans\r\n"));
    SharedValues back;
    LoadIniFile(spath(), back);
    EXPECT_EQ(back.LanguageFile, "Deutsch.lng");
    EXPECT_EQ(back.FontName, "DejaVu Sans");
}

// The reader's exact, whole-line matching of headers, with either line end.
TEST_F(IniFile, ReaderEdgeCases) {
    struct Case {
        const char* content;
        const char* wantLanguage;
        const char* wantFont;
    };
    const Case cases[] = {
        {"[language]\r\nA.lng\r\n", "", "keep"},                   // letter case differs
        {"[Language] \r\nA.lng\r\n", "", "keep"},                  // trailing blank
        {"[path]\r\nC:\\Tools\r\n", "", "keep"},                   // only a path section
        {"[path]\r\n[Language]\r\nB.lng\r\n", "B.lng", "keep"},    // path value read as header
        {"[Font]\nArial\n[Language]\nC.lng\n", "C.lng", "Arial"},  // LF line ends
        {"[Language]\r\n", "", "keep"},                            // header without a value line
        {"", "", "keep"},
    };
    for (const auto& c : cases) {
        write(c.content);
        SharedValues v;
        v.FontName = "keep";
        LoadIniFile(spath(), v);
        EXPECT_EQ(v.LanguageFile, c.wantLanguage) << c.content;
        EXPECT_EQ(v.FontName, c.wantFont) << c.content;
    }
}

// A missing INI file changes nothing.
TEST_F(IniFile, MissingFileChangesNothing) {
    SharedValues v;
    v.LanguageFile = "x.lng";
    v.FontName = "f";
    LoadIniFile(dir.filePath("none.ini").toStdString(), v);
    EXPECT_EQ(v.LanguageFile, "x.lng");
    EXPECT_EQ(v.FontName, "f");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The sound trigger: stored under its own keys and read back; a value that is no number, out
// of its range or not a flag keeps that value's default; the window's threshold text.
TEST(SoundTriggerSettings, RoundTripRangesAndText) {
    fakes::FakeSettingsStore store;
    EXPECT_EQ(LoadSoundTrigger(store).ThresholdDbfs, -30);
    const SoundTrigger set{.Enabled = true,
                           .ThresholdDbfs = -42.5,
                           .PreRollSeconds = 0.25,
                           .StopAfterSilenceSeconds = 3,
                           .Split = true};
    SaveSoundTrigger(store, set);
    EXPECT_EQ((store.values[{"Tarvo", "SoundTrigger", "ThresholdDbfs"}]), "-42.5");
    const SoundTrigger read = LoadSoundTrigger(store);
    EXPECT_TRUE(read.Enabled && read.Split);
    EXPECT_EQ(read.ThresholdDbfs, -42.5);
    EXPECT_EQ(read.PreRollSeconds, 0.25);
    EXPECT_EQ(read.StopAfterSilenceSeconds, 3);

    for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
             {"Enabled", "maybe"},
             {"ThresholdDbfs", "3"},
             {"PreRollSeconds", "31"},
             {"StopAfterSilenceSeconds", "-1"},
             {"Split", ""}})
        store.values[{"Tarvo", "SoundTrigger", key}] = text;
    const SoundTrigger defaults = LoadSoundTrigger(store);
    EXPECT_FALSE(defaults.Enabled || defaults.Split);
    EXPECT_EQ(defaults.ThresholdDbfs, -30);
    EXPECT_EQ(defaults.PreRollSeconds, 2);
    EXPECT_EQ(defaults.StopAfterSilenceSeconds, 0);

    EXPECT_EQ(WaitingForSoundText(-30), "Waiting for sound above \u221230 dBFS");
    EXPECT_EQ(WaitingForSoundText(-42.54), "Waiting for sound above \u221242.5 dBFS");
    EXPECT_EQ(WaitingForSoundText(0), "Waiting for sound above 0 dBFS");
}

}  // namespace
}  // namespace tarvo
