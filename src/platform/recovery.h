#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::platform {

struct PcmSamples;  // platform/audiolibrary.h

// A recording left behind by a run of the program that did not end cleanly (crash,
// kill, power cut): its samples are still in the recording service's spool.
struct UnsavedRecording {
    std::string id;          // what save() and discard() take
    std::string startedUtc;  // "YYYY-MM-DDTHH:MM:SSZ"; empty when unknown
    std::uint64_t lengthBytes = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    // Too long for a plain WAVE file: save() writes RF64, the 64-bit form of WAVE.
    bool needsRf64 = false;
};

// A recording that a running copy of the program holds: it is recording it, or it offered
// it and keeps it reserved until it ends. It cannot be saved or discarded elsewhere.
struct HeldRecording {
    long pid = 0;  // the process holding it; 0 when that cannot be told
    UnsavedRecording recording;
};

// Finds, saves and discards recordings left behind. A recording that a running copy of
// the program still records is never found. Recordings found stay reserved to this
// object until it is destroyed, so two copies starting together never both offer one.
class RecordingRecovery {
public:
    virtual ~RecordingRecovery() = default;

    // The recordings left behind, oldest first.
    virtual std::vector<UnsavedRecording> findUnsaved() = 0;

    // Writes the recording as a WAVE file `fileName` (complete or not at all) and then
    // forgets it. Returns 0 or an MciError code (MCIERR_FILE_NOT_SAVED: missing folder or
    // no permission; MCIERR_DISK_FULL; MCIERR_FILE_WRITE); on failure it stays found.
    virtual std::uint32_t save(const std::string& id, const std::string& fileName) = 0;

    // Writes the recording as a WAVE file `fileName` as save() does, but keeps it found: the
    // copy a save in another format encodes, after which discard() forgets the recording.
    virtual std::uint32_t writeWave(const std::string& id, const std::string& fileName) = 0;

    // The recording's samples, read from where they were left, for an encoding that needs no
    // WAVE copy; null for an id not found (and where the service offers no such reading).
    // They stay readable until the recording is saved, discarded or this object goes.
    virtual std::shared_ptr<const PcmSamples> samples(const std::string& /*id*/) { return nullptr; }

    // Deletes the recording for good; false when it could not be deleted.
    virtual bool discard(const std::string& id) = 0;

    // The recordings that running copies of the program hold (never those this object has
    // found), oldest first.
    virtual std::vector<HeldRecording> findHeld() = 0;
};

}  // namespace tarvo::platform
