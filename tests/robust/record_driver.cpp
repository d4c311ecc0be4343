// Records the default input through the real MCI service into a spool in the folder given
// as the only argument (22050 Hz, mono, 16 bits), prints "recording" once it runs, and
// records until it is killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/mci.h"
#include "platform/mci/mciservice.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvo_record_driver SPOOL_FOLDER\n");
        return 2;
    }
    auto mci = tarvo::platform::mci::makeMciService(argv[1]);
    for (const char* command :
         {"open new type waveaudio alias capture", "seek capture to start",
          "set capture alignment 2 bitspersample 16 samplespersec 22050 channels 1 bytespersec "
          "44100",
          "record capture"}) {
        if (const std::uint32_t code = mci->mciSendString(command, nullptr, 0)) {
            std::fprintf(stderr, "\"%s\" failed with %u\n", command, code);
            return 1;
        }
    }
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
