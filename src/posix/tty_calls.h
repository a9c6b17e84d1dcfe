// The terminal's settings and foreground group, asked and set. On Linux
// through ioctl, which the tc* functions of the C library only wrap: the
// C library's termios begins with the kernel's, and what the kernel does
// not fill stays as the caller set it. One import fewer each, bound at
// every start. Not where TCGETS carries the size of a termios (PowerPC,
// SPARC, Alpha): there the kernel's termios is laid out otherwise and the
// request is the kernel's own, which tcgetattr translates. Elsewhere the
// POSIX calls.
#pragma once

#include "kernel.h"

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace term {

#if defined(__linux__) && defined(TCGETS) && defined(TCSETS) && defined(TIOCGPGRP) &&              \
    !defined(__powerpc__) && !defined(__sparc__) && !defined(__alpha__)

static_assert(_IOC_SIZE(TCGETS) == 0 && _IOC_SIZE(TCSETS) == 0,
              "TCGETS carries a termios size here: the settings need tcgetattr");

// The settings of fd into t; 0 or -1.
inline int get_settings(int fd, termios &t) {
    return kernel::ioctl(fd, TCGETS, &t);
}
// fd's settings made t at once, keeping what was typed ahead; 0 or -1.
inline int put_settings(int fd, const termios &t) {
    return kernel::ioctl(fd, TCSETS, &t);
}
// The process group in fd's foreground; -1 when it cannot be told.
inline pid_t foreground_group(int fd) {
    pid_t group;
    return kernel::ioctl(fd, TIOCGPGRP, &group) == 0 ? group : -1;
}

#else

inline int get_settings(int fd, termios &t) {
    return tcgetattr(fd, &t);
}
inline int put_settings(int fd, const termios &t) {
    return tcsetattr(fd, TCSANOW, &t);
}
inline pid_t foreground_group(int fd) {
    return tcgetpgrp(fd);
}

#endif

} // namespace term
