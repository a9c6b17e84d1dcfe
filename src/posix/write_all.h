// One write loop for the terminal layer: standard output and the terminal
// device both want every byte written, whatever interrupts the writes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

// Writes all n bytes to fd, retrying short writes and interruptions; 0, or
// -1 on an error. Async-signal-safe, so the signal handlers may use it.
inline int write_all(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}
