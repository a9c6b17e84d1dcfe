// Loaded with LD_PRELOAD into the program: the Nth call that asks how many
// bytes the terminal has queued (FIONREAD), N given by CODECHART_FAULT_AT,
// ends in a real fault of the program's own code (a write to a page it may
// not write, SIGSEGV on every architecture), so that a fault the kernel
// raises comes at a chosen moment of the wait.
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    static int asked = 0;
    if (request == FIONREAD) {
        const char *at = std::getenv("CODECHART_FAULT_AT");
        if (at && ++asked == std::atoi(at)) {
            void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile char *>(page) = 1;
        }
    }
    static auto real =
        reinterpret_cast<int (*)(int, unsigned long, ...)>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}
