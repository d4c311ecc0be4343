#include "capture/stayawake.h"

#include <gtest/gtest.h>

#include "fakes/fake_mci.h"
#include "fakes/fake_sleepinhibitor.h"

using namespace tarvo;

namespace {

struct Case {
    const char* name;
    const char* mode;  // reply of "status capture mode"
    bool immediate, programmedRunning, programmedDone;
    const char* heldFor;
};

// The lock follows the session: held for a recording (also a programmed one that runs),
// held while a programmed recording waits or the device waits for sound, let go when stopped, paused, playing, after a
// programmed session ended and when the device is gone.
TEST(StayAwake, HeldWhileRecordingOrWaiting) {
    const Case cases[] = {
        {"recording", "recording", true, false, false, "Recording"},
        {"programmed recording", "recording", false, true, false, "Recording"},
        {"armed, waiting for sound", "armed", true, false, false, "Waiting for sound to record"},
        {"programmed wait", "stopped", false, false, false, "Waiting for a programmed recording"},
        {"stopped", "stopped", true, false, false, ""},
        {"paused", "paused", true, false, false, ""},
        {"playing", "playing", true, false, false, ""},
        {"programmed done", "stopped", false, false, true, ""},
        {"no device", nullptr, true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeMci mci;
        if (c.mode) {
            mci.script("status capture mode", 0, c.mode);
        } else {
            mci.script("status capture mode", 263);
        }
        fakes::FakeSleepInhibitor inhibitor;
        SharedValues values;
        values.RecordImmediately = c.immediate;
        SessionState session;
        session.ProgrammedRunning = c.programmedRunning;
        session.ProgrammedDone = c.programmedDone;
        {
            StayAwake awake(mci, inhibitor, values, session);
            awake.Tick();
            EXPECT_EQ(inhibitor.heldFor(), c.heldFor);
            awake.Tick();  // no change, no new lock
            EXPECT_LE(inhibitor.changes.size(), 1u);
        }
        EXPECT_EQ(inhibitor.heldFor(), "");  // let go at the end
    }
}

// From waiting to recording to stopped: the reason changes, then the lock goes.
TEST(StayAwake, FollowsAProgrammedSession) {
    fakes::FakeMci mci;
    fakes::FakeSleepInhibitor inhibitor;
    SharedValues values;
    values.RecordImmediately = false;
    SessionState session;
    StayAwake awake(mci, inhibitor, values, session);
    mci.script("status capture mode", 0, "stopped");
    awake.Tick();
    mci.script("status capture mode", 0, "recording");
    session.ProgrammedRunning = true;
    awake.Tick();
    mci.script("status capture mode", 0, "stopped");
    session.ProgrammedRunning = false;
    session.ProgrammedDone = true;
    awake.Tick();
    EXPECT_EQ(inhibitor.changes,
              (std::vector<std::string>{"Waiting for a programmed recording", "Recording", ""}));
}

}  // namespace
