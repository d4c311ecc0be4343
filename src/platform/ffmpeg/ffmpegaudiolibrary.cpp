/*
 * Implements the audio library with two handle tables: decoding channels, each of which can carry
 * an encoder process that gets a copy of every chunk channelGetData reads, and file writers for
 * encoded output. Both tables draw handles from one counter, so live channels and writers get
 * distinct numbers. Each call records its result in error_, and decoder failures also gather
 * FFmpeg's log text into errorDetail_. init must come before creating streams or writers, and free
 * stops encoders and drops both tables. mutex_ guards the tables so that encodeAbort and
 * encodeStop can run on other threads while one thread reads data.
 */
#include "platform/ffmpeg/ffmpegaudiolibrary.h"

#include <sys/stat.h>

#include "platform/ffmpeg/audiodecoder.h"
#include "platform/ffmpeg/encoderprocess.h"
#include "platform/ffmpeg/fileinfo.h"
#include "platform/ffmpeg/filewriter.h"
#include "platform/ffmpeg/libavlog.h"
#include "platform/ffmpeg/outputfile.h"
#include "platform/ffmpeg/wavheader.h"

namespace tarvo::platform::ffmpeg {

namespace {

// Why `path` is not opened for reading: a named pipe or a socket would wait for a writer (or
// a peer) that may never come. Empty for a regular file, a device, or a name that does not
// exist (the decoder says that).
std::string unreadableKind(const std::string& path) {
    // stat follows symbolic links, so a link to a pipe is refused too. A failed stat returns
    // empty, which leaves the decoder to report a name that does not exist.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISFIFO(st.st_mode)) return "it is a named pipe (FIFO), not a file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
    // A folder is refused here as well, besides the pipe and the socket named above.
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    return {};
}

constexpr const char* kBigEndianRefused =
    "it is a big-endian WAVE file (RIFX) in a sample format that is not read; convert it to a "
    "little-endian WAVE file first";

}  // namespace

// decoder is set for every channel once it is created. encoder is shared so that encodeStop and
// encodeAbort can keep it alive outside the lock. stopped is set only by channelStop; it makes
// channelGetData return 0 and channelIsActive false without freeing anything.
struct FfmpegAudioLibrary::Channel {
    std::unique_ptr<AudioDecoder> decoder;
    std::shared_ptr<EncoderProcess> encoder;
    bool stopped = false;
};

FfmpegAudioLibrary::FfmpegAudioLibrary() {
    RouteLibavLog();
}

FfmpegAudioLibrary::~FfmpegAudioLibrary() {
    free();
}

// Lets callers write `return fail(code)` in one step; the previous code in error_ is overwritten.
bool FfmpegAudioLibrary::fail(std::int32_t code) {
    error_ = code;
    return false;
}

template <class T>
T FfmpegAudioLibrary::failWith(std::int32_t code, T result) {
    error_ = code;
    return result;
}

// Pre-increments and skips 0, because 0 is the handle the create calls return on failure: once the
// counter wraps to 0 it moves on to 1. Every caller holds mutex_.
AudioHandle FfmpegAudioLibrary::nextHandle() {
    if (++lastHandle_ == 0) ++lastHandle_;
    return lastHandle_;
}

// Returns a shared copy, so the channel outlives a concurrent streamFree that erases it. It sets
// kAudioErrorHandle on an unknown handle and leaves error_ untouched on success.
std::shared_ptr<FfmpegAudioLibrary::Channel> FfmpegAudioLibrary::channel(AudioHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(handle);
    if (it == channels_.end()) {
        error_ = kAudioErrorHandle;
        return nullptr;
    }
    return it->second;
}

// Sets no error on an unknown handle; encodeStart calls it only after channel() has found the
// handle.
std::shared_ptr<EncoderProcess> FfmpegAudioLibrary::encoderOf(AudioHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second->encoder;
}

bool FfmpegAudioLibrary::init() {
    // A second init without free in between is refused.
    if (initialised_) return fail(kAudioErrorAlready);
    initialised_ = true;
    error_ = kAudioOk;
    return true;
}

void FfmpegAudioLibrary::free() {
    // Swaps both tables out under the lock, then stops encoders without holding it, because stop()
    // waits for each process to end.
    std::map<AudioHandle, std::shared_ptr<Channel>> channels;
    std::map<AudioHandle, std::unique_ptr<FileWriter>> writers;
    {
        std::lock_guard lock(mutex_);
        channels.swap(channels_);
        writers.swap(writers_);
    }
    for (auto& [handle, ch] : channels) {
        if (ch->encoder) ch->encoder->stop();
    }
    initialised_ = false;
    error_ = kAudioOk;
}

std::int32_t FfmpegAudioLibrary::errorGetCode() const {
    return error_;
}

std::string FfmpegAudioLibrary::errorDetail() const {
    return errorDetail_;
}

AudioFileInfo FfmpegAudioLibrary::fileInfo(const std::string& path) {
    AudioFileInfo info = ReadFileInfo(path);
    TakeLibavErrors();  // a probe's complaints are not a channel's failure
    return info;
}

std::string FfmpegAudioLibrary::outputCreate(const std::string& target) {
    std::string temporary = CreateOutputBeside(target);
    // An empty temporary name is how CreateOutputBeside reports failure.
    error_ = temporary.empty() ? kAudioErrorCreate : kAudioOk;
    return temporary;
}

bool FfmpegAudioLibrary::outputCommit(const std::string& temporary, const std::string& target) {
    if (!ReplaceWithOutput(temporary, target)) return fail(kAudioErrorCreate);
    error_ = kAudioOk;
    return true;
}

void FfmpegAudioLibrary::outputDiscard(const std::string& temporary) {
    RemoveOutput(temporary);
}

AudioHandle FfmpegAudioLibrary::streamCreateFile(const std::string& path) {
    if (!initialised_) return failWith<AudioHandle>(kAudioErrorInit, 0);
    // Checked before any open, so a pipe or socket is never opened and waited on.
    if (std::string kind = unreadableKind(path); !kind.empty()) {
        errorDetail_ = std::move(kind);
        return failWith<AudioHandle>(kAudioErrorFileOpen, 0);
    }
    std::int32_t code = kAudioOk;
    // Drains earlier log messages, so errorDetail_ below holds only what this open logged; it is
    // set even when the open succeeds.
    TakeLibavErrors();
    auto decoder = AudioDecoder::open(path, code);
    errorDetail_ = TakeLibavErrors();
    if (!decoder) {
        // For a big-endian WAVE file, the log text is replaced by a clearer reason; the decoder's
        // own code is still returned.
        if (const auto wave = readWaveLayout(path); wave && wave->bigEndian) {
            errorDetail_ = kBigEndianRefused;
        }
        return failWith<AudioHandle>(code, 0);
    }
    auto ch = std::make_shared<Channel>();
    ch->decoder = std::move(decoder);
    // The channel is built before locking; the lock covers only taking a handle and inserting it,
    // and lasts until return.
    std::lock_guard lock(mutex_);
    const AudioHandle handle = nextHandle();
    channels_[handle] = std::move(ch);
    error_ = kAudioOk;
    return handle;
}

AudioHandle FfmpegAudioLibrary::streamCreateSamples(std::shared_ptr<const PcmSamples> samples) {
    if (!initialised_) return failWith<AudioHandle>(kAudioErrorInit, 0);
    std::int32_t code = kAudioOk;
    TakeLibavErrors();
    auto decoder = AudioDecoder::open(std::move(samples), code);
    errorDetail_ = TakeLibavErrors();
    if (!decoder) return failWith<AudioHandle>(code, 0);
    auto ch = std::make_shared<Channel>();
    ch->decoder = std::move(decoder);
    std::lock_guard lock(mutex_);
    const AudioHandle handle = nextHandle();
    channels_[handle] = std::move(ch);
    error_ = kAudioOk;
    return handle;
}

PcmFormat FfmpegAudioLibrary::channelGetFormat(AudioHandle handle) {
    auto ch = channel(handle);
    return ch ? ch->decoder->outputFormat() : PcmFormat{};
}

bool FfmpegAudioLibrary::channelSetFormat(AudioHandle handle, PcmFormat format) {
    auto ch = channel(handle);
    if (!ch) return false;
    // Format and sample bits are frozen once an encoder is attached, because encodeStart already
    // sent it a header built from the output format.
    if (ch->encoder) return fail(kAudioErrorAlready);
    // Accepted ranges are 1 to 8 channels and 1000 to 384000 Hz; for example, 500 Hz is refused
    // with kAudioErrorIllegalParam before the decoder sees it.
    if (format.channels < 1 || format.channels > 8 || format.sampleRateHz < 1000 ||
        format.sampleRateHz > 384000) {
        return fail(kAudioErrorIllegalParam);
    }
    if (!ch->decoder->setOutputFormat(format)) return fail(kAudioErrorPosition);
    error_ = kAudioOk;
    return true;
}

SourceSamples FfmpegAudioLibrary::channelGetSource(AudioHandle handle) {
    auto ch = channel(handle);
    return ch ? ch->decoder->source() : SourceSamples{};
}

bool FfmpegAudioLibrary::channelSetSampleBits(AudioHandle handle, int bits) {
    auto ch = channel(handle);
    if (!ch) return false;
    if (ch->encoder) return fail(kAudioErrorAlready);
    // Only 16- or 32-bit output is accepted.
    if (bits != 16 && bits != 32) return fail(kAudioErrorIllegalParam);
    if (!ch->decoder->setSampleBits(bits)) return fail(kAudioErrorPosition);
    error_ = kAudioOk;
    return true;
}

std::int64_t FfmpegAudioLibrary::streamGetLength(AudioHandle handle) {
    auto ch = channel(handle);
    if (!ch) return -1;
    const std::int64_t length = ch->decoder->lengthBytes();
    // A negative length means the decoder cannot tell. A length it does return leaves error_ as it
    // was.
    if (length < 0) return failWith<std::int64_t>(kAudioErrorNotAvailable, -1);
    return length;
}

bool FfmpegAudioLibrary::channelIsActive(AudioHandle handle) {
    auto ch = channel(handle);
    // True only while the handle exists, channelStop has not been called and the decoder has not
    // reached its end.
    return ch && !ch->stopped && !ch->decoder->ended();
}

std::int64_t FfmpegAudioLibrary::channelGetData(AudioHandle handle, void* buffer,
                                                std::int64_t maxBytes) {
    auto ch = channel(handle);
    if (!ch) return -1;
    // A stopped channel or a negative size returns 0 without reading, and error_ is left
    // unchanged.
    if (ch->stopped || maxBytes < 0) return 0;
    const std::int64_t n = ch->decoder->read(static_cast<std::uint8_t*>(buffer), maxBytes);
    if (n < 0) {
        errorDetail_ = TakeLibavErrors();
        return failWith<std::int64_t>(kAudioErrorFileOpen, -1);
    }
    if (n > 0) {
        // The encoder is looked up again under the lock instead of through ch->encoder, because
        // encodeStart and encodeStop change that field under mutex_ from other threads. The write
        // result is not checked, and the caller gets the bytes either way; once the process stops
        // accepting, later chunks skip it.
        if (auto encoder = encoderOf(handle); encoder && encoder->accepting()) {
            encoder->write(buffer, static_cast<std::size_t>(n));
        }
    }
    error_ = kAudioOk;
    return n;
}

std::int64_t FfmpegAudioLibrary::channelGetPosition(AudioHandle handle) {
    auto ch = channel(handle);
    return ch ? ch->decoder->positionBytes() : -1;
}

bool FfmpegAudioLibrary::channelStop(AudioHandle handle) {
    auto ch = channel(handle);
    if (!ch) return false;
    // Only sets the flag; the decoder and any encoder stay until streamFree.
    ch->stopped = true;
    return true;
}

bool FfmpegAudioLibrary::streamFree(AudioHandle handle) {
    std::shared_ptr<Channel> ch;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(handle);
        if (it == channels_.end()) {
            error_ = kAudioErrorHandle;
            return false;
        }
        // The channel is erased under the lock and its encoder stopped after, so waiting for the
        // process does not block other threads' calls.
        ch = std::move(it->second);
        channels_.erase(it);
    }
    if (ch->encoder) ch->encoder->stop();
    error_ = kAudioOk;
    return true;
}

