/*
 * Saves a recording as a WAVE file and reads back the format and sample data of an existing one. A
 * save writes a 44-byte RIFF header or an 80-byte RF64 header into a temporary file beside the
 * target. It then copies the samples either from a file descriptor (kernel copy_file_range,
 * falling back to pread through a buffer) or from a SampleReader callback, syncs the file and
 * renames it onto the target. readWaveInfo walks the chunks of a RIFF or RF64 file to find the PCM
 * format and the data chunk's offset and length. All multi-byte fields are little-endian, written
 * and read by the put/get helpers.
 */
#include "platform/mci/wavefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/mci.h"

namespace tarvo::platform::mci {
namespace {

// Little-endian writer; only the low 16 bits of v are stored.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
std::uint32_t get16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | (static_cast<std::uint32_t>(get16(p + 2)) << 16);
}
void put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
std::uint64_t get64(const std::uint8_t* p) {
    return get32(p) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

// The "fmt " chunk with its header: 24 bytes.
void putFormatChunk(std::uint8_t* p, const PcmFormat& format) {
    std::memcpy(p, "fmt ", 4);
    put32(p + 4, 16);
    put16(p + 8, 1);
    put16(p + 10, format.channels);
    put32(p + 12, format.samplesPerSec);
    put32(p + 16, format.bytesPerSec());
    put16(p + 20, format.blockAlign());
    put16(p + 22, format.bitsPerSample);
}

std::uint32_t writeErrorCode(int error) {
    // These errors mean no room (device, quota or file size), so the caller can report a full disk
    // rather than a generic write failure.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? MCIERR_DISK_FULL
                                                                : MCIERR_FILE_WRITE;
}

// 0 or errno.
int writeAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest; EINTR retries,
        // and a return of 0 is turned into EIO so the loop cannot spin.
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies `length` bytes read by `read` to the end of `to`; 0 or errno.
int copyFromReader(const SampleReader& read, int to, std::uint64_t length) {
    // At most 1 MiB, never more than the copy needs, and not cleared first.
    const std::size_t size =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(length, 1, 1u << 20));
    // For a length of 3000 the buffer is 3000 bytes; for 0 it is 1 byte and the loop below never
    // runs.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::uint64_t offset = 0;
    while (offset < length) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, size));
        // A short read is accepted: only the n bytes read are written and the offset moves by n.
        const std::size_t n = read(offset, buffer.get(), want);
        if (n == 0) return EIO;  // the source is shorter than it should be
        if (int e = writeAll(to, buffer.get(), n)) return e;
        offset += n;
    }
    return 0;
}

// Copies `length` bytes from the start of `from` to the end of `to`; 0 or errno.
int copyBytes(int from, int to, std::uint64_t length) {
    // copy_file_range advances this offset and leaves the source's own position alone, so the
    // offset records how far the kernel copy got; the destination's own position is used and
    // moved.
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < length) {
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>(length - static_cast<std::uint64_t>(offset), 1u << 24));
        const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, chunk, 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return EIO;  // the source is shorter than it should be
        // These errors mean the kernel cannot copy between these two files (other filesystem,
        // unsupported file type); any other error is returned as it is.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EBADF)
            return errno;
        break;  // no kernel copy between these files: copy through a buffer
    }
    // The buffered copy resumes where the kernel copy stopped: after 4096 bytes done, it reads
    // from source offset at + 4096 and copies length - 4096.
    const std::uint64_t done = static_cast<std::uint64_t>(offset);
    const SampleReader read = [from](std::uint64_t at, std::uint8_t* data, std::size_t n) {
        for (;;) {
            // A read error or end of file yields 0, which copyFromReader reports as EIO.
            const ssize_t got = ::pread(from, data, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
        }
    };
    return copyFromReader([&](std::uint64_t at, std::uint8_t* data,
                              std::size_t n) { return read(at + done, data, n); },
                          to, length - done);
}

