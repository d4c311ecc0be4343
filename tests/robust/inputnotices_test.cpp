#include <gtest/gtest.h>

#include <string>

#include "capture/captureengine.h"
#include "cli/inputnotes.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "platform/stdfs/stdfilesystem.h"

using namespace tarvo;

namespace {

struct Rig {
    fakes::FakeMci mci;
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState session;
    CaptureEngine wave{mci, dialogs, files, values, session};
};

// The Messages panel's lines about the input come before the dropout line: the server
// away, a source that changed since the recording started (not a first source seen),
// and the disk's room ahead under 10 minutes, with the spool folder.
TEST(InputNotices, PanelLines) {
    struct Case {
        const char* name;
        const char* input;
        std::vector<const char*> sources;  // replies of successive ticks
        const char* spaceLeft;
        std::string lines;
    };
    const Case cases[] = {
        {"quiet", "ok", {"mic"}, "601", ""},
        {"waiting",
         "waiting",
         {""},
         "",
         "Sound server gone: waiting for it to return (the wait is recorded as silence)\r\n"},
        {"moved",
         "ok",
         {"mic", "sine"},
         "",
         "Source mic went away: recording goes on from sine\r\n"},
        {"ten minutes",
         "ok",
         {"mic"},
         "599",
         "Disk space left for about 9 minutes of recording in /spool\r\n"},
        {"one minute",
         "ok",
         {"mic"},
         "119",
         "Disk space left for about 1 minute of recording in /spool\r\n"},
        {"under a minute",
         "ok",
         {"mic"},
         "59",
         "Disk space left for less than a minute of recording in /spool\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.mci.script("status capture input", 0, c.input);
        rig.mci.script("status capture spaceleft", 0, c.spaceLeft);
        rig.mci.script("status capture spoolfolder", 0, "/spool");
        rig.mci.script("status capture dropouts", 0, "1");
        rig.mci.script("status capture dropoutlength", 0, "500");
        std::string text;
        for (const char* source : c.sources) {
            rig.mci.script("status capture source", 0, source);
            text = rig.wave.DropoutText();
        }
        EXPECT_EQ(text, c.lines + "Input dropouts: 1 (0.5 s filled with silence)\r\n");
        EXPECT_TRUE(rig.dialogs.messageBoxes.empty());
    }
}

// A save the device had to write as RF64 is told once, with the name asked for; a plain
// WAVE save tells nothing.
TEST(InputNotices, Rf64SaveIsTold) {
    for (const bool rf64 : {false, true}) {
        Rig rig;
        rig.mci.script("save capture /tmp/take.wav", 0, rf64 ? "rf64" : "");
        EXPECT_EQ(rig.wave.SaveCapture("/tmp/take.wav"), CaptureOutcome::Done);
        EXPECT_EQ(rig.dialogs.messageBoxes.size(), rf64 ? 1u : 0u);
        if (rf64)
            EXPECT_EQ(rig.dialogs.messageBoxes[0].text, CaptureEngine::Rf64Notice("/tmp/take.wav"));
    }
}

// tarvo-cli says each change once: gone, back, moved; the disk warning at 10 minutes and
// again at 1 minute, and never twice for the same threshold.
TEST(InputNotices, ConsoleNotesOnce) {
    cli::InputNotes notes;
    const auto status = [](bool waiting, const char* source, const char* from,
                           std::optional<std::uint64_t> left) {
        InputStatus s;
        s.waiting = waiting;
        s.source = source;
        s.movedFrom = from;
        s.secondsLeft = left;
        s.spoolFolder = "/spool";
        return s;
    };
    EXPECT_EQ(notes.update(status(false, "mic", "", std::nullopt)), "");
    EXPECT_EQ(notes.update(status(true, "", "", std::nullopt)),
              "the sound server is gone; waiting for it to return (the wait is recorded as "
              "silence).");
    EXPECT_EQ(notes.update(status(true, "", "", std::nullopt)), "");
    EXPECT_EQ(notes.update(status(false, "sine", "mic", std::nullopt)),
              "the sound server is back; recording goes on.\n"
              "the source mic went away; recording goes on from sine.");
    EXPECT_EQ(notes.update(status(false, "sine", "mic", 590)),
              "the disk of /spool has room for about 9 minutes more of recording.");
    EXPECT_EQ(notes.update(status(false, "sine", "mic", 300)), "");
    EXPECT_EQ(notes.update(status(false, "sine", "mic", 59)),
              "the disk of /spool has room for less than a minute more of recording.");
    EXPECT_EQ(notes.update(status(false, "sine", "mic", 30)), "");
}

}  // namespace
