// The write loops of the terminal layer: standard output wants every byte
// written, whatever interrupts the writes; the terminal device gets what it
// takes within a time limit. And the one retry of a call that a signal
// interrupted.
#pragma once

#include "kernel.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <poll.h>
#include <unistd.h>

#include "deadline.h"

// Calls f again for as long as a signal interrupts it; its result otherwise.
template <class F> auto retry_interrupted(F f) {
    decltype(f()) r;
    while ((r = f()) < 0 && kernel::error() == EINTR) {
    }
    return r;
}

// Waits until fd takes more bytes: a descriptor that another process made
// non-blocking refuses a write it cannot take at once, and that is no error.
inline bool wait_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    int ready = retry_interrupted([&] { return kernel::poll(&p, 1, -1); });
    return ready > 0 && !(p.revents & POLLNVAL);
}

// Writes all n bytes to fd, retrying short writes and interruptions and
// waiting where the descriptor would block; 0, or -1 on an error. Each retry
// writes all that is left, so the writes keep their sizes where the
// descriptor takes them whole. Async-signal-safe, so the signal handlers may
// use it.
inline int write_all(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = retry_interrupted([&] { return kernel::write(fd, bytes, n); });
        if (w < 0 && kernel::would_block() && wait_writable(fd))
            continue;
        if (w <= 0)
            return -1;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

// Writes what fd takes of the n bytes within ms milliseconds, and never
// waits longer: for the terminal, where one that takes no output must not
// keep the process from ending or stopping. fd is non-blocking. While it
// waits for room, the mask is `waiting` (the signals that may come in then),
// and the mask found is back when it returns. Async-signal-safe.
inline void write_within(int fd, const char *bytes, std::size_t n, int ms,
                         const sigset_t &waiting) {
    timespec deadline = deadline_in(ms);
    while (n > 0) {
        ssize_t w = retry_interrupted([&] { return kernel::write(fd, bytes, n); });
        if (w > 0) {
            bytes += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w == 0 || !kernel::would_block())
            break;
        int left = ms_left(deadline);
        if (left <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        sigset_t found;
        kernel::sigprocmask(SIG_SETMASK, &waiting, &found);
        int ready = kernel::poll(&p, 1, left);
        int saved = kernel::error();
        kernel::sigprocmask(SIG_SETMASK, &found, nullptr);
        if (ready < 0 && saved == EINTR)
            continue;
        if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
}
