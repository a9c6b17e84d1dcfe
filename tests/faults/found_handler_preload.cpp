// Loaded with LD_PRELOAD into the program, as a CPU profiler is: before
// main, its constructor gives SIGPROF and SIGUSR1 handlers of its own,
// which write "[handled N]" (N the signal's number) to standard error and
// let the program go on.
#include <csignal>
#include <unistd.h>

namespace {

void handled(int sig) {
    char text[] = "[handled NN]";
    text[9]     = static_cast<char>('0' + sig / 10);
    text[10]    = static_cast<char>('0' + sig % 10);
    ssize_t w   = write(STDERR_FILENO, text, sizeof text - 1);
    static_cast<void>(w);
}

[[gnu::constructor]] void install() {
    struct sigaction sa {};
    sa.sa_handler = handled;
    sa.sa_flags   = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);
}

} // namespace