bool FfmpegAudioLibrary::encodeStart(AudioHandle handle, const std::vector<std::string>& argv,
                                     unsigned flags) {
    auto ch = channel(handle);
    if (!ch) return false;
    // A channel takes one encoder at a time.
    if (encoderOf(handle)) return fail(kAudioErrorAlready);
    std::shared_ptr<EncoderProcess> encoder = EncoderProcess::start(argv);
    if (!encoder) return fail(kAudioErrorCreate);
    // The header is written before the encoder is attached, so it reaches the process ahead of any
    // bytes from channelGetData; its length field is left as unknown.
    if (!(flags & kEncodeNoHeader)) {
        const PcmFormat f = ch->decoder->outputFormat();
        const auto header = waveHeader(f.sampleRateHz, f.channels, kUnknownWaveLength);
        encoder->write(header.data(), header.size());
    }
    // Attached under the lock so that encoderOf on other threads sees it.
    std::lock_guard lock(mutex_);
    ch->encoder = std::move(encoder);
    error_ = kAudioOk;
    return true;
}

bool FfmpegAudioLibrary::encodeIsActive(AudioHandle handle) {
    auto encoder = encoderOf(handle);
    return encoder && encoder->accepting();
}

EncoderExit FfmpegAudioLibrary::encodeStop(AudioHandle handle) {
    std::shared_ptr<EncoderProcess> encoder;
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(handle);
        if (it != channels_.end()) encoder = it->second->encoder;
    }
    if (!encoder) {
        error_ = kAudioErrorNotAvailable;
        // No encoder: a default EncoderExit is returned with kAudioErrorNotAvailable.
        return {};
    }
    error_ = kAudioOk;
    // The encoder stays attached while it finishes, so that encodeAbort from another thread
    // can still end the wait.
    const EncoderExit exit = encoder->stop();
    std::lock_guard lock(mutex_);
    // Detaches only if the channel still exists and still holds this encoder; if streamFree
    // removed the channel meanwhile, there is nothing left to reset.
    if (auto it = channels_.find(handle); it != channels_.end() && it->second->encoder == encoder)
        it->second->encoder.reset();
    return exit;
}

