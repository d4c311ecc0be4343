/*
 * Finds the spool files of runs that ended without closing them, and offers them for saving as
 * wave files or for discarding. It also lists spools still locked by a running process. found_ is
 * keyed by the .pcm path, which serves as the recording's id, and holds that file open under an
 * exclusive flock. An id therefore stays claimed from findUnsaved() until save(), discard(),
 * release() or the destructor closes it. The .info sidecar supplies the format and start time.
 */
#include "platform/mci/spoolrecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/audiolibrary.h"
#include "platform/mci.h"
#include "platform/mci/wavefile.h"

namespace tarvo::platform::mci {
namespace {

// Reads of a .info file stop after this many bytes.
constexpr std::size_t kMaxInfoBytes = 4096;

// At most 19 digits, so v * 10 plus a digit cannot overflow 64 bits. Signs, spaces and the empty
// string are rejected; "0042" gives 42.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t max) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

// "YYYY-MM-DDTHH:MM:SSZ" with digits where the pattern has them.
bool isUtcStamp(std::string_view text) {
    // Each '0' stands for any digit; every other character must match exactly.
    constexpr std::string_view kPattern = "0000-00-00T00:00:00Z";
    if (text.size() != kPattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == '0' ? !digit : text[i] != kPattern[i]) return false;
    }
    return true;
}

// The process holding a flock() on the file of `st`, from the kernel's table of locks;
// 0 when it cannot be told. Lines read "1: FLOCK  ADVISORY  WRITE <pid> <maj>:<min>:<inode>
// 0 EOF" with the device numbers in hexadecimal; "->" marks a waiter. On a stacked file
// system the device may be another's, so a lone match of the inode serves too.
long flockHolder(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    std::string line;
    // A match of device and inode wins. Without one, the inode alone is used only when exactly one
    // lock line carries it.
    long exact = 0, byInode = 0;
    int inodeMatches = 0;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        // A waiter's line has "->" as its second field, so it fails this test and is skipped.
        if (kind != "FLOCK") continue;
        fields >> mode >> access >> pid >> where;
        // For "fd:01:524301", second finds the last colon and first the one before it, giving
        // major 0xfd, minor 0x01 and inode 524301.
        const std::size_t second = where.rfind(':');
        const std::size_t first =
            second == std::string::npos ? second : where.rfind(':', second - 1);
        if (first == std::string::npos) continue;
        const std::optional<std::uint64_t> inode = decimal(where.substr(second + 1), UINT64_MAX);
        if (!inode || *inode != static_cast<std::uint64_t>(st.st_ino)) continue;
        const std::optional<std::uint64_t> holder = decimal(pid, 0x7FFFFFFF);
        if (!holder) continue;
        unsigned long maj = 0, min = 0;
        try {
            maj = std::stoul(where.substr(0, first), nullptr, 16);
            min = std::stoul(where.substr(first + 1, second - first - 1), nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        // When several lines match exactly, the last one read is kept.
        if (maj == major(st.st_dev) && min == minor(st.st_dev)) exact = static_cast<long>(*holder);
        ++inodeMatches;
        byInode = static_cast<long>(*holder);
    }
    if (exact != 0) return exact;
    return inodeMatches == 1 ? byInode : 0;
}

}  // namespace

// Lines without '=' and unknown keys are skipped, and a key given twice keeps its last value. A
// bad pid becomes 0 and a bad stamp an empty string. The rate, channels and bits must all be
// present, within their field ranges so the casts keep their values, and a supported format;
// "channels=3" makes the whole parse fail.
std::optional<SpoolInfo> parseSpoolInfo(std::string_view text) {
    SpoolInfo info;
    std::optional<std::uint64_t> rate, channels, bits;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines ending in CRLF parse like lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "pid") {
            info.pid = static_cast<long>(decimal(value, 0x7FFFFFFF).value_or(0));
        } else if (key == "samplespersec") {
            rate = decimal(value, 0xFFFFFFFF);
        } else if (key == "channels") {
            channels = decimal(value, 0xFFFF);
        } else if (key == "bitspersample") {
            bits = decimal(value, 0xFFFF);
        } else if (key == "started") {
            info.startedUtc = isUtcStamp(value) ? std::string(value) : std::string();
        }
    }
    if (!rate || !channels || !bits) return std::nullopt;
    info.format.samplesPerSec = static_cast<std::uint32_t>(*rate);
    info.format.channels = static_cast<std::uint16_t>(*channels);
    info.format.bitsPerSample = static_cast<std::uint16_t>(*bits);
    if (!info.format.isSupported()) return std::nullopt;
    return info;
}

