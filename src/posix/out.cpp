// Standard output on POSIX: descriptor 1, written with write(2).
#include "../sys.h"
#include "kernel.h"
#include "signal_set.h"
#include "write_all.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rest after a first write w that took less than all n bytes, through
// the retrying loop. Out of line, so that the whole write costs no frame.
[[gnu::noinline]] int write_rest(const char *bytes, std::size_t n, ssize_t w) {
    if (w > 0) {
        bytes += w;
        n -= static_cast<std::size_t>(w);
    } else if (w == 0 || (kernel::error() != EINTR && !kernel::would_block())) {
        return -1;
    }
    return write_all(STDOUT_FILENO, bytes, n);
}

} // namespace

namespace sys {

bool out_is_char_device() {
    struct stat st;
    return kernel::fstat(STDOUT_FILENO, st) == 0 && S_ISCHR(st.st_mode);
}

void out_open(bool char_device) {
    // A pipe whose reader has gone, or a file at its size limit, must fail
    // the write, not end the process: output errors are silent.
    if (!char_device) {
        term::set_disposition(SIGPIPE, SIG_IGN);
        term::set_disposition(SIGXFSZ, SIG_IGN);
    }
}

int out_write(const char *bytes, std::size_t n) {
    // A terminal takes each of the chart's 765 pieces whole: one write and
    // one test, and the retrying loop only for what is left otherwise.
    ssize_t w = kernel::write(STDOUT_FILENO, bytes, n);
    return w == static_cast<ssize_t>(n) ? 0 : write_rest(bytes, n, w);
}

void out_write_pieces(const char *bytes, const std::uint16_t *ends, std::size_t count) {
    const char *at = bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const char *end = bytes + ends[i];
        std::size_t n   = static_cast<std::size_t>(end - at);
        ssize_t w       = kernel::write(STDOUT_FILENO, at, n);
        if (w != static_cast<ssize_t>(n))
            write_rest(at, n, w);
        at = end;
    }
}

} // namespace sys
