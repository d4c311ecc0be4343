#include "platform/mci/spoolrecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/mci.h"
#include "platform/mci/wavefile.h"

namespace tarvo::platform::mci {
namespace {

constexpr std::size_t kMaxInfoBytes = 4096;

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
    constexpr std::string_view kPattern = "0000-00-00T00:00:00Z";
    if (text.size() != kPattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == '0' ? !digit : text[i] != kPattern[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<SpoolInfo> parseSpoolInfo(std::string_view text) {
    SpoolInfo info;
    std::optional<std::uint64_t> rate, channels, bits;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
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

SpoolRecovery::SpoolRecovery(std::string spoolFolder) : folder_(std::move(spoolFolder)) {}

SpoolRecovery::~SpoolRecovery() {
    for (auto& [path, found] : found_) ::close(found.fd);
}

void SpoolRecovery::release(const std::string& id) {
    const auto it = found_.find(id);
    if (it == found_.end()) return;
    ::close(it->second.fd);
    found_.erase(it);
}

std::vector<platform::UnsavedRecording> SpoolRecovery::findUnsaved() {
    std::error_code ec;
    std::vector<std::string> infos;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("spool-", 0) == 0 && it->path().extension() == ".info")
            infos.push_back(it->path().string());
    }
    for (const std::string& infoPath : infos) {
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
        std::ifstream in(infoPath, std::ios::binary);
        std::string text;
        text.resize(kMaxInfoBytes);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        const std::optional<SpoolInfo> info = parseSpoolInfo(text);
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
        found_[pcmPath] = Found{fd, infoPath, *info};
    }

    std::vector<platform::UnsavedRecording> out;
    for (const auto& [path, found] : found_) {
        struct stat st {};
        if (::fstat(found.fd, &st) != 0) continue;
        const std::uint64_t align = found.info.format.blockAlign();
        platform::UnsavedRecording r;
        r.id = path;
        r.startedUtc = found.info.startedUtc;
        r.lengthBytes = static_cast<std::uint64_t>(st.st_size) / align * align;
        r.samplesPerSec = found.info.format.samplesPerSec;
        r.channels = found.info.format.channels;
        r.bitsPerSample = found.info.format.bitsPerSample;
        out.push_back(std::move(r));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.startedUtc < b.startedUtc; });
    return out;
}

std::uint32_t SpoolRecovery::save(const std::string& id, const std::string& fileName) {
    const auto it = found_.find(id);
    if (it == found_.end()) return MCIERR_FILE_NOT_FOUND;
    struct stat st {};
    if (::fstat(it->second.fd, &st) != 0) return MCIERR_FILE_WRITE;
    const std::uint64_t align = it->second.info.format.blockAlign();
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size) / align * align;
    const std::uint32_t result =
        saveWaveFile(fileName, it->second.info.format, it->second.fd, length);
    if (result != 0) return result;
    // Saved: the spool has served its purpose.
    ::unlink(id.c_str());
    ::unlink(it->second.infoPath.c_str());
    release(id);
    return 0;
}

bool SpoolRecovery::discard(const std::string& id) {
    const auto it = found_.find(id);
    if (it == found_.end()) return false;
    const bool removed = ::unlink(id.c_str()) == 0;
    ::unlink(it->second.infoPath.c_str());
    release(id);
    return removed;
}

}  // namespace tarvo::platform::mci
