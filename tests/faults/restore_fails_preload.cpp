// Loaded with LD_PRELOAD by restore_fails where there is no seccomp: every
// change of a terminal's settings to canonical input fails with EIO, as on a
// terminal that went away, so that the program's putting back of the cooked
// settings it found fails while its switch to raw mode works. Every way of
// changing them through the C library is covered: tcsetattr, the ioctl
// requests it is made of (TCSETS, TCSETSW, TCSETSF), and those requests made
// through syscall().
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>

namespace {

// The flags at the head of both the C library's and the kernel's termios.
struct termios_flags {
    tcflag_t iflag, oflag, cflag, lflag;
};

bool puts_cooked(const void *settings) {
    return settings && (static_cast<const termios_flags *>(settings)->lflag & ICANON);
}

// Whether an ioctl request with its argument puts cooked settings.
bool sets_cooked(unsigned long request, const void *arg) {
    bool sets = request == TCSETS || request == TCSETSW || request == TCSETSF;
    return sets && puts_cooked(arg);
}

template <class F> F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int tcsetattr(int fd, int when, const termios *t) noexcept {
    if (puts_cooked(t)) {
        errno = EIO;
        return -1;
    }
    static auto real = next<int (*)(int, int, const termios *)>("tcsetattr");
    return real(fd, when, t);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (sets_cooked(request, arg)) {
        errno = EIO;
        return -1;
    }
    static auto real = next<int (*)(int, unsigned long, void *)>("ioctl");
    return real(fd, request, arg);
}

// The C library's syscall() takes six arguments after the number, and
// passing on six longs passes whatever the call gave.
extern "C" long syscall(long number, ...) noexcept {
    va_list args;
    va_start(args, number);
    long a[6];
    for (long &x : a)
        x = va_arg(args, long);
    va_end(args);
    if (number == SYS_ioctl &&
        sets_cooked(static_cast<unsigned long>(a[1]), reinterpret_cast<void *>(a[2]))) {
        errno = EIO;
        return -1;
    }
    static auto real = next<long (*)(long, ...)>("syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
