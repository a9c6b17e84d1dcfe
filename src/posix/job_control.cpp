// Taking the terminal from the background: the key wait touches the terminal
// only once this process group has it in the foreground, and stops until
// then, as any program reading the terminal does.
#include "kernel.h"
#include "signal_set.h"
#include "terminal.h"
#include "tty_calls.h"

#include <unistd.h>

namespace term {

namespace {

// Stops the process group with SIGTTIN, as the terminal itself does to a
// background read, and returns once it is continued. False where it cannot
// stop: SIGTTIN ignored or blocked, or an orphaned process group, whose stop
// signals are discarded. SIGCONT is blocked meanwhile, so a continue shows
// as a pending SIGCONT, taken in here. During the wait the SIGTTIN
// goes through the wait's handler, which puts the terminal back first, and
// where a continue came during that, cancels the stop: that continue went
// to the handler, and none is pending to wait for.
bool stop_for_terminal(const sigset_t &outside) {
    struct sigaction ttin;
    sigaction(SIGTTIN, nullptr, &ttin);
    if (ttin.sa_handler == SIG_IGN || set_has(outside, SIGTTIN))
        return false;
    sigset_t stopping = outside;
    set_add(stopping, SIGCONT);
    kernel::sigprocmask(SIG_SETMASK, &stopping, nullptr);
    state.stop_cancelled = 0;
    kernel::kill(0, SIGTTIN); // delivered to this process before kill returns
    bool continued = take_pending(SIGCONT) || state.stop_cancelled;
    hold_signals();
    return continued;
}

} // namespace

// Nothing can stop the process between the check and what the caller does
// next, since the wait's signals are held back then.
int take_terminal(const sigset_t &outside) {
    while (!in_foreground())
        if (foreground_group(state.tty) < 0 || !stop_for_terminal(outside))
            return -1;
    return 0;
}

} // namespace term
