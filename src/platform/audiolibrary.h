#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::platform {

// Handle of a decoding channel or of a file writer; 0 stands for "none" and for failure.
using AudioHandle = std::uint32_t;

// Codes of the last failure (AudioLibrary::errorGetCode). The numbers are the ones the
// program shows texts for; codes the library does not list here are never produced.
enum AudioError : std::int32_t {
    kAudioOk = 0,
    kAudioErrorMemory = 1,
    kAudioErrorFileOpen = 2,       // the file could not be opened or read
    kAudioErrorHandle = 5,         // no channel or writer with that handle
    kAudioErrorFormat = 6,         // the file holds no audio the decoders know
    kAudioErrorPosition = 7,       // the channel's format is fixed once data was read
    kAudioErrorInit = 8,           // init() has not been called
    kAudioErrorAlready = 14,       // an encoder is already attached to the channel
    kAudioErrorIllegalParam = 20,  // a rate, channel count or bitrate out of range
    kAudioErrorCreate = 33,        // the output file or the encoder process could not be made
    kAudioErrorNotAvailable = 37,  // the operation needs an encoder that is not attached
    kAudioErrorModule = 1000,      // the library's module cannot be loaded: errorDetail() is
                                   // the whole reason (module, library, package to install)
    kAudioErrorUnknown = -1,
};

// Decoded audio is signed 16-bit little-endian interleaved PCM, or signed 32-bit where a
// channel was set to it (channelSetSampleBits).
struct PcmFormat {
    int sampleRateHz = 0;
    int channels = 0;
};

// What a channel's source holds beyond its rate and channel count
// (AudioLibrary::channelGetSource).
struct SourceSamples {
    // Bits of each source sample a lossless target can keep: 8 to 32 for integer samples of a
    // lossless codec (PCM, FLAC, ...), 24 for floating-point samples of a lossless codec (the
    // most a FLAC file holds), 16 for lossy codecs.
    int bits = 16;
    bool floating = false;  // the lossless source's samples are floating point
    // Sample frames (at the source's rate) the file's header states, -1 when it states none or
    // only an estimate from the bitrate; and the frames decoded so far. A decoded end short of
    // the stated length is a file that ends early (cut off while it was written or copied).
    std::int64_t statedFrames = -1;
    std::int64_t decodedFrames = 0;
    // Samples handed out in 32-bit form (channelSetSampleBits 32) whose lowest 8 bits were not
    // all zero: a 24-bit target stores them rounded.
    std::int64_t samplesBeyond24Bits = 0;
};

// Samples the program holds (a recording in its spool), opened for decoding as a file is
// (AudioLibrary::streamCreateSamples): interleaved little-endian PCM, unsigned 8-bit or
// signed 16-bit.
struct PcmSamples {
    int sampleRateHz = 0;
    int channels = 0;
    int bitsPerSample = 16;
    std::uint64_t lengthBytes = 0;
    // Reads up to `lengthBytes` bytes at `offsetBytes` into `data`; the count read, fewer only
    // at the end. Called on the thread that reads the channel.
    std::function<std::size_t(std::uint64_t offsetBytes, std::uint8_t* data,
                              std::size_t lengthBytes)>
        read;
};

// How an encoder process ended (AudioLibrary::encodeStop).
struct EncoderExit {
    bool started = false;  // false: no encoder was attached to the channel
    bool exitedNormally = false;
    int exitCode = -1;          // valid when exitedNormally
    bool inputComplete = true;  // false: the process stopped reading before the end
    std::string messages;       // the last lines the process wrote to its error output
    bool succeeded() const { return started && exitedNormally && exitCode == 0 && inputComplete; }
};

// What an audio file holds, as its container and first audio stream state it
// (AudioLibrary::fileInfo).
struct AudioFileInfo {
    bool opened = false;  // false: missing, empty, or no decodable audio stream
    std::string codec;    // the decoder's short name: "mp3", "mp2", "mp1", "vorbis", "wmav2",
                          // "flac", "opus"
    int sampleRateHz = 0;
    int channels = 0;
    std::int64_t bitrateBps = 0;  // the stated bitrate, else the average; 0 when unknown
};

