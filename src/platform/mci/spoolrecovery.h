#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mci/pcmformat.h"
#include "platform/mci/wavefile.h"
#include "platform/recovery.h"

namespace tarvo::platform::mci {

// The sidecar of a spool file (see Spool): owner, format and start.
struct SpoolInfo {
    long pid = 0;
    PcmFormat format;
    std::string startedUtc;  // "YYYY-MM-DDTHH:MM:SSZ", or empty when missing or malformed
};

// Reads a sidecar's "key=value" lines (LF or CR LF; unknown keys ignored). nullopt when
// the format lines are missing, not plain decimal, or name a format PcmFormat does not
// support.
std::optional<SpoolInfo> parseSpoolInfo(std::string_view text);

// Recordings left in a spool folder by processes that ended without removing their spool.
// A spool whose .pcm file is still locked belongs to a running process and is skipped;
// the lock of each one found is held until save, discard or destruction. Empty spools
// left behind hold nothing to offer and are removed while searching. The length of a
// recording is its .pcm file's length; disk blocks its run had allocated past that are
// given back when the spool is found.
class SpoolRecovery : public platform::RecordingRecovery {
public:
    // A recording of more than `plainWaveLimitBytes` is saved as RF64.
    explicit SpoolRecovery(std::string spoolFolder,
                           std::uint64_t plainWaveLimitBytes = kMaxWaveDataBytes);
    ~SpoolRecovery() override;
    SpoolRecovery(const SpoolRecovery&) = delete;
    SpoolRecovery& operator=(const SpoolRecovery&) = delete;

    std::vector<platform::UnsavedRecording> findUnsaved() override;
    std::uint32_t save(const std::string& id, const std::string& fileName) override;
    std::uint32_t writeWave(const std::string& id, const std::string& fileName) override;
    std::shared_ptr<const PcmSamples> samples(const std::string& id) override;
    bool discard(const std::string& id) override;
    // A spool is held when its lock is refused; the holder's process id comes from the
    // kernel's table of locks (/proc/locks).
    std::vector<platform::HeldRecording> findHeld() override;

private:
    struct Found {
        int fd = -1;  // the .pcm file, locked
        std::string infoPath;
        SpoolInfo info;
    };
    void release(const std::string& id);

    // The .info files of the spool folder.
    std::vector<std::string> infoFiles() const;
    platform::UnsavedRecording describe(const std::string& id, const SpoolInfo& info,
                                        std::uint64_t fileBytes) const;

    const std::string folder_;
    const std::uint64_t plainWaveLimitBytes_;
    std::map<std::string, Found> found_;  // by .pcm path
};

}  // namespace tarvo::platform::mci
