#include <gtest/gtest.h>

#include <filesystem>

#include "session/session.h"
#include "session/sessionrig.h"

namespace tarvo {
namespace {

using testing::SessionRig;
using testing::Strings;

constexpr std::uint32_t kFail = platform::MCIERR_HARDWARE;
const std::string kEmptyStatistics =
    "Length recording  0 s (0 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n";
const std::string kTimes = "Start time:  2007-5-1 15:30:00\r\nStop time:  2007-5-1 16:00:00";
const std::string kReminder = "Recording is ready\r\nDon't forget to Save WAV file.....";

// A rig with programmed times 15:30:00 to 16:00:00 and the clock at `now`.
void program(SessionRig& rig, bool programmed, bool autoSave, const QDateTime& now) {
    rig.scriptEmptyStatistics();
    rig.values.StartTime = SessionRig::at(15, 30, 0);
    rig.values.StopTime = SessionRig::at(16, 0, 0);
    rig.values.RecordImmediately = !programmed;
    rig.values.AutoSave = autoSave;
    rig.clock.set(now);
    if (programmed) rig.view.enabled[SessionButton::Record] = false;
}

// On demand the panel holds only the two statistics lines; the options dialog's times
// label gets the times text, and is written only when it differs.
TEST(AutoTimes, OnDemandShowsStatisticsOnly) {
    SessionRig rig;
    program(rig, false, true, SessionRig::at(17, 0, 0));
    rig.session.Tick();
    rig.session.Tick();
    EXPECT_EQ(rig.view.statistics, kEmptyStatistics);
    EXPECT_EQ(rig.view.timesLabel, kTimes);
    EXPECT_EQ(rig.view.timesLabelWrites, 1);
    EXPECT_EQ(rig.mci.count("status capture length"), 4u);
    EXPECT_EQ(rig.mci.count("record capture"), 0u);
    EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
}

// While programmed recording waits, the panel adds the mode with its save choice in corner
// brackets and the times.
TEST(AutoTimes, ProgrammedPanelText) {
    struct Case {
        bool autoSave;
        DateText dates;
        std::string want;
    };
    const Case cases[] = {
        {true, DateText("yyyy-M-d", "H:mm:ss"),
         kEmptyStatistics + "Programmed recording 『Automatic save』\r\n\r\n" + kTimes},
        {false, DateText("yyyy-M-d", "H:mm:ss"),
         kEmptyStatistics + "Programmed recording 『Manual save』\r\n\r\n" + kTimes},
        {true, DateText("M/d/yyyy", "h:mm:ss AP"),
         kEmptyStatistics +
             "Programmed recording 『Automatic save』\r\n\r\nStart time:  5/1/2007 3:30:00 "
             "PM\r\nStop time:  5/1/2007 4:00:00 PM"},
    };
    for (const auto& c : cases) {
        SessionRig rig(c.dates);
        program(rig, true, c.autoSave, SessionRig::at(15, 0, 0));
        rig.session.Tick();
        EXPECT_EQ(rig.view.statistics, c.want);
        EXPECT_EQ(rig.view.timesLabel, c.want.substr(c.want.find("Start time")));
        EXPECT_EQ(rig.mci.count("record capture"), 0u);
    }
}

// The times text follows every change of the times and of the date form (a language
// change replaces the form in place) from one tick to the next.
TEST(AutoTimes, TimesTextFollowsTheTimesAndTheDateForm) {
    SessionRig rig;
    program(rig, true, true, SessionRig::at(15, 0, 0));
    rig.session.Tick();
    EXPECT_EQ(rig.view.timesLabel, kTimes);
    rig.values.StopTime = SessionRig::at(16, 45, 0);
    rig.session.Tick();
    EXPECT_EQ(rig.view.timesLabel,
              "Start time:  2007-5-1 15:30:00\r\nStop time:  2007-5-1 16:45:00");
    rig.dates = DateText("M/d/yyyy", "h:mm:ss AP");
    rig.session.Tick();
    EXPECT_EQ(rig.view.timesLabel,
              "Start time:  5/1/2007 3:30:00 PM\r\nStop time:  5/1/2007 4:45:00 PM");
    EXPECT_NE(rig.view.statistics.find(rig.view.timesLabel), std::string::npos);
}

// A start time one second ahead: nothing at exactly that time (strictly later is needed),
// the recording starts at the next tick, once, with its buttons, leaving the slider, Unsaved,
// the start time and the visualiser alone.
TEST(AutoTimes, ProgrammedStartIsStrictlyLater) {
    SessionRig rig;
    program(rig, true, true, SessionRig::at(15, 29, 59));
    rig.view.slider.setPosition(4);
    rig.session.Tick();
    rig.clock.set(SessionRig::at(15, 30, 0));
    rig.session.Tick();
    EXPECT_EQ(rig.mci.count("record capture"), 0u);
    rig.clock.advanceMs(200);
    rig.session.Tick();
    rig.clock.advanceMs(200);
    rig.session.Tick();
    EXPECT_EQ(rig.mci.count("close all"), 1u);
    EXPECT_EQ(rig.mci.count("record capture"), 1u);
    EXPECT_TRUE(rig.state.ProgrammedRunning);
    EXPECT_TRUE(rig.view.enabled[SessionButton::Stop]);
    EXPECT_FALSE(rig.view.enabled[SessionButton::Play] || rig.view.enabled[SessionButton::Save] ||
                 rig.view.enabled[SessionButton::Record]);
    EXPECT_TRUE(rig.view.enabled[SessionButton::Pause]);
    EXPECT_EQ(rig.view.slider.Position(), 4);
    EXPECT_FALSE(rig.state.Unsaved);
    EXPECT_EQ(rig.values.StartTime, SessionRig::at(15, 30, 0));
    EXPECT_TRUE(rig.view.vis.calls.empty());
}

// The programmed stop in each save mode: automatic save into the working folder under the
// generated name with its message, or the reminder; a failed automatic save is not announced
// as saved and leaves the recording marked unsaved. Then the session is back on demand.
TEST(AutoTimes, ProgrammedStopSavesOrReminds) {
    struct Case {
        const char* what;
        bool autoSave;
        bool saveFails;
        DateText dates;
        std::string fileName;  // empty: no automatic save
    };
    const std::string isoName = "From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.wav";
    const Case cases[] = {
        {"automatic", true, false, DateText("yyyy-M-d", "H:mm:ss"), isoName},
        {"automatic, slashes", true, false, DateText("M/d/yyyy", "h:mm:ss AP"),
         "From_5-1-2007_3.30.00_PM_to_5-1-2007_4.00.00_PM.wav"},
        {"automatic, failing", true, true, DateText("yyyy-M-d", "H:mm:ss"), isoName},
        {"manual", false, false, DateText("yyyy-M-d", "H:mm:ss"), ""},
    };
    for (const auto& c : cases) {
        SessionRig rig(c.dates);
        program(rig, true, c.autoSave, SessionRig::at(15, 30, 1));
        rig.session.Tick();
        ASSERT_TRUE(rig.state.ProgrammedRunning) << c.what;
        rig.scriptPosition(1'800'000);
        const std::string path = rig.path(c.fileName);
        if (c.saveFails) rig.mci.script("save capture " + path, kFail);
        rig.clock.set(SessionRig::at(16, 0, 1));
        rig.session.Tick();

        Strings wantMessages;
        if (c.fileName.empty() || c.saveFails) {
            if (c.saveFails) wantMessages.push_back("Saving file failed, file name was: " + path);
            wantMessages.push_back(kReminder);
        } else {
            wantMessages.push_back("Recording has been saved\r\nFilename: " + c.fileName);
        }
        EXPECT_EQ(rig.dialogs.messages(), wantMessages) << c.what;
        EXPECT_EQ(rig.mci.count("save capture " + path), c.fileName.empty() ? 0u : 1u) << c.what;
        const bool written = !c.fileName.empty() && !c.saveFails;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.folder()), {}),
                  written ? 1 : 0)
            << c.what;
        if (written) {
            EXPECT_TRUE(std::filesystem::exists(path)) << c.what;
        }
        if (!c.fileName.empty()) {
            EXPECT_EQ(rig.values.WaveFileName, c.fileName) << c.what;
        }
        // A recording that was not written waits for the user's Save; Exit asks first.
        EXPECT_EQ(rig.state.Unsaved, c.saveFails || !c.autoSave) << c.what;
        EXPECT_EQ(rig.view.slider.Maximum(), 1'800'000) << c.what;
        EXPECT_TRUE(rig.view.enabled[SessionButton::Save] && rig.view.enabled[SessionButton::Play])
            << c.what;
        EXPECT_FALSE(rig.view.enabled[SessionButton::Stop]) << c.what;
        EXPECT_TRUE(rig.state.ProgrammedDone && !rig.state.ProgrammedRunning) << c.what;
        EXPECT_TRUE(rig.values.RecordImmediately) << c.what;
        EXPECT_TRUE(rig.view.enabled[SessionButton::Record]) << c.what;

