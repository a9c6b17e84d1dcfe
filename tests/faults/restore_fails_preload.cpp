// Loaded with LD_PRELOAD into the program: every change of a terminal's
// settings to canonical input fails with EIO, as on a terminal that went
// away, so that the program's putting back of the cooked settings it found
// fails while its switch to raw mode works.
#include <cerrno>
#include <dlfcn.h>
#include <termios.h>

extern "C" int tcsetattr(int fd, int when, const termios *t) noexcept {
    if (t && (t->c_lflag & ICANON)) {
        errno = EIO;
        return -1;
    }
    static auto real =
        reinterpret_cast<int (*)(int, int, const termios *)>(dlsym(RTLD_NEXT, "tcsetattr"));
    return real(fd, when, t);
}
