/*
 * Encodes interleaved PCM into WMA (ASF), FLAC or Opus (Ogg) files through libavcodec and
 * libavformat. open checks the encoding against a per-codec spec, picks a sample format, and sets
 * up the codec, stream, one reusable frame and the output file. write fills that frame and encodes
 * it each time it is full. close sends a last partial frame, drains the encoder and writes the
 * trailer. The container header is written lazily by the first write, an empty-tag setTag or
 * close, so tags can be set only before that; after any encode failure the writer refuses further
 * writes.
 */
#include "platform/ffmpeg/filewriter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include "platform/ffmpeg/avhandles.h"

namespace tarvo::platform::ffmpeg {

namespace {

// Closes the file if it was opened, so a context dropped after a failure in open still releases
// it.
struct OutputFreer {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// What each codec is written with, and what it takes.
struct CodecSpec {
    const AVCodec* encoder = nullptr;
    const char* muxer = "";
    // Sample-rate range in Hz and the channel limit that open enforces.
    int minRate = 0, maxRate = 0, maxChannels = 0;
    int minBitrate = 0, maxBitrate = 0;  // 0: no bitrate is given to the encoder
};

// Opus runs only at 48000 Hz, and WMA takes at most 2 channels. libopus is looked up by name and
// may be absent, in which case open reports kAudioErrorNotAvailable.
CodecSpec specOf(FileCodec codec) {
    switch (codec) {
        case FileCodec::Wma:
            return {avcodec_find_encoder(AV_CODEC_ID_WMAV2), "asf", 8000, 48000, 2, 24000, 512000};
        case FileCodec::Flac:
            return {avcodec_find_encoder(AV_CODEC_ID_FLAC), "flac", 1, 655350, 8, 0, 0};
        case FileCodec::Opus:
            return {avcodec_find_encoder_by_name("libopus"), "ogg", 48000, 48000, 8, 6000, 256000};
    }
    return {};
}

bool takes(const AVCodec* encoder, AVSampleFormat format) {
    // Walks the encoder's list up to AV_SAMPLE_FMT_NONE; a null list takes nothing.
    for (const AVSampleFormat* f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == format) return true;
    }
    return false;
}

// The first sample format of ours the encoder takes: 16-bit samples unchanged where it can.
AVSampleFormat sampleFormatFor(const AVCodec* encoder) {
    // S16 lets take copy the input as it is; otherwise planar float comes before packed float,
    // both converted in take.
    for (AVSampleFormat f : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT}) {
        if (takes(encoder, f)) return f;
    }
    return AV_SAMPLE_FMT_NONE;
}

constexpr int kVariableFrameSamples = 4096;  // per frame where the encoder takes any size

// The channel layout Opus's multichannel mapping (family 1, the Vorbis channel order) takes
// for 1 to 8 channels; libopus refuses others, such as FFmpeg's default 2.1 for three.
void opusLayout(AVChannelLayout* layout, int channels) {
    static constexpr std::uint64_t kMasks[] = {AV_CH_LAYOUT_MONO,         AV_CH_LAYOUT_STEREO,
                                               AV_CH_LAYOUT_SURROUND,     AV_CH_LAYOUT_QUAD,
                                               AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK,
                                               AV_CH_LAYOUT_6POINT1,      AV_CH_LAYOUT_7POINT1};
    // Indexed by channels - 1, so three channels get AV_CH_LAYOUT_SURROUND; if the mask cannot be
    // set, FFmpeg's default layout is used.
    if (channels >= 1 && channels <= 8 &&
        av_channel_layout_from_mask(layout, kMasks[channels - 1]) == 0) {
        return;
    }
    av_channel_layout_default(layout, channels);
}

}  // namespace

