#include "session/savewithfallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/captureengine.h"
#include "fakes/fake_compressedsaver.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "platform/stdfs/stdfilesystem.h"
#include "session/savenames.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;
constexpr std::uint32_t kFail = platform::MCIERR_INVALID_DEVICE_NAME;

// Logs what the saves did with the engine's messages.
class LoggedMessages : public HeldMessages {
public:
    void hold() override { log.push_back("hold"); }
    void release() override { log.push_back("release"); }
    std::string drop() override {
        log.push_back("drop");
        return {};
    }
    Strings log;
};

// The policy over an engine with a scripted MCI: the automatic-save folder is /auto, the
// home folder /home/ann, the recording ran from 10:00 to 10:05.
struct Rig {
    fakes::FakeMci mci;
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState state;
    CaptureEngine wave{mci, dialogs, files, values, state};
    fakes::FakeCompressedSaver saver;
    LoggedMessages messages;
    DateText dates;
    SaveWithFallbacks saves{wave,       saver,
                            messages,   values,
                            dates,      [](const std::string& name) { return "/auto/" + name; },
                            "/home/ann"};
    Rig() {
        values.StartTime = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0));
        values.StopTime = QDateTime(QDate(2026, 12, 14), QTime(10, 5, 0));
    }
    std::string generated(SaveFormat format) const {
        return automaticSaveName(values.StartTime, values.StopTime, dates, format);
    }
};

// WAVE: the place asked for, else the generated name in the automatic-save folder, else in
// the home folder; each failed attempt's message is dropped, the successful one's shown.
TEST(SaveWithFallbacks, WaveTriesEachPlaceInTurn) {
    for (int failing = 0; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        Rig rig;
        const std::string name = rig.generated(SaveFormat::Wave);
        const Strings places{"/out/take.wav", "/auto/" + name, "/home/ann/" + name};
        Strings commands;
        for (int i = 0; i < 3; ++i) {
            if (i < failing) rig.mci.script("save capture " + places[i], kFail);
            if (i <= failing) commands.push_back("save capture " + places[i]);
        }
        EXPECT_EQ(rig.saves.save("/out/take.wav"), failing < 3 ? places[failing] : "");
        EXPECT_EQ(rig.mci.log, commands);
        Strings told;
        for (int i = 0; i < std::min(failing + 1, 3); ++i) {
            told.push_back("hold");
            told.push_back(i < failing ? "drop" : "release");
        }
        EXPECT_EQ(rig.messages.log, told);
        EXPECT_EQ(rig.saves.failure(), "");
    }
}

// A place that is already one of the fallbacks is not tried twice.
TEST(SaveWithFallbacks, NoPlaceTwice) {
    Rig rig;
    const std::string name = rig.generated(SaveFormat::Wave);
    EXPECT_EQ(rig.saves.fallbacks("/auto/" + name), Strings{"/home/ann/" + name});
    EXPECT_EQ(rig.saves.fallbacks("/auto/../auto/" + name), Strings{"/home/ann/" + name});
    EXPECT_EQ(rig.saves.fallbacks("/home/ann/" + name), Strings{"/auto/" + name});
    EXPECT_EQ(rig.saves.fallbacks("/out/x.wav"), (Strings{"/auto/" + name, "/home/ann/" + name}));
}

// A compressed name keeps its format in the fallbacks, goes through the compressed saver,
// and the first failure's reason is kept for the caller to tell.
TEST(SaveWithFallbacks, CompressedKeepsItsFormatAndReason) {
    Rig rig;
    rig.saver.result = {CompressedSaveResult::Status::Failed, "the disk is gone"};
    const std::string name = rig.generated(SaveFormat::Flac);
    EXPECT_EQ(rig.saves.save("/out/take.flac"), "");
    Strings targets;
    for (const auto& call : rig.saver.calls) {
        EXPECT_EQ(call.format, SaveFormat::Flac);
        targets.push_back(call.target);
    }
    EXPECT_EQ(targets, (Strings{"/out/take.flac", "/auto/" + name, "/home/ann/" + name}));
    EXPECT_EQ(rig.saves.failure(), "the disk is gone");
    // The engine's messages are not held for compressed saves: the saver reports through
    // its result.
    EXPECT_EQ(rig.messages.log, Strings{});
}

}  // namespace
}  // namespace tarvo
