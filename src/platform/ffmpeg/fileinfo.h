#pragma once

#include <string>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// What a file holds (AudioLibrary::fileInfo): opened only when the container opens, has an
// audio stream with a known decoder, and yields at least one packet of it.
AudioFileInfo ReadFileInfo(const std::string& path);

}  // namespace tarvo::platform::ffmpeg
