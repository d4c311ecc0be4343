#pragma once

// Owning handles of the FFmpeg objects the decoder and the WMA writer hold. Include after
// the FFmpeg headers.

#include <memory>

namespace tarvo::platform::ffmpeg {

struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

using CodecHandle = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;

}  // namespace tarvo::platform::ffmpeg
