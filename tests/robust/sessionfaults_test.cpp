#include <gtest/gtest.h>

#include <string>

#include "session/sessionrig.h"

using namespace tarvo;
using tarvo::testing::SessionRig;

namespace {

const std::string kStatistics =
    "Length recording  0 s (0 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n";

// The dropout line follows the statistics only when the device counted dropouts.
TEST(SessionFaults, DropoutLineAfterTheStatistics) {
    struct Case {
        const char* count;
        const char* lengthMs;
        std::string line;
    };
    const Case cases[] = {
        {"0", "0", ""},
        {"1", "120", "Input dropouts: 1 (0.12 s filled with silence)\r\n"},
        {"3", "2500", "Input dropouts: 3 (2.5 s filled with silence)\r\n"},
    };
    for (const Case& c : cases) {
        SessionRig rig;
        rig.scriptEmptyStatistics();
        rig.mci.script("status capture dropouts", 0, c.count);
        rig.mci.script("status capture dropoutlength", 0, c.lengthMs);
        rig.mci.script("status capture fault", 0, "none");
        rig.session.Tick();
        EXPECT_EQ(rig.view.statistics, kStatistics + c.line) << c.count;
        EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
        // The time format is left at bytes, as the statistics leave it.
        EXPECT_EQ(rig.mci.log.back(), "status capture fault");
        if (c.line.empty()) continue;
        const auto at =
            std::find(rig.mci.log.begin(), rig.mci.log.end(), "status capture dropoutlength");
        ASSERT_NE(at, rig.mci.log.end());
        EXPECT_EQ(*(at - 1), "set capture time format ms");
        EXPECT_EQ(*(at + 1), "set capture time format bytes");
    }
}

// The clipping line comes after the dropout line, only when recorded blocks clipped.
TEST(SessionFaults, ClippedBlocksLineAfterTheDropouts) {
    const std::pair<const char*, std::string> cases[] = {
        {"0", ""},
        {"", ""},
        {"12", "Clipped blocks: 12 (the input reached full scale; lower the recording level)\r\n"},
    };
    for (const auto& [count, line] : cases) {
        SessionRig rig;
        rig.scriptEmptyStatistics();
        rig.mci.script("status capture dropouts", 0, "1");
        rig.mci.script("status capture dropoutlength", 0, "500");
        rig.mci.script("status capture clippedblocks", 0, count);
        rig.session.Tick();
        EXPECT_EQ(rig.view.statistics,
                  kStatistics + "Input dropouts: 1 (0.5 s filled with silence)\r\n" + line)
            << count;
    }
}

// A recording that stopped by itself is told once, with the cause and the folder, and the
// session stops it so that Save is offered.
TEST(SessionFaults, StoppedRecordingIsToldOnceAndStopped) {
    struct Case {
        const char* fault;
        const char* text;
    };
    const Case cases[] = {
        {"diskfull",
         "Recording stopped: the disk is full.\r\nWhile it runs, the recording is held in "
         "/var/spool/x, and that disk has no room left.\r\nWhat was recorded until then is "
         "kept: stop, then save it, if need be on another disk."},
        {"diskerror",
         "Recording stopped: the recording could not be written to /var/spool/x.\r\nWhat was "
         "recorded until then is kept: stop, then save it, if need be on another disk."},
        {"inputlost",
         "Recording stopped: the sound input was lost (the sound server ended or the device "
         "went away).\r\nWhat was recorded until then is kept: stop, then save it, if need be "
         "on another disk."},
    };
    for (const Case& c : cases) {
        SessionRig rig;
        rig.scriptEmptyStatistics();
        rig.session.Record();
        rig.mci.script("status capture fault", 0, c.fault);
        rig.mci.script("status capture spoolfolder", 0, "/var/spool/x");
        rig.mci.log.clear();
        rig.session.Tick();
        ASSERT_EQ(rig.dialogs.messageBoxes.size(), 1u) << c.fault;
        EXPECT_EQ(rig.dialogs.messageBoxes[0].text, c.text);
        EXPECT_EQ(rig.dialogs.messageBoxes[0].title, "Tarvo");
        EXPECT_EQ(rig.mci.count("stop capture"), 1u) << c.fault;
        EXPECT_TRUE(rig.view.enabled[SessionButton::Save]) << c.fault;
        EXPECT_FALSE(rig.view.enabled[SessionButton::Stop]) << c.fault;
        // The fault stays until the next recording, but is told only once.
        rig.session.Tick();
        EXPECT_EQ(rig.dialogs.messageBoxes.size(), 1u) << c.fault;
        EXPECT_EQ(rig.mci.count("stop capture"), 1u) << c.fault;
    }
}

// A programmed recording stopped by a fault runs the programmed stop's own steps: saved
// automatically where chosen, otherwise the reminder and Unsaved, so Exit asks about it; in
// both cases the session returns to recording on demand and the tick reports the fault.
TEST(SessionFaults, ProgrammedRecordingStoppedByAFaultIsSavedOrKept) {
    for (bool autoSave : {true, false}) {
        SCOPED_TRACE(autoSave ? "automatic save" : "manual save");
        SessionRig rig;
        rig.scriptEmptyStatistics();
        rig.mci.script("status capture fault", 0, "none");
        rig.values.AutoSave = autoSave;
        rig.values.RecordImmediately = false;
        rig.values.StartTime = SessionRig::at(14, 59, 0);
        rig.values.StopTime = SessionRig::at(15, 30, 0);
        rig.session.Tick();
        ASSERT_TRUE(rig.state.ProgrammedRunning);
        rig.mci.script("status capture fault", 0, "diskfull");
        const TickOutcome outcome = rig.session.Tick();
        EXPECT_TRUE(outcome.stoppedByFault);
        EXPECT_EQ(outcome.programmedStop, autoSave ? TickOutcome::ProgrammedStop::Saved
                                                   : TickOutcome::ProgrammedStop::Reminded);
        EXPECT_FALSE(rig.state.ProgrammedRunning);
        EXPECT_TRUE(rig.state.ProgrammedDone);
        EXPECT_TRUE(rig.values.RecordImmediately);
        const std::string name = "From_2007-5-1_14.59.00_to_2007-5-1_15.30.00.wav";
        EXPECT_EQ(rig.mci.count("save capture " + rig.path(name)), autoSave ? 1u : 0u);
        const auto messages = rig.dialogs.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1], autoSave
                                   ? "Recording has been saved\r\nFilename: " + name
                                   : "Recording is ready\r\nDon't forget to Save WAV file.....");
        EXPECT_EQ(rig.state.Unsaved, !autoSave);
        // Exit asks about the recording only when it was not saved.
        rig.dialogs.messageBoxAnswers = {platform::IDCANCEL};
        rig.session.ShutDown();
        EXPECT_EQ(rig.dialogs.messages().size(), autoSave ? 2u : 3u);
        EXPECT_EQ(rig.mci.count("set capture spool keep"), autoSave ? 0u : 1u);
    }
}

}  // namespace