// The codecs the library writes itself (fileEncodeOpen).
enum class FileCodec {
    Wma,   // Windows Media Audio version 2 in an ASF file
    Flac,  // FLAC in a native FLAC file, lossless from the 16-bit samples it is given, or
           // 24 bits of each 32-bit sample (FileEncoding::bitsPerSample)
    Opus,  // Opus in an Ogg file, variable bitrate
};

// What a file writer is opened for.
struct FileEncoding {
    FileCodec codec = FileCodec::Wma;
    int sampleRateHz = 0;      // WMA 8000-48000; FLAC 1-655350; Opus 48000
    int channels = 0;          // WMA 1-2; FLAC and Opus 1-8
    int bitrateBps = 0;        // WMA 24000-512000; Opus 6000-256000 (the average); not FLAC
    int compressionLevel = 5;  // FLAC 0 (fastest) to 8 (smallest file); not WMA, Opus
    // FLAC: 16 (fileEncodeWrite takes 16-bit samples) or 24 (it takes signed 32-bit samples
    // and the file keeps their upper 24 bits); 16 for WMA and Opus.
    int bitsPerSample = 16;
};

// Flags of encodeStart.
enum EncodeFlags : unsigned {
    kEncodeWaveHeader = 0,  // a WAVE header precedes the samples on the encoder's input
    kEncodeNoHeader = 1,    // raw samples only
};

// The audio library: decodes any audio file to 16-bit PCM, feeds command-line encoders and
// writes WMA, FLAC and Opus files. Lengths and positions count bytes of decoded PCM in the
// channel's output format. All calls come from one thread at a time, except encodeAbort.
//
// Outputs are never written in place: an encoding writes a temporary file made by
// outputCreate, and only a complete, checked file replaces its target (outputCommit), so a
// failed or cancelled encoding leaves an existing target byte for byte as it was.
class AudioLibrary {
public:
    virtual ~AudioLibrary() = default;

    // Makes the library usable; false (kAudioErrorAlready) when it already is.
    virtual bool init() = 0;
    // Releases every channel, encoder and writer; a later init() starts afresh. Encoders
    // still attached are stopped as by encodeStop.
    virtual void free() = 0;
    // Code of the last failure of this library (AudioError).
    virtual std::int32_t errorGetCode() const = 0;
    // The decoders' own words about the last failure to open or read a file (error level
    // only, one line each); empty when they said nothing. The decoders write nothing to the
    // process's standard error.
    virtual std::string errorDetail() const = 0;
    // Opens a file only to read what it holds; needs no init() and touches no channel.
    virtual AudioFileInfo fileInfo(const std::string& path) = 0;

    // Creates a new empty file in the folder of `target` under a name no other file has
    // (hidden, ".STEM.tarvo-XXXXXX.EXT") and returns its path, which starts with "/" or "./";
    // the empty text (kAudioErrorCreate) when the folder takes no new file. Needs no init().
    virtual std::string outputCreate(const std::string& target) = 0;
    // Syncs the finished temporary file to the disk, renames it over `target` and syncs the
    // folder. False (kAudioErrorCreate) when that failed: the temporary file is then removed
    // and the target is as it was.
    virtual bool outputCommit(const std::string& temporary, const std::string& target) = 0;
    // Removes a temporary file that is not to be kept.
    virtual void outputDiscard(const std::string& temporary) = 0;

