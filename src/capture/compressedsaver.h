#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audiolibrary.h"
#include "settings/saveformat.h"

namespace tarvo {

// How a save in a compressed format went.
struct CompressedSaveResult {
    enum class Status {
        Saved,      // the target holds the whole recording, checked by decoding it
        Cancelled,  // the user stopped it, or the program is ending; nothing was written
        Failed,     // nothing was written; `reason` says why
    };
    Status status = Status::Failed;
    // Failed: what failed and what to do, one sentence without line breaks or final full
    // stop, e.g. «the encoder program 'lame' was found neither in /opt/tarvo/ nor on the
    // PATH; install the Debian package 'lame'».
    std::string reason;
    bool saved() const { return status == Status::Saved; }
};

// Saves a recording in a compressed format: `writeWave` writes the recording as a WAVE file
// to a temporary file beside the target, that file is encoded into the target and removed
// again. The target is replaced only by a complete file that decodes as the format's codec;
// whatever fails leaves an existing target as it was, and the caller keeps the recording.
// Returns once the encoding has ended; the user-interface thread stays responsive meanwhile.
class CompressedSaver {
public:
    // Writes the recording as a WAVE file at the path given; 0, or an MciError code.
    using WaveWriter = std::function<std::uint32_t(const std::string& wavePath)>;

    virtual ~CompressedSaver() = default;
    // `format` is one of the compressed formats (not WAVE).
    virtual CompressedSaveResult save(const WaveWriter& writeWave, SaveFormat format,
                                      const std::string& target) = 0;
    // The same, the recording encoded straight from `samples` (its spool): no WAVE copy is
    // written, so the target's disk needs room for the compressed file only. A saver that
    // cannot read samples so returns Failed with an empty reason, and the caller saves
    // through a WAVE copy instead.
    virtual CompressedSaveResult saveSamples(std::shared_ptr<const platform::PcmSamples> samples,
                                             SaveFormat format, const std::string& target) {
        (void)samples, (void)format, (void)target;
        return {};
    }
};

// The message for a failed compressed save of `name`, the first line as for WAVE: «Saving
// file failed, file name was: NAME», CR LF, then `reason` as a sentence (capital letter,
// full stop). The caller adds what becomes of the recording.
std::string CompressedSaveFailureText(const std::string& name, const std::string& reason);

}  // namespace tarvo
