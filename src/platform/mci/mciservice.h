#pragma once

#include <memory>
#include <string>

#include "platform/mci.h"

namespace tarvo::platform::pulse {
class SelectedSource;
}

namespace tarvo::platform::mci {

// The MCI service of the program: the command interpreter over PulseAudio (waveaudio
// device) and FluidSynth (sequencer device). Recordings are spooled in `spoolFolder`
// (created when missing), normally the user's cache folder (FileSystem::cacheFolder).
// Destroying the service closes every device and removes their spool files. Recordings
// come from the source `selected` names (which must outlive the service), else from the
// default source.
std::unique_ptr<platform::Mci> makeMciService(std::string spoolFolder,
                                              pulse::SelectedSource* selected = nullptr);

}  // namespace tarvo::platform::mci
