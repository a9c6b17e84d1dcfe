// One write loop for the terminal layer: standard output and the terminal
// device both want every byte written, whatever interrupts the writes. And
// the one retry of a call that a signal interrupted.
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

// Calls f again for as long as a signal interrupts it; its result otherwise.
template <class F> auto retry_interrupted(F f) {
    decltype(f()) r;
    while ((r = f()) < 0 && errno == EINTR) {
    }
    return r;
}

// Waits until fd takes more bytes: a descriptor that another process made
// non-blocking refuses a write it cannot take at once, and that is no error.
inline bool wait_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    int ready = retry_interrupted([&] { return poll(&p, 1, -1); });
    return ready > 0 && !(p.revents & POLLNVAL);
}

// Writes all n bytes to fd, retrying short writes and interruptions and
// waiting where the descriptor would block; 0, or -1 on an error. Each retry
// writes all that is left, so the writes keep their sizes where the
// descriptor takes them whole. Async-signal-safe, so the signal handlers may
// use it.
inline int write_all(int fd, const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = retry_interrupted([&] { return write(fd, bytes, n); });
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd))
            continue;
        if (w <= 0)
            return -1;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

// The monotonic time ms milliseconds from now: a deadline that the signals
// caught meanwhile do not move.
inline timespec deadline_in(int ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// The milliseconds left until a deadline, rounded up; none once it has passed.
inline int ms_left(const timespec &deadline) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + deadline.tv_nsec - now.tv_nsec;
    return ns <= 0 ? 0 : static_cast<int>((ns + 999999) / 1000000);
}

// Writes what fd takes of the n bytes within ms milliseconds, and never
// waits longer: for the way out by an ending signal, where a terminal that
// takes no output must not keep the process from ending. Async-signal-safe.
inline void write_within(int fd, const char *bytes, std::size_t n, int ms) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return;
    timespec deadline = deadline_in(ms);
    while (n > 0) {
        ssize_t w = retry_interrupted([&] { return write(fd, bytes, n); });
        if (w > 0) {
            bytes += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        int left = ms_left(deadline);
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || retry_interrupted([&] { return poll(&p, 1, left); }) <= 0)
            break;
    }
    fcntl(fd, F_SETFL, flags);
}