// State kept across write calls; between calls, buffered is always below frameSize.
struct FileWriter::Impl {
    std::unique_ptr<AVFormatContext, OutputFreer> output;
    CodecHandle codec;
    PacketHandle packet{av_packet_alloc()};
    FrameHandle frame{av_frame_alloc()};
    AVStream* stream = nullptr;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    bool shortLastFrame = false;  // the encoder takes a last frame with fewer samples
    int channels = 0;
    int frameSize = 0;
    int buffered = 0;  // samples per channel waiting in `frame`
    // Counts samples already sent, in units of 1/sampleRate to match the codec time base; after
    // two 4096-sample frames it is 8192.
    std::int64_t nextPts = 0;
    bool headerWritten = false;
    bool failed = false;
    bool closed = false;

    // Marked as written before trying, so a failed header is not retried and leaves failed set.
    bool writeHeader() {
        if (headerWritten) return true;
        headerWritten = true;
        if (avformat_write_header(output.get(), nullptr) < 0) failed = true;
        return !failed;
    }

    // Sends `f` (or, when null, the end of input) and writes every packet that results.
    bool encode(AVFrame* f) {
        if (avcodec_send_frame(codec.get(), f) < 0) return false;
        for (;;) {
            int rc = avcodec_receive_packet(codec.get(), packet.get());
            // EAGAIN means the encoder wants more input, and EOF follows the flush; both end the
            // loop as success.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // The muxer may change the stream's time base when it writes the header, so packets
            // are converted from the codec's base.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(output.get(), packet.get());
            if (rc < 0) return false;
        }
    }

    bool sendBuffered() {
        // nb_samples takes the real count, so a short last frame reports its true length.
        frame->nb_samples = buffered;
        frame->pts = nextPts;
        nextPts += buffered;
        buffered = 0;
        return encode(frame.get());
    }

    // Copies `count` frames of interleaved samples into `frame` from position `buffered` on.
    void take(const void* samples, int count) {
        const auto* interleaved = static_cast<const std::int16_t*>(samples);
        if (sampleFormat == AV_SAMPLE_FMT_S16) {
            // Byte offset is buffered × channels × 2; for example, 100 stereo frames at buffered
            // 10 copy 400 bytes starting at byte 40.
            std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(buffered) * channels * 2,
                        samples, static_cast<std::size_t>(count) * channels * 2);
        } else if (sampleFormat == AV_SAMPLE_FMT_S32) {
            // The encoder keeps the upper 24 bits by shifting; rounded first, so that a sample
            // it cannot hold goes to the nearest value it can.
            const auto* in = static_cast<const std::int32_t*>(samples);
            auto* out = reinterpret_cast<std::int32_t*>(frame->data[0]) +
                        static_cast<std::ptrdiff_t>(buffered) * channels;
            for (int i = 0; i < count * channels; ++i) {
                // Adding 0x80 and then clearing the low byte rounds to the nearest multiple of
                // 256. 0x7FFFFFC0 would become 0x80000040, past the 32-bit range, so the min caps
                // it at 0x7FFFFF00.
                const std::int64_t rounded = (static_cast<std::int64_t>(in[i]) + 0x80) & ~0xFFLL;
                out[i] = static_cast<std::int32_t>(std::min<std::int64_t>(rounded, 0x7FFFFF00LL));
            }
        } else if (sampleFormat == AV_SAMPLE_FMT_FLT) {
            auto* out = reinterpret_cast<float*>(frame->data[0]) +
                        static_cast<std::ptrdiff_t>(buffered) * channels;
            // Dividing by 32768 maps -32768…32767 to -1.0 up to just under 1.0.
            for (int i = 0; i < count * channels; ++i) out[i] = interleaved[i] / 32768.0f;
        } else {
            // Planar output de-interleaves: for stereo, channel 1's plane takes input samples 1,
            // 3, 5 and so on.
            for (int ch = 0; ch < channels; ++ch) {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]) + buffered;
                for (int i = 0; i < count; ++i)
                    plane[i] = interleaved[i * channels + ch] / 32768.0f;
            }
        }
    }

    // Silence from position `buffered` to the end of the frame.
    void padWithSilence() {
        // With buffered at 1000 of a 4096-sample frame, 3096 silent samples are added.
        av_samples_set_silence(frame->extended_data, buffered, frameSize - buffered, channels,
                               sampleFormat);
        buffered = frameSize;
    }
};

