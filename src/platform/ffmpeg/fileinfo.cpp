#include "platform/ffmpeg/fileinfo.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/ffmpeg/avhandles.h"

namespace tarvo::platform::ffmpeg {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

// A stated rate above what uncompressed 32-bit samples would take is no rate: Vorbis, for
// one, writes 0xFFFFFFFF (unset) as its nominal bitrate when it has none.
bool plausible(std::int64_t bitrateBps, const AVCodecParameters* par) {
    const std::int64_t most =
        static_cast<std::int64_t>(par->sample_rate) * std::max(par->ch_layout.nb_channels, 1) * 32;
    return bitrateBps > 0 && (most <= 0 || bitrateBps <= most);
}

// The stream's stated bitrate; else the container's; else the file's size over its length.
std::int64_t statedBitrate(AVFormatContext* format, int index) {
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    if (plausible(par->bit_rate, par)) return par->bit_rate;
    if (plausible(format->bit_rate, par)) return format->bit_rate;
    double seconds = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    const std::int64_t bytes = format->pb ? avio_size(format->pb) : -1;
    if (seconds <= 0 || bytes <= 0) return 0;
    // Headers count too: a short file's average may exceed the bound above.
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 8 / seconds);
}

}  // namespace

AudioFileInfo ReadFileInfo(const std::string& path) {
    AudioFileInfo info;
    AVFormatContext* raw = nullptr;
    if (path.empty() || avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return info;
    std::unique_ptr<AVFormatContext, InputCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return info;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return info;
    const AVCodecParameters* par = format->streams[index]->codecpar;
    if (par->codec_id == AV_CODEC_ID_NONE || !avcodec_find_decoder(par->codec_id)) return info;
    PacketHandle packet(av_packet_alloc());
    bool hasAudio = false;
    while (!hasAudio && packet && av_read_frame(format.get(), packet.get()) >= 0) {
        hasAudio = packet->stream_index == index && packet->size > 0;
        av_packet_unref(packet.get());
    }
    if (!hasAudio) return info;
    info.opened = true;
    info.codec = avcodec_get_name(par->codec_id);
    info.sampleRateHz = par->sample_rate;
    info.channels = par->ch_layout.nb_channels;
    info.bitrateBps = statedBitrate(format.get(), index);
    return info;
}

}  // namespace tarvo::platform::ffmpeg
