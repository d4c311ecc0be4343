#include "session/session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>

#include "session/sessionrig.h"

namespace tarvo {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using testing::SessionRig;
using testing::Strings;

constexpr std::uint32_t kFail = platform::MCIERR_HARDWARE;
enum Expect { On, Off, Kept };

// Button states and visualiser switches each command leaves, from two opposite starting
// states of the buttons (so "left as it was" is told apart from on and off).
TEST(SessionCommands, ButtonStatesAndVisualiserAfterEachCommand) {
    struct Case {
        const char* command;
        std::function<void(SessionRig&)> before;
        std::function<void(Session&)> run;
        Expect record, pause, stop, play, save;
        Strings visualiser;
    };
    auto nothing = [](SessionRig&) {};
    auto paused = [](SessionRig& r) { r.view.slider.setPosition(1); };
    auto okOptions = [](SessionRig& r) { r.dialogs.messageBoxAnswers = {IDOK}; };
    const Case cases[] = {
        {"Record", nothing, &Session::Record, Off, Kept, On, Off, Off, {"on"}},
        {"Pause (pausing)", nothing, &Session::Pause, Kept, Kept, Kept, Kept, Kept, {"off"}},
        {"Pause (resuming)", paused, &Session::Pause, Kept, Kept, Kept, Kept, Kept, {"on"}},
        {"Stop", nothing, &Session::Stop, On, Kept, Off, On, On, {"off", "init"}},
        {"Play", nothing, &Session::Play, Kept, Off, On, Off, Kept, {"on"}},
        {"Open", nothing, &Session::Open, Kept, Kept, Kept, On, Kept, {"off", "init"}},
        {"Reset", nothing, &Session::Reset, On, On, Off, Off, Off, {"off", "init"}},
        {"Options", okOptions, &Session::Options, On, On, Off, Off, Off, {"off", "init"}},
        {"Save (button)", nothing, &Session::SaveButton, Kept, Kept, Kept, Kept, Kept, {}},
        // The menu variant runs Stop first.
        {"Save (menu)", nothing, &Session::SaveMenu, On, Kept, Off, On, On, {"off", "init"}},
    };
    for (const auto& c : cases) {
        for (bool startOn : {true, false}) {
            SessionRig rig;
            for (auto b : testing::RecordingView::kButtons) rig.view.enabled[b] = startOn;
            c.before(rig);
            c.run(rig.session);
            const std::pair<SessionButton, Expect> want[] = {{SessionButton::Record, c.record},
                                                             {SessionButton::Pause, c.pause},
                                                             {SessionButton::Stop, c.stop},
                                                             {SessionButton::Play, c.play},
                                                             {SessionButton::Save, c.save}};
            for (const auto& [button, expect] : want) {
                const bool wanted = expect == Kept ? startOn : expect == On;
                EXPECT_EQ(rig.view.enabled[button], wanted)
                    << c.command << ", button " << static_cast<int>(button) << ", from "
                    << (startOn ? "all on" : "all off");
            }
            EXPECT_EQ(rig.view.vis.calls, c.visualiser) << c.command;
        }
    }
}

// Start-up: device opened and configured from the (empty) store, session values, times 15
// and 30 minutes ahead, then caption, centring, INI file, refresh and label font in order.
TEST(SessionStartUp, SequenceAndValues) {
    SessionRig rig;
    QFile ini(QString::fromStdString(rig.iniPath()));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Language]\r\nSuomi.lng\r\n[Font]\r\nDejaVu Sans\r\n");
    ini.close();
    rig.values.MidiFile = "old.mid";
    rig.values.RecordImmediately = false;
    rig.state.Unsaved = rig.state.Playing = rig.state.ProgrammedDone = true;
    rig.state.SavedUnderShortName = true;
    rig.view.onRefresh = [&] { EXPECT_EQ(rig.values.LanguageFile, "Suomi.lng"); };

    rig.session.StartUp();

    EXPECT_EQ(rig.mci.log, (Strings{"close all", "open new type waveaudio alias capture",
                                    "seek capture to start",
                                    "set capture alignment 1 bitspersample 8 samplespersec 22050 "
                                    "channels 1 bytespersec 22050"}));
    EXPECT_EQ(rig.store.reads,
              (Strings{"Rate", "Channels", "Resolution", "WaveFileName", "WaveAutomaticSave",
                       "WaveAutomaticSaveFormat", "Enabled", "ThresholdDbfs", "PreRollSeconds",
                       "StopAfterSilenceSeconds", "Split"}));
    EXPECT_TRUE(rig.values.RecordImmediately);
    EXPECT_FALSE(rig.state.Unsaved || rig.state.Playing || rig.state.ProgrammedDone ||
                 rig.state.ProgrammedRunning || rig.state.SavedUnderShortName);
    EXPECT_EQ(rig.values.MidiFile, "");
    EXPECT_EQ(rig.values.StartTime, SessionRig::at(15, 15, 0));
    EXPECT_EQ(rig.values.StopTime, SessionRig::at(15, 30, 0));
    EXPECT_EQ(rig.values.FontName, "DejaVu Sans");
    EXPECT_EQ(rig.view.caption, "Tarvo");
    EXPECT_EQ(rig.view.hooks, (Strings{"caption", "centre", "refresh", "fontSize"}));
    EXPECT_EQ(rig.view.fontSize, 9);
    EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
}

// Record discards the previous recording without a question, starts a new one in the stored
// format and takes the start time.
TEST(SessionCommands, RecordStartsANewRecording) {
    SessionRig rig;
    rig.values.SampleRate = 44100;
    rig.values.ChannelCount = 2;
    rig.values.BitsPerSample = 16;
    rig.session.Record();
    rig.clock.set(SessionRig::at(15, 30, 0));
    rig.session.Record();
    EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
    EXPECT_EQ(rig.mci.count("close all"), 2u);
    EXPECT_EQ(rig.mci.log.back(), "record capture");
    EXPECT_EQ(rig.mci.count("set capture alignment 4 bitspersample 16 samplespersec 44100 "
                            "channels 2 bytespersec 176400"),
              2u);
    EXPECT_TRUE(rig.state.Unsaved);
    EXPECT_EQ(rig.values.StartTime, SessionRig::at(15, 30, 0));
}

