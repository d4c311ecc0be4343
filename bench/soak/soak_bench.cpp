// Records the default input (the private server's 1 kHz tone) through the real MCI service
// for a given time, polling the device as the main window's timer does, saves it, and
// checks the saved file: its length against the clock, and the tone's phase continuity.
// Prints the samples the phase check finds lost and the dropouts the device reported.
// With AUDIO_SCRIPT AUDIO_DIR RESTARTS it also kills the server (scripts/audio-server in
// AUDIO_DIR) RESTARTS times, evenly spread, and starts it again 3 s later; it then prints
// how long the server was away each time beside the silence found and reported.
//   bench_soak SPOOL_FOLDER SECONDS [AUDIO_SCRIPT AUDIO_DIR RESTARTS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci.h"
#include "platform/mci/mciservice.h"
#include "platform/mci/wavefile.h"
#include "robust/tone_analysis.h"

namespace {

constexpr int kRate = 44100;

std::string ask(tarvo::platform::Mci& mci, const std::string& command) {
    char reply[256] = {};
    if (const std::uint32_t code = mci.mciSendString(command, reply, sizeof reply)) {
        std::fprintf(stderr, "\"%s\" failed with %u\n", command.c_str(), code);
        std::exit(1);
    }
    return reply;
}

// Kills the server of `dir` as a crash would; false when it was not running.
bool killServer(const std::string& dir) {
    std::ifstream pidFile(dir + "/pulse/pid");
    long pid = 0;
    return (pidFile >> pid) && pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

// Runs "bash SCRIPT start --dir DIR" and waits for it; true when the server runs again.
bool startServer(const std::string& script, const std::string& dir) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::string args[] = {"bash", script, "start", "--dir", dir};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                        args[3].data(), args[4].data(), nullptr};
        ::execvp("bash", argv);
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr,
                     "usage: bench_soak SPOOL_FOLDER SECONDS [AUDIO_SCRIPT AUDIO_DIR RESTARTS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int seconds = std::atoi(argv[2]);
    const int restarts = argc == 6 ? std::atoi(argv[5]) : 0;
    // Per restart: from the kill to the start of the server's start-up (at least that long
    // away) and to its end (at most that long, and the recorder's next try after it).
    std::vector<double> awayFromSec, awayToSec;
    auto mci = tarvo::platform::mci::makeMciService(folder + "/spool");
    ask(*mci, "open new type waveaudio alias capture");
    ask(*mci, "seek capture to start");
    ask(*mci,
        "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 bytespersec "
        "176400");
    const auto started = std::chrono::steady_clock::now();
    ask(*mci, "record capture");
    const auto end = started + std::chrono::seconds(seconds);
    auto nextReport = started + std::chrono::seconds(60);
    int restarted = 0;
    while (std::chrono::steady_clock::now() < end) {
        const auto due = started + std::chrono::seconds(seconds) * (restarted + 1) / (restarts + 1);
        if (restarted < restarts && std::chrono::steady_clock::now() >= due) {
            ++restarted;
            if (!killServer(argv[4])) {
                std::fprintf(stderr, "the server was not running\n");
                return 1;
            }
            const auto killed = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            awayFromSec.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
            if (!startServer(argv[3], argv[4])) {
                std::fprintf(stderr, "the server did not start again\n");
                return 1;
            }
            awayToSec.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ask(*mci, "set capture time format ms");
        const std::string lengthMs = ask(*mci, "status capture length");
        const std::string dropouts = ask(*mci, "status capture dropouts");
        if (std::chrono::steady_clock::now() >= nextReport) {
            std::printf("  %s ms recorded, %s dropouts so far\n", lengthMs.c_str(),
                        dropouts.c_str());
            std::fflush(stdout);
            nextReport += std::chrono::seconds(60);
        }
    }
    ask(*mci, "stop capture");
    const double wallSec =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ask(*mci, "set capture time format ms");
    const long dropouts = std::stol(ask(*mci, "status capture dropouts"));
    const long dropoutMs = std::stol(ask(*mci, "status capture dropoutlength"));
    const std::string wave = folder + "/soak.wav";
    ask(*mci, "save capture " + wave);
    ask(*mci, "close all");

    const auto info = tarvo::platform::mci::readWaveInfo(wave);
    if (!info) {
        std::fprintf(stderr, "the saved file is no WAVE file\n");
        return 1;
    }
    std::vector<double> left;
    left.reserve(info->dataBytes / 4);
    {
        FILE* in = std::fopen(wave.c_str(), "rb");
        std::fseek(in, static_cast<long>(info->dataOffset), SEEK_SET);
        std::vector<unsigned char> buffer(1 << 20);
        std::uint64_t remaining = info->dataBytes;
        while (remaining > 0) {
            const std::size_t n =
                std::fread(buffer.data(), 1, std::min<std::uint64_t>(remaining, buffer.size()), in);
            if (n == 0) break;
            for (std::size_t at = 0; at + 4 <= n; at += 4)
                left.push_back(static_cast<std::int16_t>(buffer[at] | (buffer[at + 1] << 8)) /
                               32768.0);
            remaining -= n;
        }
        std::fclose(in);
    }
    const auto report = tarvo::testing::checkTone(left, kRate, 1000);
    const double recordedSec = static_cast<double>(left.size()) / kRate;
    const long silentMs = static_cast<long>(report.silentBlocks) * 10;
    // Agreement: without dropouts the tone is whole; with them, the silence found has their
    // length (to a block at each edge) and the phase jumps are theirs (two per dropout).
    // A restart's silence lasts from the kill to the reconnect, at most 2 s after the
    // server is back.
    double awayFrom = 0, awayTo = 0;
    for (std::size_t i = 0; i < awayFromSec.size(); ++i) {
        awayFrom += awayFromSec[i] - 0.3;
        awayTo += awayToSec[i] + 2.3;
    }
    const bool outagesFilled =
        awayFromSec.empty() || (silentMs >= awayFrom * 1000 && silentMs <= awayTo * 1000);
    const bool agree =
        outagesFilled &&
        (dropouts == 0 ? report.discontinuities == 0 && report.silentBlocks == 0
                       : std::labs(silentMs - dropoutMs) <= 20 * dropouts &&
                             report.discontinuities <= 4 * static_cast<std::size_t>(dropouts));
    std::printf("recorded: %.3f s of audio in %.3f s of clock time\n", recordedSec, wallSec);
    std::printf("phase check: %zu blocks of 10 ms, %zu phase jumps, lost samples %.1f\n",
                report.blocks, report.discontinuities, report.lostSamples);
    for (std::size_t i = 0; i < awayFromSec.size(); ++i)
        std::printf("server restart %zu: away %.3f to %.3f s (kill to its start-up, to running)\n",
                    i + 1, awayFromSec[i], awayToSec[i]);
    if (!awayFromSec.empty())
        std::printf("silence expected for the restarts: %.3f to %.3f s\n", awayFrom, awayTo);
    std::printf("silence found: %ld ms\n", silentMs);
    std::printf("dropouts reported: %ld, %ld ms filled with silence\n", dropouts, dropoutMs);
    std::printf("agree: %s\n", agree ? "yes" : "NO");
    std::remove(wave.c_str());
    return agree ? 0 : 1;
}
