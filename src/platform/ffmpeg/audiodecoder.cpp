/*
 * Decodes the best audio stream of a file, or of samples the program holds, and hands it out
 * through read as interleaved signed PCM. open builds an Impl around a libavformat context, and
 * openStream then picks the stream and its decoder, switching to the big-endian PCM decoder when
 * the WAVE header says RIFX, and records the source format and length. read calls fill, which
 * reads packets, feeds them to the decoder, and passes each frame through setupConverter and
 * convert into the pending bytes. read then copies whole sample frames out of pending. The output
 * format and depth can change only until the first read sets started; after that, inputDone,
 * flushSent, decoderDone and ended are set in that order.
 */
#include "platform/ffmpeg/audiodecoder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/ffmpeg/avhandles.h"
#include "platform/ffmpeg/samplesio.h"
#include "platform/ffmpeg/wavheader.h"

namespace tarvo::platform::ffmpeg {

namespace {

// Deleter for the format context; avformat_close_input takes the pointer's address and frees the
// context together with its streams.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// Deleter for the converter; swr_free likewise takes the pointer's address.
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// The big-endian PCM decoder for a little-endian one; AV_CODEC_ID_NONE when the codec has
// no byte order of its own (8-bit) or no big-endian twin.
AVCodecID bigEndianTwin(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_PCM_S16LE:
            return AV_CODEC_ID_PCM_S16BE;
        case AV_CODEC_ID_PCM_S24LE:
            return AV_CODEC_ID_PCM_S24BE;
        case AV_CODEC_ID_PCM_S32LE:
            return AV_CODEC_ID_PCM_S32BE;
        case AV_CODEC_ID_PCM_F32LE:
            return AV_CODEC_ID_PCM_F32BE;
        case AV_CODEC_ID_PCM_F64LE:
            return AV_CODEC_ID_PCM_F64BE;
        default:
            return AV_CODEC_ID_NONE;
    }
}

// Codecs a RIFX file leaves alone: the 8-bit and companded ones have no byte order, and the
// big-endian ones already read big-endian data.
bool isByteOrderFree(AVCodecID id) {
    return id == AV_CODEC_ID_PCM_U8 || id == AV_CODEC_ID_PCM_S8 || id == AV_CODEC_ID_PCM_ALAW ||
           id == AV_CODEC_ID_PCM_MULAW || id == AV_CODEC_ID_PCM_S16BE ||
           id == AV_CODEC_ID_PCM_S24BE || id == AV_CODEC_ID_PCM_S32BE ||
           id == AV_CODEC_ID_PCM_F32BE || id == AV_CODEC_ID_PCM_F64BE;
}

// The bits of each sample a lossless target keeps, from the opened decoder.
void describeSamples(const AVCodecContext* c, SourceSamples& samples) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(c->codec_id);
    // A codec without a descriptor counts as lossy.
    const bool lossless =
        d && (d->props & AV_CODEC_PROP_LOSSLESS) && !(d->props & AV_CODEC_PROP_LOSSY);
    // Defaults that any lossy source keeps, whatever sample format its decoder produces.
    samples.bits = 16;
    samples.floating = false;
    if (!lossless) return;
    // The packed form makes planar formats such as S32P fall into the same cases.
    switch (av_get_packed_sample_fmt(c->sample_fmt)) {
        case AV_SAMPLE_FMT_U8:
            samples.bits = 8;
            break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S64:
            // Examples: a raw depth of 24 gives 24, 12 gives 16, and 0 (unknown) or 40 gives 32.
            samples.bits =
                c->bits_per_raw_sample > 16 && c->bits_per_raw_sample <= 32
                    ? c->bits_per_raw_sample
                    : (c->bits_per_raw_sample > 0 && c->bits_per_raw_sample <= 16 ? 16 : 32);
            break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
            // Floating-point sources are reported as 24 bits with floating set.
            samples.bits = 24;
            samples.floating = true;
            break;
        default:
            break;
    }
}

}  // namespace

