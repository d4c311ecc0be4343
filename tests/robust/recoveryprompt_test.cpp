#include "capture/recovery.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTimeZone>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/captureengine.h"
#include "fakes/fake_dialogs.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "platform/mci/spoolrecovery.h"
#include "platform/synthetic_audio.h"
#include "platform/test_folder.h"
#include "session/encodingsaver.h"

using namespace tarvo;
using namespace tarvo::platform;
using tarvo::fakes::FakeDialogs;
using tarvo::testing::countingBytes;
using tarvo::testing::readFile;

namespace {

class RecoveryPromptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "recoveryprompt_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // 2.5 s of 22050 Hz mono 16-bit, started 2026-12-12 20:15:00 UTC.
    void SetUp() override {
        std::filesystem::create_directories(folder / "cache");
        std::ofstream(folder / "cache/spool-4242-0.info")
            << "pid=4242\nsamplespersec=22050\nchannels=1\nbitspersample=16\n"
               "started=2026-12-12T20:15:00Z\n";
        const auto samples = countingBytes(0, 110250);
        std::ofstream(folder / "cache/spool-4242-0.pcm", std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), 110250);
    }
    bool spoolExists() { return std::filesystem::exists(folder / "cache/spool-4242-0.pcm"); }
    // `plainWaveLimit`: the most a plain WAVE file holds (lowered to show RF64).
    int run(std::uint64_t plainWaveLimit = mci::kMaxWaveDataBytes) {
        mci::SpoolRecovery recovery(folder / "cache", plainWaveLimit);
        return RecoveryPrompt(recovery, dialogs, saver).Run();
    }

    tarvo::testing::TestFolder folder;
    FakeDialogs dialogs;
    ffmpeg::FfmpegAudioLibrary library;
    QuietEncodingProgress progress;
    EncodingSaver saver{library, progress, folder.path()};
};

// The question names the start in local time, the length and the format, and offers the
// three answers.
TEST_F(RecoveryPromptTest, QuestionText) {
    dialogs.messageBoxAnswers = {IDCANCEL};
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    const auto& box = dialogs.messageBoxes[0];
    const std::string local = QDateTime(QDate(2026, 12, 12), QTime(20, 15, 0), QTimeZone::utc())
                                  .toLocalTime()
                                  .toString("yyyy-MM-dd HH:mm:ss")
                                  .toStdString();
    EXPECT_EQ(box.text,
              "Tarvo found a recording that was not saved when the program last ended:\r\n\r\n"
              "Started " +
                  local +
                  ", length 2.5 s, Mono - 16 Bits - 22050 Hz.\r\n\r\n"
                  "Yes: save it now.\r\nNo: discard it.\r\n"
                  "Cancel: decide later (it is kept and offered again at the next start).");
    EXPECT_EQ(box.style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(box.title, "Tarvo");
    // Later: kept, and offered again at the next start.
    EXPECT_TRUE(spoolExists());
    dialogs.messageBoxAnswers = {IDCANCEL};
    run();
    EXPECT_EQ(dialogs.messageBoxes.size(), 2u);
}

// Each way through the dialogs, and what becomes of the recording.
TEST_F(RecoveryPromptTest, Answers) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<std::optional<std::string>> files;  // relative to the test folder
        int saved;
        bool kept;
        std::size_t boxes;
        const char* failedName = nullptr;  // the file named by the failure message, if any
    };
    const std::vector<Case> cases = {
        {"save", {IDYES}, {"take.wav"}, 1, false, 1},
        {"save dialog cancelled", {IDYES}, {std::nullopt}, 0, true, 1},
        {"save fails, then later", {IDYES, IDOK, IDCANCEL}, {"missing/take.wav"}, 0, true, 3},
        {"save fails, then elsewhere",
         {IDYES, IDOK, IDYES},
         {"missing/a.wav", "take.wav"},
         1,
         false,
         3,
         "missing/a.wav"},
        {"discard confirmed", {IDNO, IDYES}, {}, 0, false, 2},
        {"discard declined, then later", {IDNO, IDNO, IDCANCEL}, {}, 0, true, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        std::filesystem::remove(folder / "take.wav");
        dialogs = FakeDialogs();
        dialogs.messageBoxAnswers.assign(c.answers.begin(), c.answers.end());
        for (const auto& f : c.files)
            dialogs.fileAnswers.push_back(f ? std::optional(folder / *f) : std::nullopt);
        EXPECT_EQ(run(), c.saved) << c.name;
        EXPECT_EQ(spoolExists(), c.kept) << c.name;
        EXPECT_EQ(dialogs.messageBoxes.size(), c.boxes) << c.name;
        EXPECT_EQ(std::filesystem::exists(folder / "take.wav"), c.saved == 1) << c.name;
        if (c.saved) {
            EXPECT_EQ(readFile(folder / "take.wav").size(), 44u + 110250u) << c.name;
        }
        if (c.failedName) {
            EXPECT_EQ(dialogs.messageBoxes.at(1).text,
                      "Saving file failed, file name was: " + (folder / c.failedName));
        }
    }
}

// A recording too long for a plain WAVE file (the limit lowered here) is saved as RF64, and
// the same notice as after a normal save says so; one that fits gets no notice.
TEST_F(RecoveryPromptTest, Rf64IsTold) {
    for (const std::uint64_t limit : {std::uint64_t{100000}, mci::kMaxWaveDataBytes}) {
        const bool rf64 = limit < 110250;
        dialogs = FakeDialogs();
        dialogs.messageBoxAnswers = {IDYES, IDOK};
        dialogs.fileAnswers = {folder / "take.wav"};
        EXPECT_EQ(run(limit), 1);
        ASSERT_EQ(dialogs.messageBoxes.size(), rf64 ? 2u : 1u);
        if (rf64) {
            EXPECT_EQ(dialogs.messageBoxes[1].text, CaptureEngine::Rf64Notice(folder / "take.wav"));
        }
        EXPECT_EQ(readFile(folder / "take.wav").size(), (rf64 ? 80u : 44u) + 110250u);
        SetUp();
    }
}

// The save dialog offers the compressed formats after WAVE; a name ending in .flac is saved
// as FLAC holding every sample, and only then is the recording forgotten. A compressed save
// that fails says why and keeps it for another try.
TEST_F(RecoveryPromptTest, SavesInTheFormatTheNameAsks) {
    dialogs.messageBoxAnswers = {IDYES, IDOK, IDYES};
    dialogs.fileAnswers = {folder / "missing/take.flac", folder / "take.flac"};
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[0].request.filter,
              WithCompressedFilters("Wave files (*.wav)|*.wav|"));
    ASSERT_EQ(dialogs.messageBoxes.size(), 3u);
    EXPECT_EQ(dialogs.messageBoxes[1].text.rfind(
                  "Saving file failed, file name was: " + (folder / "missing/take.flac") +
                      "\r\nNo file "
                      "can be created in",
                  0),
              0u)
        << dialogs.messageBoxes[1].text;
    EXPECT_NE(dialogs.messageBoxes[1].text.find("The recording is kept"), std::string::npos);
    EXPECT_FALSE(spoolExists());
    QProcess decoder;
    decoder.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-count_packets",
                              "-show_entries", "stream=codec_name,sample_rate,duration_ts", "-of",
                              "csv=p=0", QString::fromStdString(folder / "take.flac")});
    ASSERT_TRUE(decoder.waitForFinished(30000));
    EXPECT_EQ(decoder.readAllStandardOutput().trimmed().toStdString(), "flac,22050,55125");
    // No WAVE copy or encoder output is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

}  // namespace