// Pause toggles through the slider's value: pause capture and value 1, then a resume with
// "record capture" alone (no new device or format) and value 0.
TEST(SessionCommands, PauseTogglesThroughSliderValue) {
    SessionRig rig;
    rig.session.Record();
    rig.mci.log.clear();
    rig.session.Pause();
    EXPECT_EQ(rig.mci.log, Strings{"pause capture"});
    EXPECT_EQ(rig.view.slider.Position(), 1);
    rig.session.Pause();
    EXPECT_EQ(rig.mci.log, (Strings{"pause capture", "record capture"}));
    EXPECT_EQ(rig.view.slider.Position(), 0);
    EXPECT_EQ(rig.view.vis.calls, (Strings{"on", "off", "on"}));
}

// Stop's slider maximum: 10 for an empty recording, the length otherwise, kept after a
// playback in immediate mode, and in programmed mode taken only while it records.
TEST(SessionCommands, StopSetsSliderMaximum) {
    struct Case {
        const char* what;
        int positionMs;
        bool immediate, playing, programmedRunning;
        int wantMaximum;
        std::size_t positionQueries;
    };
    const Case cases[] = {
        {"empty recording", 0, true, false, false, 10, 1},
        {"recorded 4321 ms", 4321, true, false, false, 4321, 2},
        {"after Play, immediate", 777, true, true, false, 5000, 1},
        {"programmed, recording", 2500, false, false, true, 2500, 2},
        {"programmed, not started", 2500, false, false, false, 5000, 1},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        rig.view.slider.setMaximum(5000);
        rig.scriptPosition(c.positionMs);
        rig.values.RecordImmediately = c.immediate;
        rig.state.Playing = c.playing;
        rig.state.ProgrammedRunning = c.programmedRunning;
        rig.clock.set(SessionRig::at(16, 0, 0));
        rig.session.Stop();
        EXPECT_EQ(rig.view.slider.Maximum(), c.wantMaximum) << c.what;
        EXPECT_EQ(rig.mci.count("status capture position"), c.positionQueries) << c.what;
        EXPECT_EQ(rig.state.ProgrammedDone, c.programmedRunning) << c.what;
        EXPECT_FALSE(rig.state.ProgrammedRunning || rig.state.Playing) << c.what;
        EXPECT_TRUE(rig.values.RecordImmediately) << c.what;
        EXPECT_EQ(rig.values.StopTime, SessionRig::at(16, 0, 0)) << c.what;
        EXPECT_EQ(rig.sound.played, Strings{""}) << c.what;
        EXPECT_EQ(rig.view.hooks, (Strings{"selectImmediate", "hideTimes"})) << c.what;
    }
}

// Play starts the recording at the slider's value and the opened file, and returns at once
// with Stop on, Play and Pause off; the visualiser comes on when the file has played to its
// end (at once without a file, or when the file cannot be played, which is told).
TEST(SessionCommands, PlayReturnsAtOnceAndEndsWithTheFile) {
    struct Case {
        const char* what;
        std::string openedFile;
        bool playable;
        Strings messages;
    };
    const Case cases[] = {
        {"opened file", "/music/take.wav", true, {}},
        {"no opened file", "", true, {}},
        {"unplayable file",
         "/music/broken.wav",
         false,
         {"Playing file failed, file name was: /music/broken.wav\r\nChoose a WAVE file with "
          "Open."}},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        rig.scriptEmptyStatistics();
        rig.mci.script("status capture length", 0, "1000");  // something was recorded
        rig.view.slider.setPosition(7);
        rig.state.OpenedFile = c.openedFile;
        rig.sound.result = c.playable;
        rig.session.Play();
        EXPECT_EQ(rig.mci.log[0], "set capture time format ms") << c.what;
        EXPECT_EQ(rig.mci.log[1], "play capture from 7") << c.what;
        EXPECT_EQ(rig.sound.played, Strings{c.openedFile}) << c.what;
        EXPECT_EQ(rig.dialogs.messages(), c.messages) << c.what;
        EXPECT_TRUE(rig.state.Playing) << c.what;
        EXPECT_TRUE(rig.view.enabled[SessionButton::Stop]) << c.what;
        EXPECT_FALSE(rig.view.enabled[SessionButton::Play]) << c.what;
        EXPECT_FALSE(rig.view.enabled[SessionButton::Pause]) << c.what;
        const bool waits = !c.openedFile.empty() && c.playable;
        EXPECT_EQ(rig.view.vis.calls, waits ? Strings{} : Strings{"on"}) << c.what;
        // The timer runs while the file plays.
        rig.session.Tick();
        EXPECT_EQ(rig.view.statisticsUpdates, 1) << c.what;
        rig.sound.finish();
        EXPECT_EQ(rig.view.vis.calls, Strings{"on"}) << c.what;
        EXPECT_TRUE(rig.state.Playing) << c.what;
    }
}

