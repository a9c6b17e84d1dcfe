// Loaded with LD_PRELOAD into the program: the first call of the C
// library's ppoll (the key wait's wait for input), or of the checked one a
// fortified build calls instead, writes through a null pointer, a real
// SIGSEGV raised by the program's own code during the wait. A later call,
// from the fault's handler, is the C library's.
#include <cstddef>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

namespace {

int *volatile nowhere = nullptr; // read at run time: the store is really made
bool faulted          = false;

void fault_once() {
    if (!faulted) {
        faulted  = true;
        *nowhere = 1;
    }
}

} // namespace

extern "C" int ppoll(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask) {
    fault_once();
    static auto real =
        reinterpret_cast<int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *)>(
            dlsym(RTLD_NEXT, "ppoll"));
    return real(fds, n, timeout, mask);
}

extern "C" int __ppoll_chk(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask,
                           std::size_t size) {
    fault_once();
    static auto real =
        reinterpret_cast<int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *,
                                 std::size_t)>(dlsym(RTLD_NEXT, "__ppoll_chk"));
    return real(fds, n, timeout, mask, size);
}
