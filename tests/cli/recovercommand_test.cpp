#include "cli/recovercommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture/captureengine.h"

namespace tarvo::cli {
namespace {

// What a stream received.
std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string all;
    for (int c; (c = std::fgetc(file)) != EOF;) all += static_cast<char>(c);
    return all;
}

// One recording too long for a plain WAVE file, saved by every save.
class LongRecording : public platform::RecordingRecovery {
public:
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
    std::uint32_t save(const std::string&, const std::string& fileName) override {
        saved = fileName;
        return 0;
    }
    bool discard(const std::string&) override { return false; }
    std::vector<platform::HeldRecording> findHeld() override { return {}; }
    std::string saved;
};

// A recovered recording past 4 GB is written as RF64, and recover says so as the normal
// save does.
TEST(RecoverCommand, Rf64IsTold) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Console console(out, err);
    LongRecording recovery;
    RecoverRequest request;
    request.number = 1;
    request.output = "/tmp/long.wav";
    EXPECT_EQ(RunRecover(request, recovery, console), 0);
    EXPECT_EQ(recovery.saved, "/tmp/long.wav");
    EXPECT_EQ(contents(err), "tarvo-cli: " + CaptureEngine::Rf64Notice("/tmp/long.wav") + "\n");
    EXPECT_EQ(contents(out), "Saved /tmp/long.wav\n");
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace tarvo::cli