        rig.clock.advanceMs(200);
        rig.session.Tick();
        EXPECT_EQ(rig.view.statistics, kEmptyStatistics) << c.what;
        EXPECT_EQ(rig.mci.count("stop capture"), 1u) << c.what;
    }
}

// Both times already past: start and stop in the same tick, the near-empty recording saved.
// A stop time before the start time stops the idle device and never starts.
TEST(AutoTimes, PastTimesStartAndStopInOneTick) {
    struct Case {
        QDateTime start, stop, now;
        std::size_t records;
    };
    const Case cases[] = {
        {SessionRig::at(15, 0, 0), SessionRig::at(15, 10, 0), SessionRig::at(15, 20, 0), 1},
        {SessionRig::at(15, 30, 0), SessionRig::at(15, 20, 0), SessionRig::at(15, 25, 0), 0},
    };
    for (const auto& c : cases) {
        SessionRig rig;
        program(rig, true, true, c.now);
        rig.values.StartTime = c.start;
        rig.values.StopTime = c.stop;
        rig.scriptPosition(0);
        rig.session.Tick();
        EXPECT_EQ(rig.mci.count("record capture"), c.records);
        EXPECT_EQ(rig.mci.count("stop capture"), 1u);
        EXPECT_EQ(rig.view.slider.Maximum(), 10);
        ASSERT_EQ(rig.dialogs.messages().size(), 1u);
        EXPECT_TRUE(rig.dialogs.messages()[0].starts_with("Recording has been saved"));
        rig.clock.set(SessionRig::at(15, 40, 0));
        rig.session.Tick();
        EXPECT_EQ(rig.mci.count("record capture"), c.records);
    }
}

