#include "cli/levelcommand.h"

#include <chrono>

#include "mixer/mixeractions.h"
#include "mixer/mixerdevice.h"

namespace tarvo::cli {
namespace {

// How long the command waits for the server's first answer, and for its volumes to be set.
constexpr auto kServerWait = std::chrono::seconds(6);
constexpr auto kWritesWait = std::chrono::seconds(10);

}  // namespace

int RunLevel(int percent, Services& services, Console& console) {
    platform::Mixer& backend = services.mixer();
    backend.waitForServer(kServerWait);
    MixerDevice mixer(backend);
    if (!mixer.DeviceOpen(0, platform::MIXER_OBJECTF_MIXER)) {
        console.message("Tarvo", "Couldn't open the device!");
        return 1;
    }
    if (SetRecordingLevel(mixer, percent) == 0 || !backend.flush(kWritesWait)) {
        console.note(
            "the level could not be set: the sound server did not take every "
            "volume in time. Check that it runs, then try again.");
        return 1;
    }
    return 0;
}

}  // namespace tarvo::cli
