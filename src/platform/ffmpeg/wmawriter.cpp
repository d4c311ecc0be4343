/*
 * Encodes 16-bit interleaved PCM to WMA version 2 in an ASF file through libavcodec and
 * libavformat. open() sets up the muxer, the encoder, one reusable planar float frame and the
 * output file. write() converts samples into that frame and sends each full frame. close() pads a
 * partial last frame with silence, drains the encoder and writes the trailer. Tags go into the
 * container metadata and must come before the header, which is written at an empty tag, the first
 * write() or close(). After a failure, later write() calls fail.
 */
#include "platform/ffmpeg/wmawriter.h"

#include <algorithm>
#include <vector>

#include "platform/audiolibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/ffmpeg/avhandles.h"

namespace tarvo::platform::ffmpeg {

namespace {

// Closes the file only if it was opened, then frees the context; this also runs when open() gives
// up partway.
struct OutputFreer {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

}  // namespace

// `frame` is filled across write() calls, `buffered` says how far it is filled, and `nextPts`
// counts the samples sent so far.
struct WmaWriter::Impl {
    std::unique_ptr<AVFormatContext, OutputFreer> output;
    CodecHandle codec;
    PacketHandle packet{av_packet_alloc()};
    FrameHandle frame{av_frame_alloc()};
    AVStream* stream = nullptr;
    int channels = 0;
    int frameSize = 0;
    int buffered = 0;  // samples per channel waiting in `frame`
    std::int64_t nextPts = 0;
    bool headerWritten = false;
    bool failed = false;
    bool closed = false;

    // The header is attempted only once. Later calls return the first result through `failed` and
    // do not write again.
    bool writeHeader() {
        if (headerWritten) return true;
        headerWritten = true;
        if (avformat_write_header(output.get(), nullptr) < 0) failed = true;
        return !failed;
    }

    // Sends `frame` (or, when null, the end of input) and writes every packet that results.
    bool encode(AVFrame* f) {
        if (avcodec_send_frame(codec.get(), f) < 0) return false;
        for (;;) {
            int rc = avcodec_receive_packet(codec.get(), packet.get());
            // EAGAIN means the encoder needs more input, and EOF means draining is finished; both
            // end the loop normally.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // Packet times come in the encoder's 1/sample-rate base and are rescaled to the
            // stream's base, which the muxer may change when it writes the header.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(output.get(), packet.get());
            if (rc < 0) return false;
        }
    }

    bool sendBuffered() {
        if (av_frame_make_writable(frame.get()) < 0) return false;
        // Timestamps count samples: with 2048 samples a frame, the frames get pts 0, 2048, 4096
        // and so on, the padded last frame included.
        frame->pts = nextPts;
        nextPts += frameSize;
        buffered = 0;
        return encode(frame.get());
    }
};

WmaWriter::WmaWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WmaWriter::~WmaWriter() = default;

std::unique_ptr<WmaWriter> WmaWriter::open(int sampleRateHz, int channels, int bitrateBps,
                                           const std::string& path, std::int32_t& error) {
    auto impl = std::make_unique<Impl>();
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!encoder || !impl->packet || !impl->frame) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    // Parameters outside these ranges are refused with kAudioErrorIllegalParam before any FFmpeg
    // context is made.
    if (sampleRateHz < 8000 || sampleRateHz > 48000 || channels < 1 || channels > 2 ||
        bitrateBps < 24000 || bitrateBps > 512000 || path.empty()) {
        error = kAudioErrorIllegalParam;
        return nullptr;
    }
    AVFormatContext* out = nullptr;
    // The muxer is chosen by the name "asf", not by the path's extension.
    if (avformat_alloc_output_context2(&out, nullptr, "asf", path.c_str()) < 0 || !out) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    impl->output.reset(out);
    impl->codec.reset(avcodec_alloc_context3(encoder));
    if (!impl->codec) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    AVCodecContext* c = impl->codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRateHz;
    // The default layout for the count: mono for 1 channel, stereo for 2.
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitrateBps;
    c->time_base = {1, sampleRateHz};
    // Containers that take codec setup in their header make the encoder put it in extradata.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A refusal by the encoder is reported as an illegal parameter, not as a memory failure.
    if (avcodec_open2(c, encoder, nullptr) < 0) {
        error = kAudioErrorIllegalParam;
        return nullptr;
    }
    impl->stream = avformat_new_stream(out, nullptr);
    if (!impl->stream || avcodec_parameters_from_context(impl->stream->codecpar, c) < 0) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    impl->stream->time_base = c->time_base;
    impl->channels = channels;
    // A zero frame_size falls back to 2048 samples a frame.
    impl->frameSize = c->frame_size > 0 ? c->frame_size : 2048;
    AVFrame* f = impl->frame.get();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = sampleRateHz;
    f->nb_samples = impl->frameSize;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) {
        error = kAudioErrorMemory;
        return nullptr;
    }
    // The file is opened last, so a failure before this point leaves nothing on disk.
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        error = kAudioErrorCreate;
        return nullptr;
    }
    error = kAudioOk;
    return std::unique_ptr<WmaWriter>(new WmaWriter(std::move(impl)));
}