void FfmpegAudioLibrary::encodeAbort(AudioHandle handle) {
    // kill runs without mutex_ held and records nothing in error_.
    if (auto encoder = encoderOf(handle)) encoder->kill();
}

AudioHandle FfmpegAudioLibrary::fileEncodeOpen(const FileEncoding& encoding,
                                               const std::string& path) {
    if (!initialised_) return failWith<AudioHandle>(kAudioErrorInit, 0);
    std::int32_t code = kAudioOk;
    auto writer = FileWriter::open(encoding, path, code);
    // FileWriter::open has set code to the reason for the failure.
    if (!writer) return failWith<AudioHandle>(code, 0);
    std::lock_guard lock(mutex_);
    const AudioHandle handle = nextHandle();
    writers_[handle] = std::move(writer);
    error_ = kAudioOk;
    return handle;
}

bool FfmpegAudioLibrary::wmaEncodeSetTag(AudioHandle handle, const std::string& tag,
                                         const std::string& text) {
    // Calls setTag on whatever writer the handle names; an empty tag makes the writer emit its
    // container header.
    auto it = writers_.find(handle);
    if (it == writers_.end()) return fail(kAudioErrorHandle);
    if (!it->second->setTag(tag, text)) return fail(kAudioErrorUnknown);
    error_ = kAudioOk;
    return true;
}