// Writes header, samples (through `copy`, 0 or errno) and pad byte into a temporary file
// beside `target` and renames it onto `target`.
std::uint32_t writeWaveAtomically(const std::string& target, const PcmFormat& format,
                                  std::uint64_t lengthBytes, std::uint64_t plainLimitBytes,
                                  const std::function<int(int)>& copy);

// Keeps temporary names apart within the process; the pid in the name keeps them apart between
// processes.
std::atomic<unsigned> tempCounter{0};

}  // namespace

std::array<std::uint8_t, 44> waveHeader(const PcmFormat& format, std::uint32_t dataBytes) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size counts all after its own 8 bytes: 36 header bytes (WAVE, fmt chunk, data
    // header), the data and a pad byte when the data is odd, e.g. 1001 data bytes give 1038.
    put32(&h[4], 36 + dataBytes + (dataBytes & 1));
    std::memcpy(&h[8], "WAVE", 4);
    putFormatChunk(&h[12], format);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    return h;
}

std::array<std::uint8_t, 80> rf64Header(const PcmFormat& format, std::uint64_t dataBytes) {
    std::array<std::uint8_t, 80> h{};
    std::memcpy(&h[0], "RF64", 4);
    // RF64 puts 0xFFFFFFFF in the 32-bit RIFF and data sizes; the real sizes are in the ds64
    // chunk.
    put32(&h[4], 0xFFFFFFFF);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "ds64", 4);
    // The ds64 body is 28 bytes: 64-bit RIFF size, data size and sample count, then a table length
    // of 0.
    put32(&h[16], 28);
    // 72 is the 80-byte header less its first 8 bytes, plus data and pad byte.
    put64(&h[20], 72 + dataBytes + (dataBytes & 1));
    put64(&h[28], dataBytes);
    // The sample count is in frames: data bytes divided by the block align.
    put64(&h[36], dataBytes / format.blockAlign());
    put32(&h[44], 0);
    putFormatChunk(&h[48], format);
    std::memcpy(&h[72], "data", 4);
    put32(&h[76], 0xFFFFFFFF);
    return h;
}

std::uint32_t saveWaveFile(const std::string& target, const PcmFormat& format, int sourceFd,
                           std::uint64_t lengthBytes, std::uint64_t plainLimitBytes) {
    // copyBytes reads the source from offset 0 by explicit offsets.
    return writeWaveAtomically(target, format, lengthBytes, plainLimitBytes,
                               [&](int to) { return copyBytes(sourceFd, to, lengthBytes); });
}

std::uint32_t saveWaveFile(const std::string& target, const PcmFormat& format,
                           const SampleReader& read, std::uint64_t lengthBytes,
                           std::uint64_t plainLimitBytes) {
    return writeWaveAtomically(target, format, lengthBytes, plainLimitBytes,
                               [&](int to) { return copyFromReader(read, to, lengthBytes); });
}