struct AudioDecoder::Impl {
    // Declared first, so it is destroyed last, after format has been closed.
    SamplesIo io;  // the input of samples the program holds; outlives `format`
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    CodecHandle codec;
    // The allocation can fail; both open functions check for null before using it.
    PacketHandle packet{av_packet_alloc()};
    FrameHandle frame{av_frame_alloc()};
    std::unique_ptr<SwrContext, SwrFreer> swr;
    // Stays -1 until openStream sets it; fill drops packets of every other stream.
    int streamIndex = -1;
    PcmFormat source;
    // Starts equal to source; setOutputFormat may change it before the first read.
    PcmFormat output;
    // Only 16 or 32 (setSampleBits); selects S16 or S32 output.
    int outputBits = 16;
    SourceSamples samples;  // bits, floating, statedFrames; counted while decoding
    // Input side the converter was set up for; a change mid-stream rebuilds it.
    int swrInRate = 0;
    int swrInFormat = -1;
    // Owned by this struct; released in the destructor and whenever setupConverter replaces it.
    AVChannelLayout swrInLayout{};
    std::int64_t sourceFrames = -1;     // from the container; -1 when unknown
    std::vector<std::uint8_t> pending;  // converted bytes not handed out yet
    // Bytes before this offset have already been handed out; fill erases them before decoding
    // more.
    std::size_t pendingOffset = 0;
    // Counts the bytes read has returned, so it becomes the exact length once ended is set.
    std::int64_t position = 0;
    // Set by the first read, even when that read returns 0; it locks setOutputFormat and
    // setSampleBits.
    bool started = false;
    bool inputDone = false;    // no more packets
    bool flushSent = false;    // the decoder was told the input has ended
    bool decoderDone = false;  // decoder drained
    bool ended = false;
    bool failed = false;

    ~Impl() { av_channel_layout_uninit(&swrInLayout); }

    // Example: 2 channels at 32 bits give 8 bytes per frame.
    int frameBytes() const { return output.channels * (outputBits / 8); }
    AVSampleFormat outputSampleFormat() const {
        return outputBits == 32 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    }

    // Builds a converter for the frame's rate, format and layout, or keeps the current one when
    // those are unchanged; false when the layout copy or the converter setup fails.
    bool setupConverter(const AVFrame* f) {
        AVChannelLayout inLayout{};
        // Frames without a known channel order get the default layout for their channel count, or
        // for the source's count when the frame states none.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0
                                                     ? f->ch_layout.nb_channels
                                                     : source.channels);
        } else if (av_channel_layout_copy(&inLayout, &f->ch_layout) < 0) {
            return false;
        }
        if (swr && swrInRate == f->sample_rate && swrInFormat == f->format &&
            av_channel_layout_compare(&swrInLayout, &inLayout) == 0) {
            av_channel_layout_uninit(&inLayout);
            return true;
        }
        // On a change, the old converter is drained first, so its buffered samples reach pending
        // in the old setup.
        if (swr) flushConverter();
        // The same number of channels keeps the source's own order: nothing is remixed.
        AVChannelLayout outLayout{};
        // Otherwise outLayout is the default for the output's channel count, and swresample
        // remixes; for example, 6 source channels with output.channels 2 become default stereo.
        if (inLayout.nb_channels != output.channels || inLayout.order != AV_CHANNEL_ORDER_NATIVE ||
            av_channel_layout_copy(&outLayout, &inLayout) < 0) {
            av_channel_layout_default(&outLayout, output.channels);
        }
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &outLayout, outputSampleFormat(), output.sampleRateHz,
                                     &inLayout, static_cast<AVSampleFormat>(f->format),
                                     f->sample_rate, 0, nullptr);
        // swr_alloc_set_opts2 copies the layouts, so outLayout can be freed here, while inLayout
        // is kept to compare later frames against.
        av_channel_layout_uninit(&outLayout);
        // The context is adopted before rc is checked, so the deleter frees a partly set-up
        // context on either path.
        swr.reset(raw);
        if (rc < 0 || swr_init(swr.get()) < 0) {
            swr.reset();
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        av_channel_layout_uninit(&swrInLayout);
        // Plain assignment moves ownership of inLayout's data into swrInLayout, so inLayout is not
        // released afterwards.
        swrInLayout = inLayout;
        swrInRate = f->sample_rate;
        swrInFormat = f->format;
        return true;
    }

    // Converts (or, with f null, drains) into `pending`.
    bool convert(const AVFrame* f) {
        // Without a converter there is nothing buffered to drain, but a frame cannot be converted.
        if (!swr) return f == nullptr;
        const int inSamples = f ? f->nb_samples : 0;
        // An upper bound on the output, including samples the converter still holds; pending grows
        // by this much and then shrinks to what was produced.
        const int capacity = swr_get_out_samples(swr.get(), inSamples);
        if (capacity < 0) return false;
        if (capacity == 0) return true;
        const std::size_t old = pending.size();
        // Example: a capacity of 1024 at stereo 16-bit grows pending by 4096 bytes.
        pending.resize(old + static_cast<std::size_t>(capacity) * frameBytes());
        std::uint8_t* out = pending.data() + old;
        const int got = swr_convert(
            swr.get(), &out, capacity,
            f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr, inSamples);
        if (got < 0) {
            pending.resize(old);
            return false;
        }
        pending.resize(old + static_cast<std::size_t>(got) * frameBytes());
        // Shrinking with resize keeps the buffer in place, so out still points at the new samples.
        if (outputBits == 32) countBeyond24Bits(out, got);
        return true;
    }

    // Counts the converted 32-bit samples whose lowest 8 bits are not zero.
    void countBeyond24Bits(const std::uint8_t* converted, int frames) {
        // Samples are read with memcpy because pending carries no alignment guarantee; 0x12345600
        // is not counted, while 0x12345601 is.
        const std::size_t count = static_cast<std::size_t>(frames) * output.channels;
        std::int64_t beyond = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t sample;
            std::memcpy(&sample, converted + 4 * i, 4);
            beyond += (sample & 0xFF) != 0;
        }
        samples.samplesBeyond24Bits += beyond;
    }

    // Drains the buffered tail and drops the converter; the next frame makes setupConverter build
    // a new one.
    void flushConverter() {
        convert(nullptr);
        swr.reset();
    }

    // Receives every frame the decoder has ready.
    bool drainDecoder() {
        for (;;) {
            int rc = avcodec_receive_frame(codec.get(), frame.get());
            // EAGAIN means the decoder wants more input; EOF comes only after the flush packet.
            if (rc == AVERROR(EAGAIN)) return true;
            if (rc == AVERROR_EOF) {
                decoderDone = true;
                return true;
            }
            if (rc < 0) return false;
            // Counted at the source rate, before any resampling.
            samples.decodedFrames += frame->nb_samples;
            bool ok = setupConverter(frame.get()) && convert(frame.get());
            // Unreferenced on both paths so the frame can be reused by the next receive.
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
    }

    // Decodes until at least `want` bytes are pending or the input is exhausted.
    bool fill(std::size_t want) {
        // Dropping consumed bytes lets pending.size() be compared with want directly.
        if (pendingOffset > 0) {
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(pendingOffset));
            pendingOffset = 0;
        }
        // pending may end up longer than want; the surplus is kept for the next read.
        while (pending.size() < want && !decoderDone) {
            if (inputDone) {
                if (!flushSent) {
                    // A null packet, sent only once, puts the decoder into draining mode.
                    avcodec_send_packet(codec.get(), nullptr);
                    flushSent = true;
                }
                if (!drainDecoder()) return false;
                // After the flush, drainDecoder's EAGAIN return is taken as a failure.
                if (!decoderDone) return false;  // a drained decoder must report its end
                // Moves the converter's buffered tail (its resampling delay) into pending.
                if (!convert(nullptr)) return false;
                continue;
            }
            int rc = av_read_frame(format.get(), packet.get());
            // Any read error with the input at its end, such as a truncated file, is treated as
            // the end of input.
            if (rc == AVERROR_EOF || (rc < 0 && format->pb && avio_feof(format->pb))) {
                inputDone = true;
                continue;
            }
            if (rc < 0) return false;
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            rc = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; the stream goes on.
            if (rc < 0 && rc != AVERROR_INVALIDDATA) return false;
            if (!drainDecoder()) return false;
        }
        return true;
    }
};

