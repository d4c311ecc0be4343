#include "platform/ffmpeg/fileinfo.h"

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
    info.bitrateBps = par->bit_rate > 0 ? par->bit_rate : format->bit_rate;
    return info;
}

}  // namespace tarvo::platform::ffmpeg
