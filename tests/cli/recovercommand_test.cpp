/*
 * Tests RunRecover against a fake recovery that reports one unsaved recording needing RF64,
 * together with a fake compressed saver. Each test builds a Console over two temporary files, runs
 * the command, then reads both files back with contents. It then checks the exit code, which fake
 * methods were reached and the exact stdout and stderr text. A WAVE output goes through save,
 * while a compressed output goes through writeWave, the saver and then discard.
 */
#include "cli/recovercommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture/captureengine.h"
#include "cli/consolestreams.h"
#include "fakes/fake_compressedsaver.h"

namespace tarvo::cli {
namespace {

using testing::contents;

// One recording too long for a plain WAVE file, saved by every save.
class LongRecording : public platform::RecordingRecovery {
public:
    // The single recording has 5,000,000,000 bytes, which is more than 4,294,967,296, so needsRf64
    // is set; request number 1 selects it.
    std::vector<platform::UnsavedRecording> findUnsaved() override {
        platform::UnsavedRecording r;
        r.id = "spool-1-0.pcm";
        r.startedUtc = "2026-12-12T10:00:00Z";
        r.lengthBytes = 5'000'000'000;
        r.samplesPerSec = 44100;
        r.channels = 2;
        r.bitsPerSample = 16;
        r.needsRf64 = true;
        return {r};
    }
    // Only records the target; the tests expect exit code 0 after it.
    std::uint32_t save(const std::string&, const std::string& fileName) override {
        saved = fileName;
        return 0;
    }
    // Records where the WAVE copy for an encoder is written.
    std::uint32_t writeWave(const std::string&, const std::string& fileName) override {
        copied = fileName;
        return 0;
    }
    // Counts calls and returns discarded, which is false by default, so a successful compressed
    // save reports that deletion failed.
    bool discard(const std::string&) override {
        ++discards;
        return discarded;
    }
    std::vector<platform::HeldRecording> findHeld() override { return {}; }
    std::string saved, copied;
    int discards = 0;
    bool discarded = false;
};

// A recovered recording past 4 GB is written as RF64, and recover says so as the normal
// save does.
TEST(RecoverCommand, Rf64IsTold) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Console console(out, err);
    LongRecording recovery;
    fakes::FakeCompressedSaver saver;
    RecoverRequest request;
    request.number = 1;
    request.output = "/tmp/long.wav";
    // A .wav output uses save directly, so the compressed saver must see no calls.
    EXPECT_EQ(RunRecover(request, recovery, saver, console), 0);
    EXPECT_TRUE(saver.calls.empty());
    EXPECT_EQ(recovery.saved, "/tmp/long.wav");
    // contents flushes and rewinds the file, so it is read only after RunRecover has written.
    EXPECT_EQ(contents(err), "tarvo-cli: " + CaptureEngine::Rf64Notice("/tmp/long.wav") + "\n");
    EXPECT_EQ(contents(out), "Saved /tmp/long.wav\n");
    std::fclose(out);
    std::fclose(err);
}

// OUT's extension chooses the format: the recording is encoded from a WAVE copy and deleted
// from the spool only once saved; a failed save says why and keeps it.
TEST(RecoverCommand, CompressedFormatByTheName) {
    // Fresh streams and fakes in each pass keep the recorded calls of the two outcomes apart.
    for (const bool fails : {false, true}) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Console console(out, err);
        LongRecording recovery;
        fakes::FakeCompressedSaver saver;
        if (fails) saver.result = {CompressedSaveResult::Status::Failed, "the disk is gone"};
        RecoverRequest request;
        request.number = 1;
        // The upper-case extension must still map to Flac.
        request.output = "/tmp/long.FLAC";
        EXPECT_EQ(RunRecover(request, recovery, saver, console), fails ? 1 : 0);
        ASSERT_EQ(saver.calls.size(), 1u);
        EXPECT_EQ(saver.calls[0].format, SaveFormat::Flac);
        EXPECT_EQ(recovery.copied, "/tmp/long.FLAC.copy.wav");
        EXPECT_EQ(recovery.saved, "");
        // The spool entry is discarded only after the save succeeded.
        EXPECT_EQ(recovery.discards, fails ? 0 : 1);
        EXPECT_EQ(contents(out), fails ? "" : "Saved /tmp/long.FLAC\n");
        EXPECT_EQ(contents(err), fails ? "tarvo-cli: the recording could not be saved to "
                                         "/tmp/long.FLAC: the disk is gone; it stays in the "
                                         "spool folder.\n"
                                       : "tarvo-cli: the recording was saved, but could not be "
                                         "deleted from spool-1-0.pcm; delete it with 'tarvo-cli "
                                         "recover 1 --discard'.\n");
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace tarvo::cli
