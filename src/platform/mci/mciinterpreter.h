#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mci.h"
#include "platform/mci/audioio.h"
#include "platform/mci/mcidevice.h"
#include "platform/mci/sequencer.h"

namespace tarvo::platform::mci {

// The MCI service: parses command strings (parseMciCommand) and runs them on the devices
// opened under their aliases. "open new type waveaudio alias A" creates a WaveAudioDevice,
// "open FILE type sequencer alias A" (or a FILE ending .mid, .midi, .rmi without a type)
// a SequencerDevice; "close A" and "close all" destroy them, and with them a recording
// and its spool. Thread-safe; commands run one at a time.
class MciInterpreter : public platform::Mci {
public:
    // `spoolFolder` is where recordings are spooled while they exist.
    MciInterpreter(AudioBackend& audio, SequencerBackend& sequencer, std::string spoolFolder);
    ~MciInterpreter() override;

    std::uint32_t mciSendString(std::string_view command, char* reply,
                                std::uint32_t replyLength) override;
    std::shared_ptr<MciRecording> heldRecording(std::string_view alias) override;

    // The device open under `alias` (lower case), or null; for tests and diagnostics.
    MciDevice* device(const std::string& alias);

private:
    std::uint32_t run(std::string_view text, std::string& reply);
    std::uint32_t open(const MciCommand& command);

    AudioBackend& audio_;
    SequencerBackend& sequencer_;
    const std::string spoolFolder_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<MciDevice>> devices_;
};

}  // namespace tarvo::platform::mci
