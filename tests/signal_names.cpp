// Prints the key wait's signal table as the system names the signals, one
// "effect SIGNAME" line each, then every signal name the system has, for
// check_signal_docs to hold doc/key-wait.md and the man page to.
#include "posix/signal_table.h"

#include <cstdio>
#include <cstring>

int main() {
    for (const caught_signal &c : caught_signals) {
        const char *does = c.does == effect::ends    ? "ends"
                           : c.does == effect::stops ? "stops"
                                                     : "continues";
        std::printf("%s SIG%s\n", does, sigabbrev_np(c.sig));
    }
#ifdef SIGRTMIN
    std::printf("ends real-time\n");
#endif
    for (int s = 1; s < NSIG; ++s)
        if (const char *name = sigabbrev_np(s))
            std::printf("system SIG%s\n", name);
}
