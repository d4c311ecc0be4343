#pragma once

#include <memory>
#include <string>

#include "platform/mci.h"

namespace tarvo::platform::mci {

// The MCI service of the program: the command interpreter over PulseAudio (waveaudio
// device) and FluidSynth (sequencer device). Recordings are spooled in `spoolFolder`
// (created when missing); an empty text means $XDG_CACHE_HOME/tarvo, or ~/.cache/tarvo.
// Destroying the service closes every device and removes their spool files.
std::unique_ptr<platform::Mci> makeMciService(std::string spoolFolder);

// $XDG_CACHE_HOME/tarvo, or $HOME/.cache/tarvo when XDG_CACHE_HOME is unset or relative.
std::string defaultSpoolFolder();

}  // namespace tarvo::platform::mci
