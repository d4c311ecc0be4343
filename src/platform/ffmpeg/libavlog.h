#pragma once

#include <string>

namespace tarvo::platform::ffmpeg {

// FFmpeg's log, routed away from standard error: lines at error level and above are kept
// (the last few per thread), everything less severe is dropped. Installing is idempotent and
// thread-safe.
void RouteLibavLog();
// The error lines logged on this thread since the last call, "\n" between them; clears them.
std::string TakeLibavErrors();

}  // namespace tarvo::platform::ffmpeg