namespace {

// The sidecar at `infoPath`, read and parsed; nullopt when it cannot be.
std::optional<SpoolInfo> readInfo(const std::string& infoPath) {
    // A missing or unreadable file reads as empty text, which fails to parse because the format
    // keys are absent.
    std::ifstream in(infoPath, std::ios::binary);
    std::string text;
    text.resize(kMaxInfoBytes);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseSpoolInfo(text);
}

}  // namespace

SpoolRecovery::SpoolRecovery(std::string spoolFolder, std::uint64_t plainWaveLimitBytes)
    : folder_(std::move(spoolFolder)), plainWaveLimitBytes_(plainWaveLimitBytes) {}

// Closing each descriptor also gives up its flock, so those spools can be found again.
SpoolRecovery::~SpoolRecovery() {
    for (auto& [path, found] : found_) ::close(found.fd);
}

// An unknown id is ignored.
void SpoolRecovery::release(const std::string& id) {
    const auto it = found_.find(id);
    if (it == found_.end()) return;
    ::close(it->second.fd);
    found_.erase(it);
}

std::vector<std::string> SpoolRecovery::infoFiles() const {
    std::error_code ec;
    std::vector<std::string> infos;
    // Errors end the listing early rather than throwing; a missing folder gives an empty list.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("spool-", 0) == 0 && it->path().extension() == ".info")
            infos.push_back(it->path().string());
    }
    return infos;
}

// The length is cut to whole frames: for 16-bit stereo (4-byte frames), 1003 bytes give 1000.
platform::UnsavedRecording SpoolRecovery::describe(const std::string& id, const SpoolInfo& info,
                                                   std::uint64_t fileBytes) const {
    const std::uint64_t align = info.format.blockAlign();
    platform::UnsavedRecording r;
    r.id = id;
    r.startedUtc = info.startedUtc;
    r.lengthBytes = fileBytes / align * align;
    r.samplesPerSec = info.format.samplesPerSec;
    r.channels = info.format.channels;
    r.bitsPerSample = info.format.bitsPerSample;
    r.needsRf64 = needsRf64(r.lengthBytes, plainWaveLimitBytes_);
    return r;
}