bool FfmpegAudioLibrary::fileEncodeWrite(AudioHandle handle, const void* pcm,
                                         std::int64_t lengthBytes) {
    auto it = writers_.find(handle);
    if (it == writers_.end()) return fail(kAudioErrorHandle);
    // Bytes per frame are sampleBytes times channels. For 24-bit stereo FLAC that is 4 × 2 = 8, so
    // 44 bytes are refused and 48 bytes write 6 frames. A length of 0 passes and still makes the
    // writer write its header.
    const std::int64_t frameBytes = it->second->sampleBytes() * it->second->channels();
    if (lengthBytes < 0 || lengthBytes % frameBytes != 0) return fail(kAudioErrorIllegalParam);
    if (!it->second->write(pcm, lengthBytes / frameBytes)) return fail(kAudioErrorUnknown);
    error_ = kAudioOk;
    return true;
}

// The writer leaves the table before close runs, so the handle is gone even when close fails.
bool FfmpegAudioLibrary::fileEncodeClose(AudioHandle handle) {
    std::unique_ptr<FileWriter> writer;
    {
        std::lock_guard lock(mutex_);
        auto it = writers_.find(handle);
        if (it == writers_.end()) return fail(kAudioErrorHandle);
        writer = std::move(it->second);
        writers_.erase(it);
    }
    if (!writer->close()) return fail(kAudioErrorUnknown);
    error_ = kAudioOk;
    return true;
}

}  // namespace tarvo::platform::ffmpeg
