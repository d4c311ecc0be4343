#pragma once

#include "capture/compressedsaver.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "platform/recovery.h"
#include "services/services.h"

namespace tarvo::cli {

// `recover` over `recovery`: lists the recordings left unsaved ("1  Started ..., length
// ..., Mono - 16 Bits - 22050 Hz" on standard output, or a note that there are none), and
// notes each recording a running Tarvo holds (with its process id), or saves or discards one
// of them. The save writes the format OUT's extension asks for (.flac, .opus, .ogg, .mp3
// through `saver`; WAVE for any other name); a recording saved in a compressed format is
// removed from the spool only once the file was checked. A save too long for WAVE is written
// as RF64 and noted. Each failure is one line on standard error saying what failed and what
// to do. Returns 0, 1 when the save or the deletion failed (the recording then stays), 2 when
// there is no recording of that number.
int RunRecover(const RecoverRequest& request, platform::RecordingRecovery& recovery,
               CompressedSaver& saver, Console& console);

// The same over the services' recovery (the spool folder the program records into) and
// their saving library.
int RunRecover(const RecoverRequest& request, Services& services, Console& console);

}  // namespace tarvo::cli
