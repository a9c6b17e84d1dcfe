// Standard output on POSIX: descriptor 1, written with write(2).
#include "../sys.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

bool out_is_char_device() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

void out_open(bool char_device) {
    // A pipe whose reader has gone must fail the write, not end the process.
    if (!char_device)
        std::signal(SIGPIPE, SIG_IGN);
}

int out_write(const char *bytes, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

} // namespace sys