    // Opens a file for decoding; 0 on failure. The output format starts as the source's own
    // rate and channel count. Only regular files and devices are opened: a named pipe or a
    // socket is refused (kAudioErrorFileOpen, errorDetail says so) rather than waited on. A
    // big-endian WAVE file (RIFX) is read with its samples in their right byte order.
    virtual AudioHandle streamCreateFile(const std::string& path) = 0;
    // Opens samples for decoding as streamCreateFile opens a file holding them (the same
    // output format, length and reads), so that an encoding takes them without a copy on
    // disk; 0 on failure. A library that cannot read samples so returns 0 (kAudioErrorFileOpen).
    virtual AudioHandle streamCreateSamples(std::shared_ptr<const PcmSamples> /*samples*/) {
        return 0;
    }
    // The channel's output format; {0, 0} for an unknown handle.
    virtual PcmFormat channelGetFormat(AudioHandle channel) = 0;
    // Converts the decoded audio to another rate and channel count (resampling, downmixing
    // or duplicating channels). Only before the first read; false otherwise.
    virtual bool channelSetFormat(AudioHandle channel, PcmFormat format) = 0;
    // The source's sample depth, stated length and decoded frames; defaults for an unknown
    // handle.
    virtual SourceSamples channelGetSource(AudioHandle channel) {
        (void)channel;
        return {};
    }
    // 16 (the default) or 32: the channel delivers signed 32-bit samples (the source's
    // significant bits at the top; lengths and positions count their bytes). Only before the
    // first read; false otherwise or for another depth.
    virtual bool channelSetSampleBits(AudioHandle channel, int bits) {
        (void)channel;
        return bits == 16;
    }
    // Decoded length in bytes (an estimate until the end was reached when the container does
    // not state it exactly); -1 on failure.
    virtual std::int64_t streamGetLength(AudioHandle channel) = 0;
    // True while the channel exists and has not reached its end.
    virtual bool channelIsActive(AudioHandle channel) = 0;
    // Decodes up to maxBytes (whole sample frames) into buffer; returns the count, 0 at the
    // end, -1 on failure. An attached encoder receives the same bytes before this returns.
    virtual std::int64_t channelGetData(AudioHandle channel, void* buffer,
                                        std::int64_t maxBytes) = 0;
    // Bytes decoded so far; -1 on failure.
    virtual std::int64_t channelGetPosition(AudioHandle channel) = 0;
    // Ends decoding: channelIsActive becomes false.
    virtual bool channelStop(AudioHandle channel) = 0;
    // Releases the channel (and stops an attached encoder as by encodeStop).
    virtual bool streamFree(AudioHandle channel) = 0;

    // Starts an encoder process with argv (argv[0] is the program's path; no shell is
    // involved) and attaches it to the channel: from now on every block channelGetData
    // returns goes to the process's standard input, after a WAVE header describing the
    // channel's output format unless flags has kEncodeNoHeader. False when the process could
    // not be started (kAudioErrorCreate) or the handle is unknown.
    virtual bool encodeStart(AudioHandle channel, const std::vector<std::string>& argv,
                             unsigned flags) = 0;
    // True while the attached encoder runs and takes its input.
    virtual bool encodeIsActive(AudioHandle channel) = 0;
    // Closes the encoder's input, waits until the process has ended and detaches it.
    virtual EncoderExit encodeStop(AudioHandle channel) = 0;
    // Kills the attached encoder. Safe to call from any thread while another thread feeds
    // it or waits for it in encodeStop: a feed blocked on the process returns, and so does
    // the wait. The channel must still be stopped or freed.
    virtual void encodeAbort(AudioHandle channel) = 0;

    // Creates a writer of the encoding's codec for PCM of its rate, channel count and sample
    // depth (16-bit; 32-bit for a 24-bit FLAC file);
    // 0 on failure (kAudioErrorCreate when the file cannot be created, kAudioErrorIllegalParam
    // for a format, bitrate or level the encoder does not take, kAudioErrorNotAvailable when
    // the codec is missing from the installed FFmpeg).
    virtual AudioHandle fileEncodeOpen(const FileEncoding& encoding, const std::string& path) = 0;
    // Encodes lengthBytes of interleaved PCM in the writer's format; false on failure.
    virtual bool fileEncodeWrite(AudioHandle writer, const void* pcm, std::int64_t lengthBytes) = 0;
    // Completes and closes the file; false when finishing it failed.
    virtual bool fileEncodeClose(AudioHandle writer) = 0;

    // Adds a tag (title, author, ...) to a writer while its tag section is open; an empty tag
    // name closes the section. Writing audio closes it as well.
    virtual bool wmaEncodeSetTag(AudioHandle writer, const std::string& tag,
                                 const std::string& text) = 0;
};

}  // namespace tarvo::platform
