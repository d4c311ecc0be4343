#pragma once

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// The module tarvo-ffmpeg and its entry point: a new FfmpegAudioLibrary, owned by the caller.
inline constexpr const char* kNewAudioLibrary = "tarvo_ffmpeg_new_audio_library";
using NewAudioLibrary = AudioLibrary*();

}  // namespace tarvo::platform::ffmpeg