FileWriter::FileWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileWriter::~FileWriter() = default;

std::unique_ptr<FileWriter> FileWriter::open(const FileEncoding& e, const std::string& path,
                                             std::int32_t& error) {
    auto impl = std::make_unique<Impl>();
    const CodecSpec spec = specOf(e.codec);
    // The packet and frame are allocated when Impl is constructed; null means memory ran out.
    if (!impl->packet || !impl->frame) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    if (!spec.encoder) {
        error = kAudioErrorNotAvailable;
        return nullptr;
    }
    // The bitrate is checked only for codecs with a maxBitrate; Opus at 5000 bps is refused, while
    // FLAC ignores the value.
    const bool bitrateOk = spec.maxBitrate == 0 ||
                           (e.bitrateBps >= spec.minBitrate && e.bitrateBps <= spec.maxBitrate);
    const bool levelOk =
        e.codec != FileCodec::Flac || (e.compressionLevel >= 0 && e.compressionLevel <= 8);
    if (e.sampleRateHz < spec.minRate || e.sampleRateHz > spec.maxRate || e.channels < 1 ||
        e.channels > spec.maxChannels || !bitrateOk || !levelOk || path.empty()) {
        error = kAudioErrorIllegalParam;
        return nullptr;
    }
    // 24 bits is only for FLAC and needs an encoder that takes S32; input is then 32-bit samples
    // (sampleBytes 4).
    const bool deep = e.codec == FileCodec::Flac && e.bitsPerSample == 24;
    if (e.bitsPerSample != 16 && !deep) {
        error = kAudioErrorIllegalParam;
        return nullptr;
    }
    impl->sampleFormat =
        deep ? (takes(spec.encoder, AV_SAMPLE_FMT_S32) ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_NONE)
             : sampleFormatFor(spec.encoder);
    if (impl->sampleFormat == AV_SAMPLE_FMT_NONE) {
        error = kAudioErrorNotAvailable;
        return nullptr;
    }
    AVFormatContext* out = nullptr;
    // The muxer is chosen by the spec's name, not by the file's extension.
    if (avformat_alloc_output_context2(&out, nullptr, spec.muxer, path.c_str()) < 0 || !out) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    // From here on, impl owns what has been built, and its deleters free it on each early return.
    impl->output.reset(out);
    impl->codec.reset(avcodec_alloc_context3(spec.encoder));
    if (!impl->codec) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    AVCodecContext* c = impl->codec.get();
    c->sample_fmt = impl->sampleFormat;
    c->sample_rate = e.sampleRateHz;
    if (e.codec == FileCodec::Opus) {
        opusLayout(&c->ch_layout, e.channels);
    } else {
        av_channel_layout_default(&c->ch_layout, e.channels);
    }
    // The encoder keeps the upper 24 bits of each 32-bit sample.
    if (deep) c->bits_per_raw_sample = 24;
    if (spec.maxBitrate > 0) c->bit_rate = e.bitrateBps;
    if (e.codec == FileCodec::Flac) c->compression_level = e.compressionLevel;
    c->time_base = {1, e.sampleRateHz};
    // Muxers that need a global header get the codec's setup in extradata instead of in the
    // stream.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // Opus gets variable bitrate through the encoder's private option.
    if (e.codec == FileCodec::Opus) av_dict_set(&options, "vbr", "on", 0);
    const int opened = avcodec_open2(c, spec.encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = kAudioErrorIllegalParam;
        return nullptr;
    }
    // Parameters are copied after avcodec_open2, so they include what opening set, such as
    // extradata.
    impl->stream = avformat_new_stream(out, nullptr);
    if (!impl->stream || avcodec_parameters_from_context(impl->stream->codecpar, c) < 0) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    impl->stream->time_base = c->time_base;
    impl->channels = e.channels;
    // Either capability lets a short last frame go out as it is; otherwise close pads it with
    // silence.
    impl->shortLastFrame = (spec.encoder->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                          AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    // A frame_size of 0 means the encoder takes any size, so 4096 samples per frame is used.
    impl->frameSize = c->frame_size > 0 ? c->frame_size : kVariableFrameSamples;
    AVFrame* f = impl->frame.get();
    f->format = impl->sampleFormat;
    f->sample_rate = e.sampleRateHz;
    f->nb_samples = impl->frameSize;
    // The buffer is allocated once for frameSize samples and reused for every frame.
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    // The file is opened last, so parameter and memory failures above leave no file behind.
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        error = kAudioErrorCreate;
        return nullptr;
    }
    error = kAudioOk;
    return std::unique_ptr<FileWriter>(new FileWriter(std::move(impl)));
}