AudioDecoder::AudioDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& path, std::int32_t& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->packet || !impl->frame) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    AVFormatContext* fmt = nullptr;
    if (path.empty() || avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        error = kAudioErrorFileOpen;
        return nullptr;
    }
    impl->format.reset(fmt);
    return openStream(std::move(impl), path, error);
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(std::shared_ptr<const PcmSamples> samples,
                                                 std::int32_t& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->packet || !impl->frame || !samples || !samples->read) {
        // FileOpen for missing samples or a missing read function; Memory when the packet or frame
        // could not be allocated.
        error = impl->packet && impl->frame ? kAudioErrorFileOpen : kAudioErrorMemory;
        return nullptr;
    }
    impl->io = OpenSamplesIo(std::move(samples));
    AVFormatContext* fmt = avformat_alloc_context();
    if (!impl->io || !fmt) {
        avformat_free_context(fmt);
        error = kAudioErrorMemory;
        return nullptr;
    }
    fmt->pb = impl->io.get();
    // With custom IO, libavformat leaves pb alone when it closes; io owns it.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the context is freed, the custom input is not.
    if (avformat_open_input(&fmt, nullptr, av_find_input_format("wav"), nullptr) < 0) {
        error = kAudioErrorFileOpen;
        return nullptr;
    }
    impl->format.reset(fmt);
    // An empty path: no WAVE header is read, so there is neither a RIFX check nor a stated length.
    return openStream(std::move(impl), std::string(), error);
}