// While an opened file plays every command works. Stop ends the play at once (the sound
// stops) and the file's end changes nothing afterwards; Reset, Options and shutdown stop the
// sound too; Record and Open leave it playing but its end no longer touches the session.
TEST(SessionCommands, CommandsDuringThePlayOfAFile) {
    struct Case {
        const char* what;
        std::function<void(SessionRig&)> command;
        bool soundStopped;
    };
    const Case cases[] = {
        {"Stop", [](SessionRig& r) { r.session.Stop(); }, true},
        {"Reset", [](SessionRig& r) { r.session.Reset(); }, true},
        {"Options",
         [](SessionRig& r) {
             r.dialogs.messageBoxAnswers = {IDOK};
             r.session.Options();
         },
         true},
        {"Exit", [](SessionRig& r) { r.session.ShutDown(); }, true},
        {"Record", [](SessionRig& r) { r.session.Record(); }, false},
        {"Open", [](SessionRig& r) { r.session.Open(); }, false},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        rig.mci.script("status capture length", 0, "1000");
        rig.state.OpenedFile = "/music/take.wav";
        rig.session.Play();
        ASSERT_TRUE(rig.sound.isPlaying()) << c.what;
        c.command(rig);
        EXPECT_EQ(!rig.sound.isPlaying(), c.soundStopped) << c.what;
        const Strings visualiser = rig.view.vis.calls;
        const auto buttons = rig.view.enabled;
        rig.sound.finish();
        EXPECT_EQ(rig.view.vis.calls, visualiser) << c.what;
        EXPECT_EQ(rig.view.enabled, buttons) << c.what;
    }
    // Stop: the buttons of a stopped recording and nothing playing.
    SessionRig rig;
    rig.mci.script("status capture length", 0, "1000");
    rig.state.OpenedFile = "/music/take.wav";
    rig.session.Play();
    rig.session.Stop();
    EXPECT_EQ(rig.sound.played, (Strings{"/music/take.wav", ""}));
    EXPECT_FALSE(rig.state.Playing);
    EXPECT_FALSE(rig.view.enabled[SessionButton::Stop]);
    EXPECT_TRUE(rig.view.enabled[SessionButton::Play]);
}

// A play of an empty recording ends at once (when the opened file, if any, ends): Stop, Play and
// Pause are as before it, Playing is false and the visualiser is not switched on. A
// recording with samples, or a length that cannot be read, plays as before.
TEST(SessionCommands, PlayOfAnEmptyRecordingEndsAtOnce) {
    struct Case {
        const char* what;
        const char* lengthReply;  // nullptr: the query fails
        std::string openedFile;
        bool endsAtOnce;
    };
    const Case cases[] = {
        {"empty", "0", "", true},
        {"empty, with an opened file", "0", "/music/take.wav", true},
        {"recorded", "66150", "", false},
        {"length unknown", nullptr, "", false},
    };
    for (const auto& c : cases) {
        for (bool startOn : {true, false}) {
            SessionRig rig;
            if (c.lengthReply)
                rig.mci.script("status capture length", 0, c.lengthReply);
            else
                rig.mci.script("status capture length", kFail);
            rig.state.OpenedFile = c.openedFile;
            for (auto b : testing::RecordingView::kButtons) rig.view.enabled[b] = startOn;
            rig.session.Play();
            rig.sound.finish();
            EXPECT_EQ(rig.sound.played, Strings{c.openedFile}) << c.what;
            EXPECT_EQ(rig.state.Playing, !c.endsAtOnce) << c.what;
            EXPECT_EQ(rig.view.enabled[SessionButton::Stop], c.endsAtOnce ? startOn : true)
                << c.what;
            EXPECT_EQ(rig.view.enabled[SessionButton::Play], c.endsAtOnce && startOn) << c.what;
            EXPECT_EQ(rig.view.enabled[SessionButton::Pause], c.endsAtOnce && startOn) << c.what;
            EXPECT_EQ(rig.view.vis.calls, c.endsAtOnce ? Strings{} : Strings{"on"}) << c.what;
        }
    }
}

// A file handed to the program is opened as Open with that file chosen; a missing file is
// told and not taken. Play then plays the file.
TEST(SessionCommands, OpenFileTakesTheFileGiven) {
    SessionRig rig;
    const std::string take = rig.path("take.wav");
    std::ofstream(take) << "RIFF";
    rig.view.enabled[SessionButton::Play] = false;
    rig.session.OpenFile(rig.path("missing.wav"));
    EXPECT_EQ(rig.dialogs.messages(),
              Strings{rig.path("missing.wav") +
                      "\r\nFile not found.\r\nCheck the file name and try again."});
    EXPECT_EQ(rig.state.OpenedFile, "");
    rig.session.OpenFile(take);
    EXPECT_EQ(rig.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(rig.state.OpenedFile, take);
    EXPECT_TRUE(rig.view.enabled[SessionButton::Play]);
    EXPECT_EQ(rig.view.vis.calls, (Strings{"off", "init", "off", "init"}));
    EXPECT_TRUE(rig.dialogs.fileDialogs.empty());
    rig.session.Play();
    EXPECT_EQ(rig.sound.played, Strings{take});
}

// Open asks for an existing WAVE file; a cancelled dialog keeps the previous file.
TEST(SessionCommands, OpenChoosesTheFileToPlay) {
    SessionRig rig;
    rig.state.OpenedFile = "/music/old.wav";
    rig.session.Open();
    EXPECT_EQ(rig.state.OpenedFile, "/music/old.wav");
    rig.dialogs.fileAnswers = {"/music/new.wav"};
    rig.session.Open();
    EXPECT_EQ(rig.state.OpenedFile, "/music/new.wav");
    ASSERT_EQ(rig.dialogs.fileDialogs.size(), 2u);
    const auto& call = rig.dialogs.fileDialogs[0];
    EXPECT_FALSE(call.save);
    EXPECT_EQ(call.request.fileName, "");
    EXPECT_EQ(call.request.title, "");
    EXPECT_EQ(call.request.filter, "Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*");
    EXPECT_EQ(call.request.filterIndex, 1);
    EXPECT_EQ(call.request.defaultExt, "WAV");
    EXPECT_EQ(call.request.flags, unsigned{platform::OFN_FILEMUSTEXIST});
    EXPECT_TRUE(rig.mci.log.empty());
}

// Save (button): the default name from the recording's times in the regional form, or from
// the MIDI file; a cancelled dialog writes nothing but still clears Unsaved and opens the
// encoder dialog with the default name.
TEST(SessionSave, ButtonDefaultNamesWhenCancelled) {
    struct Case {
        DateText dates;
        std::string midiFile;
        std::string want;
    };
    const Case cases[] = {
        {DateText("yyyy-M-d", "H:mm:ss"), "", "From_2007-5-1_15-30-00_to_2007-5-1_15-45-10"},
        {DateText("M/d/yyyy", "h:mm:ss AP"), "", "From_5-1-2007_3-30-00_PM_to_5-1-2007_3-45-10_PM"},
        {DateText("yyyy-M-d", "H:mm:ss"), "/home/a/MIDI/SONG.MID", "/home/a/wavI/SONG.wav"},
        {DateText("yyyy-M-d", "H:mm:ss"), "song.mid", "song.mid"},
    };
    for (const auto& c : cases) {
        SessionRig rig(c.dates);
        rig.clock.set(SessionRig::at(15, 30, 0));
        rig.session.Record();
        rig.clock.set(SessionRig::at(15, 45, 10));
        rig.session.Stop();
        rig.values.MidiFile = c.midiFile;
        rig.mci.log.clear();
        rig.session.SaveButton();
        EXPECT_EQ(rig.state.SaveName, c.want);
        EXPECT_EQ(rig.view.encoder.forSave, Strings{c.want});
        EXPECT_FALSE(rig.state.Unsaved);
        EXPECT_TRUE(rig.mci.log.empty()) << "nothing is saved";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.folder()), {}), 0);
        ASSERT_EQ(rig.dialogs.fileDialogs.size(), 1u);
        const auto& request = rig.dialogs.fileDialogs[0].request;
        EXPECT_TRUE(rig.dialogs.fileDialogs[0].save);
        EXPECT_EQ(request.fileName, "");
        EXPECT_EQ(request.filter, WithCompressedFilters("Wave Files (*.WAV)|*.wav|"));
        EXPECT_EQ(request.defaultExt, "WAV");
        EXPECT_EQ(request.flags, unsigned{platform::OFN_OVERWRITEPROMPT});
        EXPECT_EQ(rig.view.hooks.back(), "refresh");
    }
}

