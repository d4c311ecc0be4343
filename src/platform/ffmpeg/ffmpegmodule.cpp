/*
 * Exports the C entry point looked up by the name in kNewAudioLibrary; the caller owns the
 * returned library.
 */
#include "platform/ffmpeg/ffmpegmodule.h"

#include "platform/ffmpeg/ffmpegaudiolibrary.h"

extern "C" __attribute__((visibility("default"))) tarvo::platform::AudioLibrary*
tarvo_ffmpeg_new_audio_library() {
    return new tarvo::platform::ffmpeg::FfmpegAudioLibrary;
}
