// Standard output on POSIX: descriptor 1, written with write(2).
#include "../sys.h"
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool (*guard)() = nullptr;

// Waits until standard output takes more bytes: a descriptor that another
// process made non-blocking refuses a write it cannot take at once, and that
// is no error. False where it cannot be waited for.
bool wait_writable() {
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

} // namespace

namespace sys {

bool out_is_char_device() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

// A pipe whose reader has gone, or a file at its size limit, must fail the
// write, not end the process: output errors are silent.
void out_open(bool char_device) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (!char_device) {
        sigaction(SIGPIPE, &ignore, nullptr);
        sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

// Each retry writes all that is left, so the writes keep their sizes where
// the descriptor takes them whole.
int out_write(const char *bytes, std::size_t n) {
    while (n > 0) {
        if (guard && !guard())
            return -1;
        ssize_t w = write(STDOUT_FILENO, bytes, n);
        if (w < 0 &&
            (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable())))
            continue;
        if (w <= 0)
            return -1;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

} // namespace sys

void term::guard_output(bool (*wait)()) {
    guard = wait;
}
