// The signals during the key wait: those that end the process put the
// terminal back and write the chart's tail first, those that stop it put the
// terminal back and take it up again when continued.
#include "kernel.h"
#include "signal_set.h"
#include "signal_table.h"
#include "terminal.h"

#include <cerrno>
#include <unistd.h>
#if CODECHART_SIGNALFD
#include <sys/signalfd.h>
#endif

namespace term {

namespace {

// The table's signals and the real-time ones, as a set: built once, when
// the wait holds them back first, and used by every mask and handler since.
sigset_t wait_set;

void build_wait_set() {
    set_empty(wait_set);
    for (const caught_signal &c : caught_signals)
        set_add(wait_set, c.sig);
    for (int s = first_real_time(), last = last_real_time(); s <= last; ++s)
        set_add(wait_set, s);
}

// What sig does: its row in the table, or a real-time signal's.
effect effect_of(int sig) {
    for (const caught_signal &c : caught_signals)
        if (c.sig == sig)
            return c.does;
    return effect::ends; // a real-time signal
}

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
    sigset_t cont = set_of(SIGCONT), just_this = set_of(sig);
    stop_state = stopping;
    kernel::sigprocmask(SIG_UNBLOCK, &cont, nullptr); // a continue is noted from here on
    leave_raw();
    set_disposition(sig, SIG_DFL);
    if (stop_state == stopping)
        kernel::kill(kernel::getpid(), sig); // held back: sig is blocked while its handler runs
    kernel::sigprocmask(SIG_BLOCK, &cont, nullptr); // a continue now waits for the handler's end
    state.stop_cancelled = stop_state == continued;
    stop_state           = no_stop;
    if (state.stop_cancelled)
        set_disposition(sig, SIG_IGN);                     // discards the stop, if it was raised
    kernel::sigprocmask(SIG_UNBLOCK, &just_this, nullptr); // stops here, unless it was discarded
    kernel::sigprocmask(SIG_BLOCK, &just_this, nullptr);
    install(sig);
}

// The one handler for the wait's signals. The others are blocked while it
// runs, so it never interrupts itself, but for an ending signal while a write
// waits for the terminal, which ends the process; otherwise only a SIGCONT
// may come into a stop's.
void on_signal(int sig) {
    int saved_error = kernel::error();
    switch (effect_of(sig)) {
    case effect::ends:
        leave_raw();
        // The chart's buffered tail is written as at a normal exit: nothing
        // else touches the stream during the wait, and a write is safe here.
        if (state.finish_output)
            state.finish_output();
        set_disposition(sig, SIG_DFL);
        // Delivered, with its default action, when the handler returns. Not
        // raise(): a real-time signal it sends needs room in the queue of
        // pending signals (RLIMIT_SIGPENDING) and is dropped without it,
        // while one sent with kill() is queued whatever the limit.
        kernel::kill(kernel::getpid(), sig);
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
    kernel::set_error(saved_error);
}

// Gives sig the wait's handler; `old` gets the action it had. 0, or -1
// where sig cannot be caught.
int install(int sig, struct sigaction *old) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags   = SA_RESTART;
    sa.sa_mask    = wait_set;
    return sigaction(sig, &sa, old);
}

void install(int sig) {
    install(sig, nullptr);
}

} // namespace

signals_held::signals_held() {
    build_wait_set();
    kernel::sigprocmask(SIG_BLOCK, &wait_set, &outside_);
}

signals_held::~signals_held() {
    kernel::sigprocmask(SIG_SETMASK, &outside_, nullptr);
}

void hold_signals() {
    kernel::sigprocmask(SIG_BLOCK, &wait_set, nullptr);
}

// Those the process was told to ignore stay ignored; SIGCONT is always
// caught. Each handler goes in with one call that also tells the action it
// replaces, and one found ignored is put back at once: the signals are held
// back, and one that came meanwhile is discarded by the ignoring. Where the
// system can watch held-back signals (signalfd), the stops are not caught
// but held back and watched: such a stop waits, pending, until the wait
// takes it, and a SIGCONT that comes meanwhile discards it, so no order of
// stop and continue can be lost. Elsewhere their handler raises the stop
// again.
void catch_signals(const sigset_t &outside) {
    sigset_t stops;
    set_empty(stops);
    state.input_mask = outside;
    set_del(state.input_mask, SIGCONT);
    state.write_mask = outside;
    struct sigaction old;
    for (const caught_signal &c : caught_signals) {
        if (c.does != effect::ends)
            set_add(state.write_mask, c.sig);
        if (c.does == effect::stops) {
            sigaction(c.sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN)
                continue;
            if (set_has(outside, c.sig))
                install(c.sig);
            else
                set_add(stops, c.sig);
        } else {
            install(c.sig, &old);
            if (old.sa_handler == SIG_IGN && c.sig != SIGCONT)
                sigaction(c.sig, &old, nullptr);
        }
    }
    for (int s = first_real_time(), last = last_real_time(); s <= last; ++s)
        if (install(s, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(s, &old, nullptr);
    set_empty(watched_stops);
#if CODECHART_SIGNALFD
    state.stop_fd = keep_off_standard(kernel::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC));
    if (state.stop_fd >= 0) {
        watched_stops = stops;
        for (const caught_signal &c : caught_signals)
            if (set_has(stops, c.sig))
                set_add(state.input_mask, c.sig);
        return;
    }
#endif
    for (const caught_signal &c : caught_signals)
        if (set_has(stops, c.sig))
            install(c.sig);
}

// The handlers stay: the process ends soon after the wait, and a signal
// that comes before that still ends or stops it as the default action it
// replaced would (the program sets no handler of its own before the wait,
// and those it found ignored stay so), the chart's tail written by then.
// Only the terminal is no longer taken up again.
void end_signals() {
    state.wait_over = 1;
    if (state.stop_fd >= 0)
        kernel::close(state.stop_fd);
    state.stop_fd = -1;
}

// A stop signal waits, held back with its default action: the terminal is
// put back, and letting the signal in stops the process, unless a SIGCONT
// came meanwhile and discarded it, as a continue discards any stop not yet
// taken. A continue after the stop stays pending until the next wait for
// input, where its handler finds the terminal taken up already.
void take_stop() {
    leave_raw();
    kernel::sigprocmask(SIG_UNBLOCK, &watched_stops, nullptr); // stops here
    hold_signals();
    resume();
}

} // namespace term
