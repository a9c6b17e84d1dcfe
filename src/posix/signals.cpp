// The signals during the key wait: those that end the process put the
// terminal back and write the chart's tail first, those that stop it put the
// terminal back and take it up again when continued.
#include "signal_table.h"
#include "terminal.h"

#include <cerrno>

namespace term {

void (*finish_output)() = nullptr;

namespace {

// The table's signals and the real-time ones, as a set.
sigset_t wait_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const caught_signal &c : caught_signals)
        sigaddset(&set, c.sig);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset(&set, s);
#endif
    return set;
}

// What sig does: its row in the table, or a real-time signal's.
effect effect_of(int sig) {
    for (const caught_signal &c : caught_signals)
        if (c.sig == sig)
            return c.does;
    return effect::ends; // a real-time signal
}

struct sigaction previous[NSIG];

void install(int sig);

// Stops the process by sig as its default action would, with the terminal
// put back first; a stop that cannot happen (an orphaned process group)
// returns at once. The stop is raised before anything else and held back
// meanwhile: a SIGCONT that comes while the terminal is put back discards
// it, so the two cancel out, whereas a stop raised after that SIGCONT would
// discard the continue and stay stopped for good.
void stop_by(int sig) {
    raise(sig); // held back: sig is blocked while its handler runs
    leave_raw();
    signal(sig, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr); // stops here, unless continued meanwhile
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    install(sig);
}

// The one handler for the wait's signals. The others are blocked while it
// runs, so it never interrupts itself.
void on_signal(int sig) {
    int saved_errno = errno;
    switch (effect_of(sig)) {
    case effect::ends:
        leave_raw();
        // The chart's buffered tail is written as at a normal exit: nothing
        // else touches the stream during the wait, and a write is safe here.
        if (finish_output)
            finish_output();
        signal(sig, SIG_DFL);
        raise(sig); // delivered, with its default action, when the handler returns
        break;
    case effect::stops:
        stop_by(sig);
        resume();
        break;
    case effect::continues: // after a stop that did not pass through here (SIGSTOP)
        resume();
        break;
    }
    errno = saved_errno;
}

void install(int sig) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags   = SA_RESTART;
    sa.sa_mask    = wait_signals();
    sigaction(sig, &sa, nullptr);
}

} // namespace

signals_held::signals_held() {
    sigset_t set = wait_signals();
    sigprocmask(SIG_BLOCK, &set, &outside_);
}

signals_held::~signals_held() {
    sigprocmask(SIG_SETMASK, &outside_, nullptr);
}

void hold_signals() {
    sigset_t set = wait_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Those the process was told to ignore stay ignored; SIGCONT is always caught.
void catch_signals() {
    sigset_t set = wait_signals();
    for (int s = 1; s < NSIG; ++s) {
        if (!sigismember(&set, s))
            continue;
        sigaction(s, nullptr, &previous[s]);
        if (previous[s].sa_handler != SIG_IGN || s == SIGCONT)
            install(s);
    }
}

void release_signals() {
    sigset_t set = wait_signals();
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&set, s))
            sigaction(s, &previous[s], nullptr);
}

} // namespace term
