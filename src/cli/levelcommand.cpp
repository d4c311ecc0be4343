#include "cli/levelcommand.h"

#include "mixer/mixeractions.h"
#include "mixer/mixerdevice.h"
#include "platform/pulse/pulsemixer.h"
#include "platform/pulse/selectedsource.h"

namespace tarvo::cli {

int RunLevel(int percent, Console& console) {
    platform::pulse::SelectedSource selected;
    platform::pulse::PulseMixer backend(selected, "Tarvo");
    MixerDevice mixer(backend);
    if (!mixer.DeviceOpen(0, platform::MIXER_OBJECTF_MIXER)) {
        console.message("Tarvo", "Couldn't open the device!");
        return 1;
    }
    SetRecordingLevel(mixer, percent);
    return 0;
}

}  // namespace tarvo::cli