int FileWriter::channels() const {
    return impl_->channels;
}

bool FileWriter::setTag(const std::string& tag, const std::string& text) {
    Impl& w = *impl_;
    // Tags are accepted only before the header; an empty tag writes the header now.
    if (w.closed || w.headerWritten) return false;
    if (tag.empty()) return w.writeHeader();
    // Flags 0 replace an existing value for the same key.
    return av_dict_set(&w.output->metadata, tag.c_str(), text.c_str(), 0) >= 0;
}

int FileWriter::sampleBytes() const {
    // S32 is chosen only for 24-bit FLAC; every other case takes 16-bit input, even when the
    // encoder is fed floats.
    return impl_->sampleFormat == AV_SAMPLE_FMT_S32 ? 4 : 2;
}

bool FileWriter::write(const void* samples, std::int64_t frames) {
    const auto* interleaved = static_cast<const std::uint8_t*>(samples);
    const std::ptrdiff_t frameBytes = static_cast<std::ptrdiff_t>(sampleBytes()) * impl_->channels;
    Impl& w = *impl_;
    // The first write emits the header, after which setTag refuses tags.
    if (w.closed || w.failed || !w.writeHeader()) return false;
    while (frames > 0) {
        // The encoder may still hold a reference to the last frame's buffer, so at the start of
        // each frame a writable one is made.
        if (w.buffered == 0 && av_frame_make_writable(w.frame.get()) < 0) {
            w.failed = true;
            return false;
        }
        // Limited to the room left in the frame: with frameSize 4096, buffered 4000 and 500 frames
        // given, 96 fill this frame and 404 start the next.
        const int take = static_cast<int>(std::min<std::int64_t>(frames, w.frameSize - w.buffered));
        w.take(interleaved, take);
        interleaved += take * frameBytes;
        frames -= take;
        w.buffered += take;
        if (w.buffered == w.frameSize && !w.sendBuffered()) {
            w.failed = true;
            return false;
        }
    }
    return true;
}

bool FileWriter::close() {
    Impl& w = *impl_;
    // A second close does nothing and returns false.
    if (w.closed) return false;
    w.closed = true;
    // The header is written even when no samples came, so the container is still complete.
    bool ok = !w.failed && w.writeHeader();
    if (ok && w.buffered > 0) {
        if (!w.shortLastFrame) w.padWithSilence();
        ok = w.sendBuffered();
    }
    // A null frame makes the encoder release its delayed packets.
    ok = ok && w.encode(nullptr);
    ok = ok && av_write_trailer(w.output.get()) >= 0;
    // Closes the file here and reports a close error; OutputFreer later finds pb null.
    if (w.output->pb && avio_closep(&w.output->pb) < 0) ok = false;
    return ok;
}

}  // namespace tarvo::platform::ffmpeg