// Both saves write the chosen name without stopping (button) or after Stop (menu); only the
// button opens the encoder dialog, with the chosen name.
TEST(SessionSave, ChosenNameIsSaved) {
    for (bool menu : {false, true}) {
        SessionRig rig;
        rig.session.Record();
        const std::string name = rig.path("take.wav");
        rig.dialogs.fileAnswers = {name};
        rig.mci.log.clear();
        menu ? rig.session.SaveMenu() : rig.session.SaveButton();
        EXPECT_EQ(rig.state.SaveName, name);
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_EQ(rig.mci.count("stop capture"), menu ? 1u : 0u);
        EXPECT_EQ(rig.mci.log.back(), "save capture " + name);
        EXPECT_FALSE(rig.state.Unsaved);
        EXPECT_EQ(rig.view.encoder.forSave, menu ? Strings{} : Strings{name});
        EXPECT_EQ(rig.dialogs.fileDialogs[0].request.filter,
                  WithCompressedFilters(menu ? "Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*"
                                             : "Wave Files (*.WAV)|*.wav|"));
    }
}

// A save that fails keeps the recording unsaved; at shutdown the save dialog comes back
// until a name is written (or the user cancels), so a failed save never discards it.
TEST(SessionSave, FailedSaveKeepsTheRecordingUnsaved) {
    for (bool menu : {false, true}) {
        SessionRig rig;
        rig.session.Record();
        const std::string bad = rig.path("missing/take.wav");
        rig.mci.script("save capture " + bad, kFail);
        rig.dialogs.fileAnswers = {bad};
        menu ? rig.session.SaveMenu() : rig.session.SaveButton();
        EXPECT_TRUE(rig.state.Unsaved);
    }
    for (bool giveUp : {false, true}) {
        SessionRig rig;
        rig.session.Record();
        const std::string bad = rig.path("missing/take.wav");
        const std::string good = rig.path("take.wav");
        rig.mci.script("save capture " + bad, kFail);
        rig.dialogs.messageBoxAnswers = {IDYES};
        rig.dialogs.fileAnswers = {bad, bad};
        if (!giveUp) rig.dialogs.fileAnswers.push_back(good);
        rig.session.ShutDown();
        EXPECT_EQ(rig.dialogs.fileDialogs.size(), 3u);
        EXPECT_EQ(std::filesystem::exists(good), !giveUp);
        EXPECT_TRUE(rig.session.closed());
    }
}

