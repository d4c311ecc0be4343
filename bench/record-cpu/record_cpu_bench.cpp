// CPU time of "tarvo-cli record" against parecord, both recording the default source of the
// same sound server in the same format (44.1 kHz, 16-bit, stereo) side by side.
//
//   bench_record_cpu TARVO_CLI WORK_FOLDER [SECONDS]
//
// tarvo-cli records SECONDS of audio (--seconds); parecord is started at the same moment
// and stopped with SIGINT as soon as tarvo-cli has ended, so both record the same stretch.
// Each one's CPU time (user + system, from wait4) is printed, and tarvo-cli's divided by
// parecord's.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Finished {
    int status = 0;
    double cpuSeconds = 0;  // user + system
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& outputFile) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(rc));
        std::exit(1);
    }
    return pid;
}

Finished wait(pid_t pid) {
    Finished f;
    rusage usage{};
    while (wait4(pid, &f.status, 0, &usage) < 0 && errno == EINTR) {
    }
    f.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return f;
}

// Seconds of audio in a 44.1 kHz 16-bit stereo WAVE file (its size less a 44-byte header).
double audioSeconds(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec || size < 44 ? 0 : static_cast<double>(size - 44) / (44100.0 * 4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARVO_CLI WORK_FOLDER [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1];
    const std::string work = argv[2];
    const std::string length = argc > 3 ? argv[3] : "30";
    std::filesystem::create_directories(work);
    const std::string cliWave = work + "/tarvo-cli.wav";
    const std::string paWave = work + "/parecord.wav";

    const auto started = std::chrono::steady_clock::now();
    const pid_t parecord =
        spawn({"parecord", "--rate=44100", "--channels=2", "--format=s16le", "--file-format=wav",
               paWave},
              work + "/parecord.log");
    const pid_t tarvo = spawn({cli, "record", "--seconds", length, "--rate", "44100",
                               "--channels", "2", "--bits", "16", cliWave},
                              work + "/tarvo-cli.log");
    const Finished tarvoDone = wait(tarvo);
    kill(parecord, SIGINT);
    const Finished paDone = wait(parecord);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (!WIFEXITED(tarvoDone.status) || WEXITSTATUS(tarvoDone.status) != 0) {
        std::fprintf(stderr, "tarvo-cli failed; see %s/tarvo-cli.log\n", work.c_str());
        return 1;
    }
    std::printf("recorded side by side for %.1f s (44100 Hz, 16 bits, stereo)\n", wallSeconds);
    std::printf("tarvo-cli record: %6.3f s CPU for %.2f s of audio\n", tarvoDone.cpuSeconds,
                audioSeconds(cliWave));
    std::printf("parecord:         %6.3f s CPU for %.2f s of audio\n", paDone.cpuSeconds,
                audioSeconds(paWave));
    if (paDone.cpuSeconds <= 0) {
        std::printf("ratio: parecord used no measurable CPU time\n");
        return 0;
    }
    std::printf("CPU ratio tarvo-cli / parecord: %.2f (target at most 1.1)\n",
                tarvoDone.cpuSeconds / paDone.cpuSeconds);
    return 0;
}
