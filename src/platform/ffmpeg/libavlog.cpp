/*
 * Keeps FFmpeg's error messages per thread instead of letting them reach standard error. The
 * installed callback formats each line at error level or more severe into a small thread-local
 * queue. TakeLibavErrors joins the queued lines and empties the queue.
 */
#include "platform/ffmpeg/libavlog.h"

#include <cstdarg>
#include <deque>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace tarvo::platform::ffmpeg {

namespace {

constexpr std::size_t kKeptLines = 4;

// Thread-local, so each thread that logs through libav collects and takes only its own errors.
thread_local std::deque<std::string> errorLines;

void logCallback(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int printPrefix = 0;  // no "[mp3 @ 0x...]": the context means nothing to a user
    av_log_format_line2(context, level, format, args, line, sizeof line, &printPrefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    errorLines.push_back(std::move(text));
    // Only the newest kKeptLines lines are kept; a fifth push drops the oldest.
    if (errorLines.size() > kKeptLines) errorLines.pop_front();
}

}  // namespace

void RouteLibavLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logCallback); });
}

std::string TakeLibavErrors() {
    std::string text;
    for (const std::string& line : errorLines) text += (text.empty() ? "" : "\n") + line;
    errorLines.clear();
    return text;
}

}  // namespace tarvo::platform::ffmpeg
