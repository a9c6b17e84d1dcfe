// The signals during the key wait: those that end the process put the
// terminal back and write the chart's tail first, those that stop it put the
// terminal back and take it up again when continued.
#include "signal_table.h"
#include "terminal.h"

#include <cerrno>
#include <unistd.h>
#if CODECHART_SIGNALFD
#include <sys/signalfd.h>
#endif

namespace term {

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

// The stop signals stop_fd watches.
sigset_t watched_stops;

// A stop's handler at work until it decides to stop, and whether a SIGCONT
// came into it meanwhile.
enum : sig_atomic_t { no_stop, stopping, continued };
volatile sig_atomic_t stop_state = no_stop;

void install(int sig);

// Stops the process by sig as its default action would, with the terminal
// put back first; a stop that cannot happen (an orphaned process group)
// returns at once. A SIGCONT may come at any moment of this, and the two
// must cancel out whatever their order: the stop has to be raised again
// here, and raising a stop discards a SIGCONT that is pending, so one that
// came before would be lost and the process stay stopped for good. So
// SIGCONT is let in while the terminal is put back (one that comes while a
// write waits for the terminal comes in when that write is over), and one
// that comes is noted: then there is no stop, or the one raised is
// discarded by ignoring it; one that comes after the raise discards it, as
// any continue discards a stop not yet taken. Not raise(), which holds
// every signal back while it sends, so that a SIGCONT coming then would
// wait and be discarded. One moment is left, about a microsecond: a SIGCONT
// sent just before the raise but not yet delivered is discarded by it, and
// the process stays stopped until the next. No handler can close it, having
// taken the stop it must raise it again; only watching the stop without
// taking it does (signalfd).
void stop_by(int sig) {
    sigset_t cont, just_this;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    stop_state = stopping;
    sigprocmask(SIG_UNBLOCK, &cont, nullptr); // a continue is noted from here on
    leave_raw();
    signal(sig, SIG_DFL);
    if (stop_state == stopping)
        kill(getpid(), sig);                // held back: sig is blocked while its handler runs
    sigprocmask(SIG_BLOCK, &cont, nullptr); // a continue now waits for the handler's end
    state.stop_cancelled = stop_state == continued;
    stop_state           = no_stop;
    if (state.stop_cancelled)
        signal(sig, SIG_IGN);                      // discards the stop, if it was raised
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr); // stops here, unless it was discarded
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    install(sig);
}

// The one handler for the wait's signals. The others are blocked while it
// runs, so it never interrupts itself, but for an ending signal while a write
// waits for the terminal, which ends the process; otherwise only a SIGCONT
// may come into a stop's.
void on_signal(int sig) {
    int saved_errno = errno;
    switch (effect_of(sig)) {
    case effect::ends:
        leave_raw();
        // The chart's buffered tail is written as at a normal exit: nothing
        // else touches the stream during the wait, and a write is safe here.
        if (state.finish_output)
            state.finish_output();
        signal(sig, SIG_DFL);
        // Delivered, with its default action, when the handler returns. Not
        // raise(): a real-time signal it sends needs room in the queue of
        // pending signals (RLIMIT_SIGPENDING) and is dropped without it,
        // while one sent with kill() is queued whatever the limit.
        kill(getpid(), sig);
        break;
    case effect::stops:
        stop_by(sig);
        resume();
        break;
    case effect::continues:
        if (stop_state == stopping)
            stop_state = continued; // the stop at work takes the terminal up again itself
        else
            resume(); // after a stop that did not pass through here (SIGSTOP)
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

// Those the process was told to ignore stay ignored; SIGCONT is always
// caught. Where the system can watch held-back signals (signalfd), the
// stops are not caught but held back and watched: such a stop waits,
// pending, until the wait takes it, and a SIGCONT that comes meanwhile
// discards it, so no order of stop and continue can be lost. Elsewhere
// their handler raises the stop again.
void catch_signals(const sigset_t &outside) {
    sigset_t set = wait_signals(), stops;
    sigemptyset(&stops);
    for (int s = 1; s < NSIG; ++s) {
        if (!sigismember(&set, s))
            continue;
        sigaction(s, nullptr, &previous[s]);
        if (previous[s].sa_handler == SIG_IGN && s != SIGCONT)
            continue;
        if (effect_of(s) == effect::stops && !sigismember(&outside, s))
            sigaddset(&stops, s);
        install(s);
    }
    state.input_mask = outside;
    sigdelset(&state.input_mask, SIGCONT);
    state.write_mask = outside;
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&set, s) && effect_of(s) != effect::ends)
            sigaddset(&state.write_mask, s);
    sigemptyset(&watched_stops);
#if CODECHART_SIGNALFD
    state.stop_fd = keep_off_standard(signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC));
    for (int s = 1; state.stop_fd >= 0 && s < NSIG; ++s)
        if (sigismember(&stops, s)) {
            sigaction(s, &previous[s], nullptr);
            sigaddset(&state.input_mask, s);
            sigaddset(&watched_stops, s);
        }
#endif
}

void release_signals() {
    sigset_t set = wait_signals();
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&set, s))
            sigaction(s, &previous[s], nullptr);
    if (state.stop_fd >= 0)
        close(state.stop_fd);
    state.stop_fd = -1;
}

// A stop signal waits, held back with its default action: the terminal is
// put back, and letting the signal in stops the process, unless a SIGCONT
// came meanwhile and discarded it, as a continue discards any stop not yet
// taken. A continue after the stop stays pending until the next wait for
// input, where its handler finds the terminal taken up already.
void take_stop() {
    leave_raw();
    sigprocmask(SIG_UNBLOCK, &watched_stops, nullptr); // stops here
    hold_signals();
    resume();
}

} // namespace term