// A name ending in .flac, .opus, .ogg or .mp3 (any case) is saved in that format through the
// compressed saver, which encodes a WAVE copy of the recording; a WAVE name never reaches it.
// Only a checked file counts as saved: a failed or cancelled save says so, keeps the
// recording unsaved and, at shutdown, in the spool.
TEST(SessionSave, CompressedFormatsByTheNamesExtension) {
    using Status = CompressedSaveResult::Status;
    struct Case {
        const char* name;
        std::optional<SaveFormat> format;  // nothing: saved as WAVE
        Status result;
        const char* message;  // the start of the message shown; empty: none
    };
    const Case cases[] = {
        {"take.flac", SaveFormat::Flac, Status::Saved, ""},
        {"take.OPUS", SaveFormat::Opus, Status::Saved, ""},
        {"take.ogg", SaveFormat::OggVorbis, Status::Saved, ""},
        {"take.mp3", SaveFormat::Mp3, Status::Saved, ""},
        {"take.wav", std::nullopt, Status::Saved, ""},
        {"take.aiff", std::nullopt, Status::Saved, ""},
        {"take.mp3", SaveFormat::Mp3, Status::Failed,
         "Saving file failed, file name was: @\r\nThe encoder is gone.\r\n\r\nThe recording is "
         "kept: save it again"},
        {"take.flac", SaveFormat::Flac, Status::Cancelled,
         "Saving file was cancelled, file name was: @\r\nNothing was written; the recording is "
         "kept."},
    };
    for (const Case& c : cases) {
        for (bool menu : {false, true}) {
            SessionRig rig;
            rig.session.Record();
            const std::string target = rig.path(c.name);
            rig.saver.result = {c.result, "the encoder is gone"};
            rig.dialogs.fileAnswers = {target};
            rig.mci.log.clear();
            menu ? rig.session.SaveMenu() : rig.session.SaveButton();
            const bool saved = c.result == Status::Saved;
            if (c.format) {
                ASSERT_EQ(rig.saver.calls.size(), 1u) << c.name;
                EXPECT_EQ(rig.saver.calls[0].format, *c.format) << c.name;
                EXPECT_EQ(rig.saver.calls[0].target, target) << c.name;
                EXPECT_EQ(rig.mci.log.back(), "save capture " + target + ".copy.wav") << c.name;
            } else {
                EXPECT_TRUE(rig.saver.calls.empty()) << c.name;
                EXPECT_EQ(rig.mci.log.back(), "save capture " + target) << c.name;
            }
            std::string message = c.message;
            if (const auto at = message.find('@'); at != std::string::npos)
                message.replace(at, 1, target);
            if (message.empty()) {
                EXPECT_TRUE(rig.dialogs.messageBoxes.empty()) << c.name;
            } else {
                ASSERT_EQ(rig.dialogs.messageBoxes.size(), 1u) << c.name;
                EXPECT_EQ(rig.dialogs.messageBoxes[0].text.rfind(message, 0), 0u)
                    << rig.dialogs.messageBoxes[0].text;
            }
            EXPECT_EQ(rig.state.Unsaved, !saved) << c.name;
            EXPECT_EQ(rig.state.SaveName, target);
            EXPECT_EQ(rig.view.encoder.forSave, menu ? Strings{} : Strings{target}) << c.name;
            rig.dialogs.messageBoxAnswers = {IDNO};
            rig.session.ShutDown();
            // Saved by the menu (after Stop) nothing is left to keep; otherwise the spool stays.
            EXPECT_EQ(rig.mci.count("set capture spool keep"), saved && menu ? 0u : 1u) << c.name;
        }
    }
}

// The automatic save writes the chosen format under the generated name with its extension;
// programmed steps wait while a save is being encoded.
TEST(SessionSave, AutomaticSaveInTheChosenFormat) {
    SessionRig rig;
    rig.scriptEmptyStatistics();
    rig.values.StartTime = SessionRig::at(15, 30, 0);
    rig.values.StopTime = SessionRig::at(16, 0, 0);
    rig.values.RecordImmediately = false;
    rig.values.AutoSave = true;
    rig.values.AutoSaveFormat = SaveFormat::Flac;
    rig.clock.set(SessionRig::at(15, 30, 1));
    rig.session.Tick();
    ASSERT_TRUE(rig.state.ProgrammedRunning);
    rig.clock.set(SessionRig::at(16, 0, 1));
    int ticksWhileEncoding = 0;
    rig.saver.whileEncoding = [&] {
        rig.session.Tick();
        ++ticksWhileEncoding;
    };
    rig.session.Tick();
    const std::string name = "From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.flac";
    EXPECT_EQ(ticksWhileEncoding, 1);
    ASSERT_EQ(rig.saver.calls.size(), 1u);
    EXPECT_EQ(rig.saver.calls[0].format, SaveFormat::Flac);
    EXPECT_EQ(rig.saver.calls[0].target, rig.path(name));
    EXPECT_EQ(rig.values.WaveFileName, name);
    EXPECT_EQ(rig.dialogs.messages(), Strings{"Recording has been saved\r\nFilename: " + name});
    EXPECT_EQ(rig.mci.count("stop capture"), 1u);
    EXPECT_FALSE(rig.state.Unsaved);
}