std::unique_ptr<AudioDecoder> AudioDecoder::openStream(std::unique_ptr<Impl> impl,
                                                       const std::string& path,
                                                       std::int32_t& error) {
    AVFormatContext* fmt = impl->format.get();
    // Probes packets to fill in the stream's codec parameters.
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        error = kAudioErrorFormat;
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        error = kAudioErrorFormat;
        return nullptr;
    }
    AVStream* stream = fmt->streams[index];
    // A RIFX file holds big-endian samples; FFmpeg's WAVE reader may name them little-endian.
    std::optional<WaveLayout> wave;
    if (!path.empty() && std::strcmp(fmt->iformat->name, "wav") == 0) wave = readWaveLayout(path);
    // Example: a RIFX file reported as PCM_S16LE is decoded with PCM_S16BE.
    if (wave && wave->bigEndian && !isByteOrderFree(stream->codecpar->codec_id)) {
        const AVCodecID twin = bigEndianTwin(stream->codecpar->codec_id);
        decoder = twin == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(twin);
        if (!decoder) {
            error = kAudioErrorFormat;
            return nullptr;
        }
        // Patched so that avcodec_parameters_to_context gives the context the twin's id.
        stream->codecpar->codec_id = twin;
    }
    impl->codec.reset(avcodec_alloc_context3(decoder));
    if (!impl->codec) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    if (avcodec_parameters_to_context(impl->codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(impl->codec.get(), decoder, nullptr) < 0) {
        error = kAudioErrorFormat;
        return nullptr;
    }
    const int rate = stream->codecpar->sample_rate;
    const int channels = stream->codecpar->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) {
        error = kAudioErrorFormat;
        return nullptr;
    }
    impl->streamIndex = index;
    impl->source = {rate, channels};
    impl->output = impl->source;
    // The stream's own duration, in its time base, is preferred; otherwise the container's, in
    // microseconds: 3,000,000 at 44100 Hz gives 132300 frames.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        impl->sourceFrames = av_rescale_q(stream->duration, stream->time_base, {1, rate});
    } else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
        impl->sourceFrames = av_rescale_q(fmt->duration, {1, AV_TIME_BASE}, {1, rate});
    }
    describeSamples(impl->codec.get(), impl->samples);
    // FFmpeg cuts a WAVE file's length to what is there; the header tells what was meant.
    if (wave && wave->blockAlign > 0 && wave->statedDataBytes != 0 &&
        wave->statedDataBytes != kUnknownWaveLength) {
        // Example: 1764000 stated bytes with a blockAlign of 4 give 441000 frames.
        impl->samples.statedFrames = wave->statedDataBytes / wave->blockAlign;
    }
    error = kAudioOk;
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(impl)));
}

PcmFormat AudioDecoder::outputFormat() const {
    return impl_->output;
}

bool AudioDecoder::setOutputFormat(PcmFormat format) {
    if (impl_->started || format.channels < 1 || format.channels > 8 || format.sampleRateHz < 1 ||
        format.sampleRateHz > 384000) {
        return false;
    }
    impl_->output = format;
    return true;
}

bool AudioDecoder::setSampleBits(int bits) {
    if (impl_->started || (bits != 16 && bits != 32)) return false;
    impl_->outputBits = bits;
    return true;
}

SourceSamples AudioDecoder::source() const {
    return impl_->samples;
}

std::int64_t AudioDecoder::lengthBytes() const {
    if (impl_->ended) return impl_->position;
    if (impl_->sourceFrames < 0) return -1;
    // Example: 132300 frames at 44100 Hz become 144000 at 48000 Hz, which at stereo 16-bit is
    // 576000 bytes.
    const std::int64_t frames =
        av_rescale(impl_->sourceFrames, impl_->output.sampleRateHz, impl_->source.sampleRateHz);
    return frames * impl_->frameBytes();
}

std::int64_t AudioDecoder::positionBytes() const {
    return impl_->position;
}

bool AudioDecoder::ended() const {
    return impl_->ended;
}

std::int64_t AudioDecoder::read(std::uint8_t* buffer, std::int64_t maxBytes) {
    Impl& d = *impl_;
    // A failure is sticky: every later read returns -1.
    if (d.failed) return -1;
    if (d.ended) return 0;
    d.started = true;
    const std::int64_t frameBytes = d.frameBytes();
    // Example: maxBytes 1001 with 4-byte frames gives 1000; less than one frame gives 0.
    const std::int64_t want = maxBytes / frameBytes * frameBytes;
    if (want <= 0) return 0;
    if (!d.fill(static_cast<std::size_t>(want))) {
        d.failed = true;
        return -1;
    }
    const std::int64_t available = static_cast<std::int64_t>(d.pending.size() - d.pendingOffset);
    // Fewer bytes than wanted are returned only when the decoder has run out.
    const std::int64_t n = std::min(want, available / frameBytes * frameBytes);
    if (n > 0) std::memcpy(buffer, d.pending.data() + d.pendingOffset, static_cast<std::size_t>(n));
    d.pendingOffset += static_cast<std::size_t>(n);
    d.position += n;
    // Set only when the decoder is drained and every pending byte has been handed out; the next
    // read returns 0.
    if (d.decoderDone && d.pendingOffset == d.pending.size()) d.ended = true;
    return n;
}

}  // namespace tarvo::platform::ffmpeg