// A manual Stop during a programmed recording ends the session: no second stop or save
// when the stop time comes, and the session is back on demand.
TEST(AutoTimes, ManualStopEndsProgrammedSession) {
    SessionRig rig;
    program(rig, true, true, SessionRig::at(15, 30, 1));
    rig.session.Tick();
    rig.scriptPosition(600'000);
    rig.clock.set(SessionRig::at(15, 40, 0));
    rig.session.Stop();
    EXPECT_TRUE(rig.state.ProgrammedDone);
    EXPECT_TRUE(rig.values.RecordImmediately);
    EXPECT_TRUE(rig.view.enabled[SessionButton::Record]);
    EXPECT_EQ(rig.view.slider.Maximum(), 600'000);
    rig.clock.set(SessionRig::at(16, 0, 1));
    rig.session.Tick();
    EXPECT_EQ(rig.mci.count("stop capture"), 1u);
    EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
    EXPECT_EQ(rig.view.statistics, kEmptyStatistics);
}

// Ticks that run while an earlier tick's message box is open: they keep showing the
// programmed text, never start or stop a second time, and a failing statistics query does
// not pile up message boxes.
TEST(AutoTimes, TicksInsideMessageBoxes) {
    {
        SessionRig rig;
        program(rig, true, true, SessionRig::at(15, 30, 1));
        rig.mci.scriptOnce("open new type waveaudio alias capture", kFail);
        rig.dialogs.whileOpen = [&](const std::string&) {
            rig.clock.advanceMs(200);
            rig.session.Tick();
        };
        rig.session.Tick();
        EXPECT_EQ(rig.mci.count("record capture"), 1u);
        EXPECT_EQ(rig.dialogs.messages(), Strings{"Opening new wave failed!"});

        rig.clock.set(SessionRig::at(16, 0, 1));
        Strings panelWhileOpen;
        rig.dialogs.whileOpen = [&](const std::string&) {
            rig.session.Tick();
            panelWhileOpen.push_back(rig.view.statistics);
        };
        rig.session.Tick();
        EXPECT_EQ(rig.mci.count("stop capture"), 1u);
        EXPECT_EQ(rig.mci.count("save capture " +
                                rig.path("From_2007-5-1_15.30.00_to_2007-5-1_16.00.00.wav")),
                  1u);
        ASSERT_EQ(panelWhileOpen.size(), 1u);
        EXPECT_NE(panelWhileOpen[0].find("Programmed recording"), std::string::npos);
    }
    {
        SessionRig rig;
        program(rig, false, true, SessionRig::at(15, 0, 0));
        rig.mci.script("status capture length", kFail);
        rig.dialogs.whileOpen = [&](const std::string&) { rig.session.Tick(); };
        rig.session.Tick();
        EXPECT_EQ(rig.dialogs.messages(),
                  (Strings{"Finding length recording in milliseconds failed!",
                           "Finding length recording in bytes failed!"}));
    }
}

}  // namespace
}  // namespace tarvo
