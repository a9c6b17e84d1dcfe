// The clock of the terminal layer's waits: deadlines on the monotonic clock,
// which the signals caught meanwhile do not move.
#pragma once

#include "kernel.h"

#include <time.h>

// The monotonic time ms milliseconds from now: a deadline that the signals
// caught meanwhile do not move.
inline timespec deadline_in(int ms) {
    timespec t;
    kernel::clock_gettime(CLOCK_MONOTONIC, &t);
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
    kernel::clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + deadline.tv_nsec - now.tv_nsec;
    return ns <= 0 ? 0 : static_cast<int>((ns + 999999) / 1000000);
}