namespace {

std::uint32_t writeWaveAtomically(const std::string& target, const PcmFormat& format,
                                  std::uint64_t lengthBytes, std::uint64_t plainLimitBytes,
                                  const std::function<int(int)>& copy) {
    std::error_code ec;
    const std::filesystem::path targetPath(target);
    // An empty name or a directory is refused before any temporary file is made.
    if (target.empty() || std::filesystem::is_directory(targetPath, ec))
        return MCIERR_FILE_NOT_SAVED;
    std::filesystem::path folder = targetPath.parent_path();
    // A bare file name gets ".", so the temporary file and the directory sync use the current
    // directory.
    if (folder.empty()) folder = ".";

    std::string temp;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST on a name already taken, and the next counter value is
    // tried, up to 100 times; any other error ends the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (folder / (".tarvo-save-" + std::to_string(::getpid()) + "-" +
                          std::to_string(tempCounter++) + ".tmp"))
                   .string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        return errno == ENOSPC || errno == EDQUOT ? MCIERR_DISK_FULL : MCIERR_FILE_NOT_SAVED;

    int error = 0;
    if (needsRf64(lengthBytes, plainLimitBytes)) {
        const auto header = rf64Header(format, lengthBytes);
        error = writeAll(fd, header.data(), header.size());
    } else {
        const auto header = waveHeader(format, static_cast<std::uint32_t>(lengthBytes));
        error = writeAll(fd, header.data(), header.size());
    }
    if (!error) error = copy(fd);
    // An odd data length gets a zero pad byte, as the header sizes count it.
    if (!error && (lengthBytes & 1)) {
        const std::uint8_t pad = 0;
        error = writeAll(fd, &pad, 1);
    }
    // The data is synced before the rename so the renamed file holds it; a failing close also
    // counts as an error.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    // On a failed rename the temporary file is removed and the target keeps what it had.
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return MCIERR_FILE_NOT_SAVED;
    }
    if (error) {
        ::unlink(temp.c_str());
        return writeErrorCode(error);
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened or synced is ignored; the save still reports success.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace

std::optional<WaveInfo> readWaveInfo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The file size bounds the chunk walk and clips the data length.
    in.seekg(0, std::ios::end);
    const std::uint64_t fileBytes = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    std::uint8_t riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) ||
        (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
    std::optional<std::uint64_t> rf64DataBytes;  // from the ds64 chunk

    std::optional<PcmFormat> format;
    std::uint64_t offset = 12;
    // Each chunk is a 4-byte id and a 32-bit size, then its body; chunks not handled below are
    // skipped.
    while (offset + 8 <= fileBytes) {
        std::uint8_t chunk[8];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) return std::nullopt;
        std::uint64_t size = get32(chunk + 4);
        const std::uint64_t body = offset + 8;
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
            std::uint8_t ds64[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(ds64), 16)) return std::nullopt;
            // Only the data size is used: body bytes 8 to 15, after the 64-bit RIFF size.
            rf64DataBytes = get64(ds64 + 8);
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return std::nullopt;
            std::uint8_t fmt[40] = {};
            // At most 40 bytes are read into a cleared buffer, so a 16-byte fmt body leaves the
            // extension fields zero.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, 40));
            if (!in.read(reinterpret_cast<char*>(fmt), static_cast<std::streamsize>(want)))
                return std::nullopt;
            std::uint32_t tag = get16(fmt);
            // For WAVE_FORMAT_EXTENSIBLE the first two bytes of the sub-format at body offset 24
            // hold the real format tag.
            if (tag == 0xFFFE && want >= 26) tag = get16(fmt + 24);  // extensible: sub-format
            PcmFormat f;
            f.channels = static_cast<std::uint16_t>(get16(fmt + 2));
            f.samplesPerSec = get32(fmt + 4);
            f.bitsPerSample = static_cast<std::uint16_t>(get16(fmt + 14));
            // Only PCM in a supported format whose stored block align matches the one computed is
            // accepted.
            if (tag != 1 || !f.isSupported() || get16(fmt + 12) != f.blockAlign())
                return std::nullopt;
            format = f;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk before any fmt chunk makes the file unreadable.
            if (!format) return std::nullopt;
            if (rf64 && size == 0xFFFFFFFF) {
                if (!rf64DataBytes) return std::nullopt;
                size = *rf64DataBytes;
            }
            WaveInfo info;
            info.format = *format;
            info.dataOffset = body;
            // A truncated file is clipped to what is there and then to whole frames: a data size
            // of 10000 with 6002 bytes present and a block align of 4 gives 6000.
            info.dataBytes = std::min(size, fileBytes - body);
            info.dataBytes -= info.dataBytes % format->blockAlign();
            return info;
        }
        // The next chunk follows the body and its pad byte: a chunk at 12 with size 17 puts the
        // next at 12 + 8 + 17 + 1 = 38.
        offset = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace tarvo::platform::mci