// Spools already in found_ are skipped and stay claimed, so calling again adds new ones without
// reopening the old. A spool whose lock is refused or whose .info does not parse is left alone on
// disk; one shorter than a frame is deleted with its .info.
std::vector<platform::UnsavedRecording> SpoolRecovery::findUnsaved() {
    const std::vector<std::string> infos = infoFiles();
    for (const std::string& infoPath : infos) {
        // Cuts ".info", 5 characters, and appends ".pcm".
        const std::string pcmPath = infoPath.substr(0, infoPath.size() - 5) + ".pcm";
        if (found_.count(pcmPath)) continue;
        // Writable where allowed, to give back the room its run had allocated ahead.
        int fd = ::open(pcmPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) fd = ::open(pcmPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // Refused: the owner still runs (or another copy is offering it right now).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const std::optional<SpoolInfo> info = readInfo(infoPath);
        struct stat st {};
        if (!info || ::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        if (st.st_size < static_cast<off_t>(info->format.blockAlign())) {
            ::unlink(pcmPath.c_str());
            ::unlink(infoPath.c_str());
            ::close(fd);
            continue;
        }
        // A run that ended without closing its spool leaves blocks allocated past the
        // samples; truncating to the length frees them, so a save onto the same disk has
        // that room. The length itself is untouched.
        if (::ftruncate(fd, st.st_size) != 0) {
            // Opened read-only: the room goes with the spool.
        }
        // The descriptor and its lock stay in found_ until the spool is saved, discarded or
        // released.
        found_[pcmPath] = Found{fd, infoPath, *info};
    }

    std::vector<platform::UnsavedRecording> out;
    // Sizes are read again for every entry, including those found by earlier calls.
    for (const auto& [path, found] : found_) {
        struct stat st {};
        if (::fstat(found.fd, &st) != 0) continue;
        out.push_back(describe(path, found.info, static_cast<std::uint64_t>(st.st_size)));
    }
    // The fixed-width stamps sort in time order as text. Spools whose stamp was invalid have an
    // empty one and come first.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.startedUtc < b.startedUtc; });
    return out;
}

// The file's current size is cut to whole frames, and saveWaveFile reads the samples from the held
// descriptor.
std::uint32_t SpoolRecovery::writeWave(const std::string& id, const std::string& fileName) {
    const auto it = found_.find(id);
    if (it == found_.end()) return MCIERR_FILE_NOT_FOUND;
    struct stat st {};
    if (::fstat(it->second.fd, &st) != 0) return MCIERR_FILE_WRITE;
    const std::uint64_t align = it->second.info.format.blockAlign();
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size) / align * align;
    return saveWaveFile(fileName, it->second.info.format, it->second.fd, length,
                        plainWaveLimitBytes_);
}

// The duplicate is closed by the shared_ptr's deleter once the last copy of the read function
// goes.
std::shared_ptr<const PcmSamples> SpoolRecovery::samples(const std::string& id) {
    const auto it = found_.find(id);
    if (it == found_.end()) return nullptr;
    struct stat st {};
    // A descriptor of its own, so that the samples stay readable whatever becomes of the entry.
    const int fd = ::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    const PcmFormat& format = it->second.info.format;
    const std::shared_ptr<const int> file(new int(fd), [](const int* f) {
        ::close(*f);
        delete f;
    });
    auto samples = std::make_shared<PcmSamples>();
    samples->sampleRateHz = static_cast<int>(format.samplesPerSec);
    samples->channels = format.channels;
    samples->bitsPerSample = format.bitsPerSample;
    samples->lengthBytes =
        static_cast<std::uint64_t>(st.st_size) / format.blockAlign() * format.blockAlign();
    // An error or the end of the file both read as 0 bytes; EINTR retries.
    samples->read = [file](std::uint64_t at, std::uint8_t* data, std::size_t n) {
        for (;;) {
            const ssize_t got = ::pread(*file, data, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
        }
    };
    return samples;
}

// The spool files are removed only after the wave file was written. The id is the .pcm path, so it
// is unlinked directly.
std::uint32_t SpoolRecovery::save(const std::string& id, const std::string& fileName) {
    const auto it = found_.find(id);
    if (it == found_.end()) return MCIERR_FILE_NOT_FOUND;
    if (const std::uint32_t result = writeWave(id, fileName); result != 0) return result;
    // Saved: the spool has served its purpose.
    ::unlink(id.c_str());
    ::unlink(it->second.infoPath.c_str());
    release(id);
    return 0;
}

// A shared lock is tried on each spool not held in found_. EWOULDBLOCK means another process holds
// it exclusively, so its owner still runs. A granted lock means the spool was left behind, and it
// is skipped here.
std::vector<platform::HeldRecording> SpoolRecovery::findHeld() {
    std::vector<platform::HeldRecording> held;
    for (const std::string& infoPath : infoFiles()) {
        const std::string pcmPath = infoPath.substr(0, infoPath.size() - 5) + ".pcm";
        if (found_.count(pcmPath)) continue;
        const int fd = ::open(pcmPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);  // also gives a lock taken here back
        if (!locked || !known) continue;
        const std::optional<SpoolInfo> info = readInfo(infoPath);
        if (!info) continue;
        // The holder is 0 when /proc/locks does not tell it. The id is empty, since a held spool
        // cannot be claimed here.
        held.push_back({flockHolder(st),
                        describe(std::string(), *info, static_cast<std::uint64_t>(st.st_size))});
    }
    std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) {
        return a.recording.startedUtc < b.recording.startedUtc;
    });
    return held;
}

// Returns whether the .pcm file was removed; the .info file is removed either way and the claim
// released.
bool SpoolRecovery::discard(const std::string& id) {
    const auto it = found_.find(id);
    if (it == found_.end()) return false;
    const bool removed = ::unlink(id.c_str()) == 0;
    ::unlink(it->second.infoPath.c_str());
    release(id);
    return removed;
}

}  // namespace tarvo::platform::mci
