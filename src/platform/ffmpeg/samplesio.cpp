extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ffmpeg/samplesio.h"

namespace tarvo::platform::ffmpeg {
namespace {

// Size of the buffer handed to avio_alloc_context, through which libavformat calls readPacket.
constexpr int kBufferBytes = 64 * 1024;
constexpr std::uint64_t kHeaderBytes = 44;
// The largest data chunk a WAVE header can state.
constexpr std::uint64_t kMaxWaveData = 0xFFFFFFFFull - 36 - 1;

// Little-endian stores, as RIFF fields are little-endian.
void put16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// Per-context state that libavformat passes back as opaque. The header is built once in
// OpenSamplesIo and served ahead of the samples.
struct Reader {
    std::shared_ptr<const PcmSamples> samples;
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::uint64_t position = 0;  // in the WAVE stream, header included

    // Length of the virtual WAVE stream; for example, 1000 sample bytes give 1044.
    std::uint64_t size() const { return kHeaderBytes + samples->lengthBytes; }
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto& r = *static_cast<Reader*>(opaque);
    int done = 0;
    // One call can cross the end of the header. For example, at position 40 with size 100, it
    // copies 4 header bytes and then reads up to 96 bytes starting at sample offset 0.
    while (done < size && r.position < r.size()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(size - done), r.size() - r.position));
        std::size_t got = 0;
        if (r.position < kHeaderBytes) {
            got = std::min<std::size_t>(want, kHeaderBytes - r.position);
            std::memcpy(buffer + done, r.header.data() + r.position, got);
        } else {
            got = r.samples->read(r.position - kHeaderBytes, buffer + done, want);
            if (got == 0) break;  // the samples end early: so does the stream
        }
        done += static_cast<int>(got);
        r.position += got;
    }
    // When nothing was read, the end is reported as AVERROR_EOF rather than 0.
    return done > 0 ? done : AVERROR_EOF;
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto& r = *static_cast<Reader*>(opaque);
    const auto size = static_cast<std::int64_t>(r.size());
    // AVSEEK_FORCE is masked off so that the switch sees only the plain mode.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            // AVSEEK_SIZE asks only for the total size and leaves the position as it was.
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += static_cast<std::int64_t>(r.position);
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    // A position past the end is accepted; the next read then finds nothing and returns
    // AVERROR_EOF.
    r.position = static_cast<std::uint64_t>(offset);
    return offset;
}

}  // namespace

void SamplesIoFreer::operator()(AVIOContext* io) const {
    if (!io) return;
    // The Reader was handed to the context through opaque, so it is deleted here. The context's
    // current buffer is freed, not the pointer passed at creation.
    delete static_cast<Reader*>(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

SamplesIo OpenSamplesIo(std::shared_ptr<const PcmSamples> samples) {
    auto reader = std::make_unique<Reader>();
    const PcmSamples& s = *samples;
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(s.channels * s.bitsPerSample / 8);
    // A length WAVE cannot state becomes 0xFFFFFFFF in both size fields.
    const std::uint32_t data =
        s.lengthBytes > kMaxWaveData ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s.lengthBytes);
    std::uint8_t* h = reader->header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field, the data, and a pad byte when the
    // data length is odd. For example, 1001 data bytes give 1038. kMaxWaveData keeps this sum
    // within 32 bits.
    put32(h + 4, data == 0xFFFFFFFFu ? data : 36 + data + (data & 1));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, static_cast<std::uint32_t>(s.channels));
    put32(h + 24, static_cast<std::uint32_t>(s.sampleRateHz));
    put32(h + 28, static_cast<std::uint32_t>(s.sampleRateHz) * blockAlign);
    put16(h + 32, blockAlign);
    put16(h + 34, static_cast<std::uint32_t>(s.bitsPerSample));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    // The samples are moved in only after the header has read their format through `s`.
    reader->samples = std::move(samples);

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
    if (!buffer) return nullptr;
    AVIOContext* io =
        avio_alloc_context(buffer, kBufferBytes, 0, reader.get(), readPacket, nullptr, seek);
    if (!io) {
        av_free(buffer);
        return nullptr;
    }
    // Ownership passes to the context only once it exists. On the earlier returns, the unique_ptr
    // still deletes the Reader.
    reader.release();
    // Marks the input as seekable, so libavformat may call seek() instead of only reading forward.
    io->seekable = AVIO_SEEKABLE_NORMAL;
    return SamplesIo(io);
}

}  // namespace tarvo::platform::ffmpeg