int WmaWriter::channels() const {
    return impl_->channels;
}

bool WmaWriter::setTag(const std::string& tag, const std::string& text) {
    Impl& w = *impl_;
    // The muxer takes metadata when it writes the header, so tags after that are refused.
    if (w.closed || w.headerWritten) return false;
    // An empty tag ends the tag section by writing the header.
    if (tag.empty()) return w.writeHeader();
    return av_dict_set(&w.output->metadata, tag.c_str(), text.c_str(), 0) >= 0;
}

bool WmaWriter::write(const std::int16_t* interleaved, std::int64_t frames) {
    Impl& w = *impl_;
    if (w.closed || w.failed || !w.writeHeader()) return false;
    while (frames > 0) {
        // The encoder may still reference the last frame's buffers; this gives the frame its own
        // buffers before they are overwritten.
        if (av_frame_make_writable(w.frame.get()) < 0) {
            w.failed = true;
            return false;
        }
        // Takes what still fits in the frame. With 2048 a frame, 500 buffered and 3000 given, 1548
        // go now and 1452 go into the next frame.
        const int take = static_cast<int>(std::min<std::int64_t>(frames, w.frameSize - w.buffered));
        for (int ch = 0; ch < w.channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(w.frame->extended_data[ch]) + w.buffered;
            for (int i = 0; i < take; ++i) {
                // De-interleaves each channel into its own plane and divides by 32768, mapping
                // -32768..32767 to -1.0 up to just under 1.0.
                plane[i] = static_cast<float>(interleaved[i * w.channels + ch]) / 32768.0f;
            }
        }
        interleaved += static_cast<std::ptrdiff_t>(take) * w.channels;
        frames -= take;
        w.buffered += take;
        if (w.buffered == w.frameSize && !w.sendBuffered()) {
            w.failed = true;
            return false;
        }
    }
    return true;
}

bool WmaWriter::close() {
    Impl& w = *impl_;
    // A second close() returns false without touching the output.
    if (w.closed) return false;
    w.closed = true;
    bool ok = !w.failed && w.writeHeader();
    if (ok && w.buffered > 0) {
        for (int ch = 0; ch < w.channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(w.frame->extended_data[ch]);
            // Pads the tail with silence, so every frame sent holds frameSize samples.
            std::fill(plane + w.buffered, plane + w.frameSize, 0.0f);
        }
        ok = w.sendBuffered();
    }
    // A null frame makes the encoder flush the packets it still holds.
    ok = ok && w.encode(nullptr);
    ok = ok && av_write_trailer(w.output.get()) >= 0;
    // The file is closed even after a failure, and a failed close makes the result false.
    if (w.output->pb && avio_closep(&w.output->pb) < 0) ok = false;
    return ok;
}

}  // namespace tarvo::platform::ffmpeg