// Every recording written is told to the view once, with its file, format, start, length
// and source; a save that fails or is cancelled tells nothing. The source is the one the
// ticks saw while it recorded, kept after the stop, when the device no longer says it.
TEST(SessionSave, EachRecordingWrittenIsToldToTheView) {
    using Status = CompressedSaveResult::Status;
    enum class How { Menu, Button, Automatic };
    struct Case {
        const char* what;
        How how;
        const char* name;  // the name chosen in the dialog; null: the dialog is cancelled
        SaveFormat format;
        bool waveSaveFails;
        Status encoder;
        bool told;
    };
    const char* automatic = "From_2007-5-1_15.30.00_to_2007-5-1_16.00.00";
    const Case cases[] = {
        {"menu, WAVE", How::Menu, "take.wav", SaveFormat::Wave, false, Status::Saved, true},
        {"button, FLAC", How::Button, "take.flac", SaveFormat::Flac, false, Status::Saved, true},
        {"automatic, MP3", How::Automatic, "", SaveFormat::Mp3, false, Status::Saved, true},
        {"automatic, WAVE", How::Automatic, "", SaveFormat::Wave, false, Status::Saved, true},
        {"menu, WAVE save fails", How::Menu, "take.wav", SaveFormat::Wave, true, Status::Saved,
         false},
        {"button, Opus encoder fails", How::Button, "take.opus", SaveFormat::Opus, false,
         Status::Failed, false},
        {"automatic, FLAC cancelled", How::Automatic, "", SaveFormat::Flac, false,
         Status::Cancelled, false},
        {"automatic, WAVE save fails", How::Automatic, "", SaveFormat::Wave, true, Status::Saved,
         false},
        {"menu, dialog cancelled", How::Menu, nullptr, SaveFormat::Wave, false, Status::Saved,
         false},
    };
    for (const Case& c : cases) {
        SessionRig rig;
        rig.scriptEmptyStatistics();
        rig.mci.script("status capture source", 0, "tarvo_mic");
        rig.mci.script("status capture length", 0, "66150");  // 3 s at 22050 Hz
        rig.saver.result = {c.encoder, "the encoder is gone"};
        std::string target;
        QDateTime start;
        if (c.how == How::Automatic) {
            rig.values.StartTime = SessionRig::at(15, 30, 0);
            rig.values.StopTime = SessionRig::at(16, 0, 0);
            rig.values.RecordImmediately = false;
            rig.values.AutoSave = true;
            rig.values.AutoSaveFormat = c.format;
            target = rig.path(std::string(automatic) + "." + SaveExtension(c.format));
            start = rig.values.StartTime;
            rig.clock.set(SessionRig::at(15, 30, 1));
            rig.session.Tick();
            ASSERT_TRUE(rig.state.ProgrammedRunning) << c.what;
            rig.clock.set(SessionRig::at(15, 45, 0));
            rig.session.Tick();
            // The stop's tick no longer hears the source.
            rig.mci.script("status capture source", 0, "");
            rig.clock.set(SessionRig::at(16, 0, 1));
        } else {
            start = rig.clock.now();
            rig.session.Record();
            rig.clock.set(SessionRig::at(15, 0, 3));
            rig.session.Tick();
            rig.session.Stop();
            rig.mci.script("status capture source", 0, "");
            rig.session.Tick();
            if (c.name) {
                target = rig.path(c.name);
                rig.dialogs.fileAnswers = {target};
            }
        }
        if (c.waveSaveFails) rig.mci.script("save capture " + target, kFail);
        EXPECT_TRUE(rig.view.saved.empty()) << c.what;
        switch (c.how) {
            case How::Menu:
                rig.session.SaveMenu();
                break;
            case How::Button:
                rig.session.SaveButton();
                break;
            case How::Automatic:
                rig.session.Tick();
                EXPECT_TRUE(rig.state.ProgrammedDone) << c.what;
                break;
        }
        if (!c.told) {
            EXPECT_TRUE(rig.view.saved.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(rig.view.saved.size(), 1u) << c.what;
        const SavedRecording& saved = rig.view.saved[0];
        EXPECT_EQ(saved.path, target) << c.what;
        EXPECT_EQ(saved.format, c.format) << c.what;
        EXPECT_EQ(saved.start, start) << c.what;
        EXPECT_EQ(saved.lengthMs, 3000) << c.what;
        EXPECT_EQ(saved.source, "tarvo_mic") << c.what;
        // Later ticks and a shutdown tell nothing more.
        rig.session.Tick();
        rig.session.ShutDownWithoutQuestions();
        EXPECT_EQ(rig.view.saved.size(), 1u) << c.what;
    }
}

// Reset after a save to a name with blanks moves the file from its alias to that name.
TEST(SessionReset, MovesFileSavedUnderAliasToRequestedName) {
    SessionRig rig;
    rig.session.Record();
    rig.session.Stop();
    const std::string wanted = rig.path("my take.wav");
    rig.dialogs.fileAnswers = {wanted};
    rig.session.SaveMenu();
    const std::string alias = rig.path("MYTAKE~1.WAV");
    ASSERT_EQ(rig.mci.log.back(), "save capture " + alias);
    ASSERT_TRUE(rig.state.SavedUnderShortName);
    EXPECT_FALSE(std::filesystem::exists(wanted));

    rig.session.Reset();
    EXPECT_TRUE(std::filesystem::exists(wanted));
    EXPECT_FALSE(std::filesystem::exists(alias));
    EXPECT_FALSE(rig.state.SavedUnderShortName);
    EXPECT_EQ(rig.state.ShortSaveName, "");
    EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
}

// Reset and shutdown ask about an unsaved recording; Yes stops and offers the save dialog,
// No and Cancel go on without saving. Shutdown then always closes the device and writes the
// settings and the INI file.
TEST(SessionShutDown, QuestionAndAnswers) {
    struct Case {
        int answer;
        std::optional<std::string> chosenName;
        bool saved;
    };
    const Case cases[] = {
        {IDYES, "kept.wav", true},
        {IDYES, std::nullopt, false},
        {IDNO, std::nullopt, false},
        {IDCANCEL, std::nullopt, false},
    };
    for (bool reset : {false, true}) {
        for (const auto& c : cases) {
            SessionRig rig;
            rig.session.StartUp();
            rig.session.Record();
            rig.values.SampleRate = 44100;
            rig.values.LanguageFile = "English.lng";
            rig.dialogs.messageBoxAnswers = {c.answer};
            if (c.chosenName) rig.dialogs.fileAnswers = {rig.path(*c.chosenName)};
            rig.mci.log.clear();
            reset ? rig.session.Reset() : rig.session.ShutDown();

            ASSERT_GE(rig.dialogs.messageBoxes.size(), 1u);
            const auto& question = rig.dialogs.messageBoxes[0];
            EXPECT_EQ(question.text, "You are recording,Stop recording and Quit?");
            EXPECT_EQ(question.style, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
            EXPECT_EQ(question.title, "Confirm");
            EXPECT_EQ(rig.mci.count("stop capture"), c.answer == IDYES ? 1u : 0u);
            EXPECT_EQ(rig.dialogs.fileDialogs.size(), c.answer == IDYES ? 1u : 0u);
            if (c.answer == IDYES) {
                const auto& request = rig.dialogs.fileDialogs[0].request;
                EXPECT_EQ(request.filter,
                          WithCompressedFilters("WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*"));
                EXPECT_EQ(request.defaultExt, "wav");
                EXPECT_EQ(request.flags, unsigned{platform::OFN_OVERWRITEPROMPT});
            }
            EXPECT_EQ(std::filesystem::exists(rig.path("kept.wav")), c.saved);
            EXPECT_FALSE(rig.state.Unsaved && reset);
            if (!reset) {
                // What was not saved stays in the spool for the next start.
                EXPECT_EQ(rig.mci.count("set capture spool keep"), c.saved ? 0u : 1u);
                EXPECT_EQ(rig.mci.log.back(), "close capture");
                EXPECT_TRUE(rig.session.closed());
                EXPECT_EQ((rig.store.values[{"frmRec", "StartUp", "Rate"}]), "44100");
                EXPECT_EQ(rig.store.writes.size(), 11u);  // with the sound trigger's five
                QFile ini(QString::fromStdString(rig.iniPath()));
                ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
                EXPECT_EQ(ini.readAll(), QByteArray("[Language]\r\nEnglish.lng\r\n[Font]\r\n\r\n"));
            }
        }
    }
}

// Without an unsaved recording shutdown asks nothing; ticks after it do nothing.
TEST(SessionShutDown, NoQuestionAndNoTicksAfterwards) {
    SessionRig rig;
    rig.session.ShutDown();
    EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
    EXPECT_EQ(rig.mci.log, Strings{"close capture"});
    rig.session.Tick();
    EXPECT_EQ(rig.mci.log, Strings{"close capture"});
    rig.session.ShutDown();
    EXPECT_EQ(rig.mci.log, Strings{"close capture"});
}

// Shutdown keeps in the spool exactly a recording that no save has written since it grew,
// whether or not Unsaved is set; an empty or discarded device keeps nothing.
TEST(SessionShutDown, KeepsWhatNoSaveWrote) {
    struct Case {
        const char* what;
        std::function<void(SessionRig&)> before;
        bool kept;
    };
    auto saveMenu = [](SessionRig& r) {
        r.dialogs.fileAnswers = {r.path("a.wav")};
        r.session.SaveMenu();
    };
    const Case cases[] = {
        {"nothing recorded", [](SessionRig&) {}, false},
        {"saved",
         [&](SessionRig& r) {
             r.session.Record();
             saveMenu(r);
         },
         false},
        {"save button cancelled",
         [](SessionRig& r) {
             r.session.Record();
             r.session.Stop();
             r.session.SaveButton();
         },
         true},
        {"saved by the button while recording",
         [](SessionRig& r) {
             r.session.Record();
             r.dialogs.fileAnswers = {r.path("a.wav")};
             r.session.SaveButton();
         },
         true},
        {"saved by the button after Stop",
         [](SessionRig& r) {
             r.session.Record();
             r.session.Stop();
             r.dialogs.fileAnswers = {r.path("a.wav")};
             r.session.SaveButton();
         },
         false},
        {"saved, then resumed",
         [&](SessionRig& r) {
             r.session.Record();
             saveMenu(r);
             r.view.slider.setPosition(1);
             r.session.Pause();
         },
         true},
        {"failed save",
         [](SessionRig& r) {
             r.session.Record();
             r.mci.script("save capture " + r.path("a.wav"), kFail);
             r.dialogs.fileAnswers = {r.path("a.wav")};
             r.session.SaveMenu();
             r.state.Unsaved = false;
         },
         true},
        {"discarded by Reset",
         [](SessionRig& r) {
             r.session.Record();
             r.dialogs.messageBoxAnswers = {IDNO};
             r.session.Reset();
         },
         false},
        {"programmed, stopped by hand",
         [](SessionRig& r) {
             r.values.RecordImmediately = false;
             r.values.StartTime = SessionRig::at(14, 0, 0);
             r.values.StopTime = SessionRig::at(16, 0, 0);
             r.session.Tick();
             r.session.Stop();
         },
         true},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        c.before(rig);
        rig.dialogs.messageBoxAnswers = {IDCANCEL};
        rig.mci.log.clear();
        rig.session.ShutDown();
        EXPECT_EQ(rig.mci.count("set capture spool keep"), c.kept ? 1u : 0u) << c.what;
        EXPECT_EQ(rig.mci.log.back(), "close capture") << c.what;
    }
}

// The end of the desktop session (logout, SIGTERM) shuts down without a question, keeps the
// unsaved recording and writes the settings, also while the Exit question is open; the
// answer given afterwards to that question changes nothing.
TEST(SessionShutDown, WithoutQuestionsKeepsTheRecording) {
    for (bool duringQuestion : {false, true}) {
        SessionRig rig;
        rig.session.StartUp();
        rig.session.Record();
        rig.values.SampleRate = 44100;
        rig.mci.log.clear();
        if (duringQuestion) {
            rig.dialogs.messageBoxAnswers = {IDYES};
            rig.dialogs.fileAnswers = {rig.path("late.wav")};
            rig.dialogs.whileOpen = [&](const std::string&) {
                rig.session.ShutDownWithoutQuestions();
            };
            rig.session.ShutDown();
            EXPECT_EQ(rig.dialogs.messageBoxes.size(), 1u);
        } else {
            rig.session.ShutDownWithoutQuestions();
            EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
        }
        EXPECT_TRUE(rig.session.closed());
        EXPECT_FALSE(rig.session.shuttingDown());
        EXPECT_EQ(rig.mci.log, (Strings{"set capture spool keep", "close capture"}))
            << duringQuestion;
        EXPECT_FALSE(std::filesystem::exists(rig.path("late.wav")));
        EXPECT_EQ((rig.store.values[{"frmRec", "StartUp", "Rate"}]), "44100");
        EXPECT_EQ(rig.store.writes.size(), 11u);  // with the sound trigger's five
        EXPECT_TRUE(QFile::exists(QString::fromStdString(rig.iniPath())));
    }
}

// An end signal while a message box of the start-up is open (here: the capture device could
// not be opened) ends the session there: the rest of the start-up does not run, and the
// settings store and the INI file are not overwritten with values that were never read.
TEST(SessionShutDown, DuringStartUpWritesNothingItHasNotRead) {
    SessionRig rig;
    rig.store.values[{"frmRec", "StartUp", "Rate"}] = "44100";
    rig.mci.script("open new type waveaudio alias capture", kFail);
    rig.dialogs.whileOpen = [&](const std::string&) { rig.session.ShutDownWithoutQuestions(); };
    rig.session.StartUp();
    EXPECT_TRUE(rig.session.closed());
    EXPECT_TRUE(rig.store.writes.empty());
    EXPECT_EQ((rig.store.values[{"frmRec", "StartUp", "Rate"}]), "44100");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(rig.iniPath())));
    EXPECT_TRUE(rig.view.hooks.empty());
}

// Reset and Options return to an empty recording on demand with the stored settings;
// Options asks first, keeps the MIDI file and shows the options dialog; Cancel changes
// nothing.
TEST(SessionReset, ResetAndOptionsReloadSettings) {
    for (const char* command : {"Reset", "Options", "Options cancelled"}) {
        const bool options = command[0] == 'O';
        const bool cancelled = std::string(command).ends_with("cancelled");
        SessionRig rig;
        rig.store.values[{"frmRec", "StartUp", "Rate"}] = "11025";
        rig.session.Record();
        rig.session.Stop();
        rig.state.Unsaved = false;
        rig.view.slider.setMaximum(5000);
        rig.view.slider.setPosition(300);
        rig.values.SampleRate = 48000;
        rig.values.MidiFile = "/music/SONG.MID";
        rig.values.RecordImmediately = false;
        rig.state.ProgrammedDone = rig.state.Playing = true;
        rig.dialogs.messageBoxAnswers = {cancelled ? IDCANCEL : IDOK};
        rig.view.onShowOptions = [&] { EXPECT_EQ(rig.values.SampleRate, 11025); };
        rig.mci.log.clear();
        rig.view.hooks.clear();
        options ? rig.session.Options() : rig.session.Reset();

        if (cancelled) {
            EXPECT_EQ(rig.dialogs.messages(),
                      Strings{"If you continue,Tarvo options will be lost!"});
            EXPECT_EQ(rig.dialogs.messageBoxes[0].style, platform::MB_OKCANCEL);
            EXPECT_EQ(rig.dialogs.messageBoxes[0].title, "Tarvo");
            EXPECT_TRUE(rig.mci.log.empty());
            EXPECT_EQ(rig.view.slider.Maximum(), 5000);
            EXPECT_EQ(rig.values.SampleRate, 48000);
            EXPECT_TRUE(rig.view.hooks.empty());
            continue;
        }
        // Options keeps the recording no save wrote for the recovery question first.
        const Strings opening =
            options ? Strings{"set capture spool keep", "close all"} : Strings{"close all"};
        EXPECT_EQ(Strings(rig.mci.log.begin(), rig.mci.log.begin() + opening.size()), opening)
            << command;
        EXPECT_EQ(rig.view.slider.Maximum(), 10) << command;
        EXPECT_EQ(rig.view.slider.Position(), 0) << command;
        EXPECT_EQ(rig.values.SampleRate, 11025) << command;
        EXPECT_TRUE(rig.values.RecordImmediately) << command;
        EXPECT_FALSE(rig.state.ProgrammedDone || rig.state.Playing) << command;
        EXPECT_EQ(rig.values.MidiFile, options ? "/music/SONG.MID" : "") << command;
        const Strings optionsHooks{"reload", "selectImmediate", "refresh", "showOptions"};
        EXPECT_EQ(rig.view.hooks, options ? optionsHooks : Strings{}) << command;
    }
}

// Options (once its warning is accepted) starts over with a new device, but a recording no
// save has written is kept for the recovery question exactly as quitting keeps it, whether
// it was stopped or still running; a saved one, or none, is not.
TEST(SessionReset, OptionsKeepsAnUnsavedRecordingForRecovery) {
    struct Case {
        const char* what;
        std::function<void(SessionRig&)> before;
        bool kept;
    };
    const Case cases[] = {
        {"stopped",
         [](SessionRig& r) {
             r.session.Record();
             r.session.Stop();
         },
         true},
        {"still recording", [](SessionRig& r) { r.session.Record(); }, true},
        {"saved",
         [](SessionRig& r) {
             r.session.Record();
             r.dialogs.fileAnswers = {r.path("a.wav")};
             r.session.SaveMenu();
         },
         false},
        {"nothing recorded", [](SessionRig&) {}, false},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        c.before(rig);
        rig.mci.log.clear();
        rig.dialogs.messageBoxAnswers = {IDOK};
        rig.session.Options();
        const Strings opening =
            c.kept ? Strings{"set capture spool keep", "close all"} : Strings{"close all"};
        ASSERT_GE(rig.mci.log.size(), opening.size()) << c.what;
        EXPECT_EQ(Strings(rig.mci.log.begin(), rig.mci.log.begin() + opening.size()), opening)
            << c.what;
        // The new device holds nothing to keep at the next exit.
        rig.mci.log.clear();
        rig.dialogs.messageBoxAnswers = {IDNO};
        rig.session.ShutDown();
        EXPECT_EQ(rig.mci.count("set capture spool keep"), 0u) << c.what;
    }
}

// Opening Draw switches the visualiser on; Closing Draw switches it off and re-initialises it.
TEST(SessionCommands, DrawSwitches) {
    SessionRig rig;
    rig.session.OpeningDraw();
    rig.session.ClosingDraw();
    EXPECT_EQ(rig.view.vis.calls, (Strings{"on", "off", "init"}));
}

}  // namespace
}  // namespace tarvo
