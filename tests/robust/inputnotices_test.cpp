/*
 * Checks how the capture engine words its Messages-panel lines and its RF64 save notice, and how
 * the console's InputNotes reports changes in input state. Each engine test builds a fresh Rig, so
 * no scripted MCI replies or message boxes carry over from one case to the next. The engine gets
 * its answers only from `status capture ...` replies scripted on the fake MCI. ConsoleNotesOnce
 * instead passes a series of InputStatus values to one InputNotes whose memory persists between
 * calls, so the order of its calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture/captureengine.h"
#include "cli/inputnotes.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "platform/stdfs/stdfilesystem.h"

using namespace tarvo;

namespace {

// `wave` is declared last because members are built in declaration order, so every object it takes
// by reference already exists when it is constructed.
struct Rig {
    fakes::FakeMci mci;
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState session;
    CaptureEngine wave{mci, dialogs, files, values, session};
};

// The Messages panel's lines about the input come before the dropout line: the server
// away, the source recorded from and how it last changed (gone, moved by another program,
// back; nothing for the program's own choice), and the disk's room ahead under 10 minutes,
// with the spool folder.
TEST(InputNotices, PanelLines) {
    struct Case {
        const char* name;
        const char* input;
        const char* source;
        const char* change;  // the device's "sourcechange" reply
        // The cases point to whole minutes rounded down: 599 gives "about 9 minutes", 119 gives
        // "about 1 minute", and 59 gives "less than a minute". 601 and an empty reply give no disk
        // line.
        const char* spaceLeft;
        std::string lines;
    };
    // When no source is reported ("waiting", "one minute"), no "Recording from" line appears. The
    // "waiting" case also shows that a pending source change is not reported while the server is
    // away.
    const Case cases[] = {
        {"quiet", "ok", "mic", "0", "601", "Recording from mic\r\n"},
        {"waiting",
         "waiting",
         "",
         "1 gone mic",
         "",
         "Sound server gone: waiting for it to return (the wait is recorded as silence)\r\n"},
        {"gone",
         "ok",
         "sine",
         "1 gone mic",
         "",
         "Recording from sine\r\nSource mic went away: recording goes on from sine\r\n"},
        {"moved",
         "ok",
         "monitor",
         "2 moved sine",
         "",
         "Recording from monitor\r\nThe recording now comes from monitor (moved by another "
         "program)\r\n"},
        {"back",
         "ok",
         "mic",
         "2 back sine",
         "",
         "Recording from mic\r\nSource mic is back: recording goes on from it\r\n"},
        {"chosen", "ok", "line in", "3 chosen mic", "", "Recording from line in\r\n"},
        {"ten minutes",
         "ok",
         "mic",
         "0",
         "599",
         "Recording from mic\r\nDisk space left for about 9 minutes of recording in /spool\r\n"},
        {"one minute",
         "ok",
         "",
         "0",
         "119",
         "Disk space left for about 1 minute of recording in /spool\r\n"},
        {"under a minute",
         "ok",
         "",
         "0",
         "59",
         "Disk space left for less than a minute of recording in /spool\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Rig for each case keeps the replies scripted for the previous case from being
        // seen.
        Rig rig;
        rig.mci.script("status capture input", 0, c.input);
        rig.mci.script("status capture source", 0, c.source);
        rig.mci.script("status capture sourcechange", 0, c.change);
        rig.mci.script("status capture spaceleft", 0, c.spaceLeft);
        rig.mci.script("status capture spoolfolder", 0, "/spool");
        // Each case has the same single 500 ms dropout, so every expected text ends with the same
        // line showing it as 0.5 s.
        rig.mci.script("status capture dropouts", 0, "1");
        rig.mci.script("status capture dropoutlength", 0, "500");
        EXPECT_EQ(rig.wave.DropoutText(),
                  c.lines + "Input dropouts: 1 (0.5 s filled with silence)\r\n");
        // Building the panel text must only return lines and never open a message box.
        EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
    }
}

// A save the device had to write as RF64 is told once, with the name asked for; a plain
// WAVE save tells nothing.
TEST(InputNotices, Rf64SaveIsTold) {
    for (const bool rf64 : {false, true}) {
        Rig rig;
        // The save reply "rf64" means the device wrote RF64, and an empty reply means a plain WAVE
        // file.
        rig.mci.script("save capture /tmp/take.wav", 0, rf64 ? "rf64" : "");
        EXPECT_EQ(rig.wave.SaveCapture("/tmp/take.wav"), CaptureOutcome::Done);
        EXPECT_EQ(rig.dialogs.messageBoxes.size(), rf64 ? 1u : 0u);
        if (rf64)
            EXPECT_EQ(rig.dialogs.messageBoxes[0].text, CaptureEngine::Rf64Notice("/tmp/take.wav"));
    }
}

// tarvo-cli says each change once: gone, back, moved (its own choices silently); the disk
// warning at 10 minutes and again at 1 minute, and never twice for the same threshold.
TEST(InputNotices, ConsoleNotesOnce) {
    cli::InputNotes notes;
    const auto status = [](bool waiting, const char* source, std::uint64_t changes,
                           SourceChange change, const char* from,
                           std::optional<std::uint64_t> left = std::nullopt) {
        InputStatus s;
        s.waiting = waiting;
        s.source = source;
        s.sourceChanges = changes;
        s.change = change;
        s.changedFrom = from;
        s.secondsLeft = left;
        s.spoolFolder = "/spool";
        return s;
    };
    using enum SourceChange;
    // The first status only sets the baseline, so nothing is reported.
    EXPECT_EQ(notes.update(status(false, "mic", 0, None, "")), "");
    EXPECT_EQ(notes.update(status(true, "", 0, None, "")),
              "the sound server is gone; waiting for it to return (the wait is recorded as "
              "silence).");
    // The change count rises while the server is still away, but that change is held back. On
    // return, both notes come together, joined by "\n".
    EXPECT_EQ(notes.update(status(true, "", 1, Gone, "mic")), "");
    EXPECT_EQ(notes.update(status(false, "sine", 1, Gone, "mic")),
              "the sound server is back; recording goes on.\n"
              "the source mic went away; recording goes on from sine.");
    // 590 s is the first value below the 10-minute threshold, giving 590/60 = 9 minutes. The 300 s
    // that follows is still above the 1-minute threshold, so it is not reported again.
    EXPECT_EQ(notes.update(status(false, "sine", 1, Gone, "mic", 590)),
              "the disk of /spool has room for about 9 minutes more of recording.");
    EXPECT_EQ(notes.update(status(false, "sine", 1, Gone, "mic", 300)), "");
    EXPECT_EQ(notes.update(status(false, "mic", 2, Back, "sine")),
              "the source mic is back; recording goes on from it.");
    EXPECT_EQ(notes.update(status(false, "monitor", 3, Moved, "mic")),
              "the recording now comes from monitor (moved there from mic by another program).");
    // A change the program chose itself is not reported, but 59 s then crosses the 1-minute
    // threshold. The 30 s after it is silent because that threshold has already been reported.
    EXPECT_EQ(notes.update(status(false, "mic", 4, Chosen, "monitor")), "");
    EXPECT_EQ(notes.update(status(false, "mic", 4, Chosen, "monitor", 59)),
              "the disk of /spool has room for less than a minute more of recording.");
    EXPECT_EQ(notes.update(status(false, "mic", 4, Chosen, "monitor", 30)), "");
}

}  // namespace
