// Memory of a long armed wait: a sound-activated recording (the session, the capture engine
// and the real waveaudio device, fed by a synthetic input in 20 ms blocks of quiet noise
// below the threshold) waits SECONDS of simulated time (default 600) at 44.1 kHz 16-bit
// stereo with the longest pre-roll (30 s), the session's 200 ms tick run after every tenth
// block as the window runs it. Prints the process's resident size and heap in use after the
// first minute and at the end, and their growth (target: under 1 MB).
//
//   bench_armed [SECONDS]

#include <malloc.h>

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/synthetic_audio.h"
#include "session/sessionrig.h"

namespace {

using namespace tarvo;

class NoSequencer : public platform::mci::SequencerBackend {
public:
    Opened open(const std::string&) override { return {}; }
};

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

long heapKb() {
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const long seconds = argc > 1 ? std::atol(argv[1]) : 600;
    if (seconds < 60) {
        std::fprintf(stderr, "usage: bench_armed [SECONDS >= 60]\n");
        return 2;
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    testing::SyntheticAudio audio;
    NoSequencer sequencer;
    platform::mci::MciInterpreter mci(audio, sequencer, folder + "/spool");
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    values.SampleRate = 44100;
    values.ChannelCount = 2;
    values.BitsPerSample = 16;
    values.Trigger = {.Enabled = true,
                      .ThresholdDbfs = -30,
                      .PreRollSeconds = 30,
                      .StopAfterSilenceSeconds = 2,
                      .Split = true};
    SessionState state;
    CaptureEngine wave(mci, dialogs, files, values, state);
    fakes::FakeCompressedSaver saver;
    fakes::FakeSound sound;
    fakes::FakeClock clock(QDateTime(QDate(2007, 5, 1), QTime(15, 0, 0)));
    fakes::FakeSettingsStore store;
    testing::RecordingView view(values);
    DateText dates("yyyy-M-d", "H:mm:ss");
    Session session(wave, saver, values, state, dialogs, sound, clock, store, files, view, dates,
                    folder + "/Tarvo.ini", folder);
    session.setTakeFile(folder + "/take.wav");

    // Eight different blocks of noise at about -50 dBFS, taken in turn.
    constexpr std::size_t kBlockFrames = 882;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-100, 100);
    std::vector<std::vector<std::uint8_t>> blocks(8, std::vector<std::uint8_t>(kBlockFrames * 4));
    for (auto& block : blocks) {
        for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
            const auto v = static_cast<std::int16_t>(noise(random));
            block[i] = static_cast<std::uint8_t>(v & 0xff);
            block[i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
        }
    }

    if (session.Record() != CaptureOutcome::Done || !session.soundActivated()) {
        std::fprintf(stderr, "bench_armed: the device did not arm\n");
        return 1;
    }
    const long blocksTotal = seconds * 50;
    long residentAfterMinute = 0, heapAfterMinute = 0;
    for (long n = 0; n < blocksTotal; ++n) {
        if (!audio.feed(blocks[static_cast<std::size_t>(n) % blocks.size()])) {
            std::fprintf(stderr, "bench_armed: the input closed\n");
            return 1;
        }
        if (n % 10 == 9) {
            clock.advanceMs(200);
            session.Tick();
        }
        if (n + 1 == 60 * 50) {
            residentAfterMinute = residentKb();
            heapAfterMinute = heapKb();
        }
    }
    const long residentEnd = residentKb();
    const long heapEnd = heapKb();
    const bool stillArmed = wave.Mode() == CaptureMode::Armed && session.takesSaved() == 0 &&
                            QDir(dir.path() + "/spool").entryList(QDir::Files).isEmpty();
    std::printf("armed %ld s (simulated; 44100 Hz 16-bit stereo, pre-roll 30 s), %s\n", seconds,
                stillArmed ? "still armed, nothing written" : "NOT ARMED ANY MORE");
    std::printf("resident: %ld KB after 60 s, %ld KB at the end: growth %ld KB\n",
                residentAfterMinute, residentEnd, residentEnd - residentAfterMinute);
    std::printf("heap in use: %ld KB after 60 s, %ld KB at the end: growth %ld KB\n",
                heapAfterMinute, heapEnd, heapEnd - heapAfterMinute);
    const long growth = std::max(residentEnd - residentAfterMinute, heapEnd - heapAfterMinute);
    std::printf("memory growth over the armed wait: %ld KB (target under 1024 KB): %s\n", growth,
                growth < 1024 && stillArmed ? "met" : "NOT MET");
    return growth < 1024 && stillArmed ? 0 : 1;
}
