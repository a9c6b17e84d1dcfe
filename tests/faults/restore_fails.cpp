// Loaded with LD_PRELOAD: every change of a terminal's settings to canonical
// input fails with EIO, as on a terminal that went away, so that the program's
// putting back of the cooked settings it found fails while its switch to raw
// mode works. Both ways of changing them are covered: tcsetattr, and the
// ioctl requests it is made of (TCSETS, TCSETSW, TCSETSF).
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// The flags at the head of both the C library's and the kernel's termios.
struct termios_flags {
    tcflag_t iflag, oflag, cflag, lflag;
};

bool puts_cooked(const void *settings) {
    return settings && (static_cast<const termios_flags *>(settings)->lflag & ICANON);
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
    bool sets = request == TCSETS || request == TCSETSW || request == TCSETSF;
    if (sets && puts_cooked(arg)) {
        errno = EIO;
        return -1;
    }
    static auto real = next<int (*)(int, unsigned long, void *)>("ioctl");
    return real(fd, request, arg);
}
