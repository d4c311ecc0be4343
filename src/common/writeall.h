#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tarvo {

// Writes all `size` bytes at `data` to `fd`, again after a short write or an interruption.
// False on the first failing write, with its errno left as it set it (a write of 0 bytes
// counts as a failure).
inline bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tarvo
