// Loaded with LD_PRELOAD into the program: the first call of the C
// library's ppoll (the key wait's wait for input) writes through a null
// pointer, a real SIGSEGV raised by the program's own code during the wait.
// A later call, from the fault's handler, is the C library's.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

namespace {

int *volatile nowhere = nullptr; // read at run time: the store is really made
bool faulted          = false;

} // namespace

extern "C" int ppoll(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask) {
    if (!faulted) {
        faulted  = true;
        *nowhere = 1;
    }
    static auto real =
        reinterpret_cast<int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *)>(
            dlsym(RTLD_NEXT, "ppoll"));
    return real(fds, n, timeout, mask);
}
