// Taking the terminal from the background: the key wait touches the terminal
// only once this process group has it in the foreground, and stops until
// then, as any program reading the terminal does.
#include "terminal.h"

namespace term {

// The whole process group stops, as the shell expects of a job, with
// SIGTTIN as the terminal itself sends it to a background read. It cannot
// stop where SIGTTIN is not the wait's (ignored, handled or held back by the
// caller) or where the kernel discards the stop (an orphaned process group):
// then no continue is pending after it. A continue left pending is not taken
// here: the next SIGTTIN discards it, and the wait's loop takes one that is
// still there.
int take_terminal() {
    while (!in_foreground()) {
        if (!has_foreground() || !is_ours(SIGTTIN))
            return -1;
        // A job killed while it waits for the terminal ends, not stops again.
        if (ending_signal().what == came::ends)
            return 1;
        stop_by(SIGTTIN, 0, false);
        if (!in_foreground() && !continue_pending())
            return -1;
    }
    return 0;
}

} // namespace term
