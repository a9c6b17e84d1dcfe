// The key wait's signals: held back for the whole wait and watched, so that
// the wait's loop takes each one at a moment of its choosing. With signalfd
// no handler runs at all; without it, a handler only notes the signal, and
// the loop lets the signals in only while it waits for input. Nothing but
// those notes runs inside a handler, but for a fault in the program's own
// code (below).
#include "signal_table.h"
#include "terminal.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <ucontext.h>
#include <unistd.h>
#if CODECHART_SIGNALFD
#include <sys/signalfd.h>
#endif

namespace term {

namespace {

// The mask the wait was called with; the signals it holds back; the fault
// signals it catches; the mask it waits with where no descriptor watches
// them.
sigset_t outside;
sigset_t held;
sigset_t faults;
sigset_t let_in;
int watch = -1;

// What writes the chart's tail.
void (*tail_writer)() = nullptr;

// The actions that the wait's handlers replaced, given back at its end.
struct sigaction found[NSIG];
bool replaced[NSIG];

// What the noting handlers saw: the first ending signal, and the last stop
// or continue.
volatile sig_atomic_t noted_end  = 0;
volatile sig_atomic_t noted_stop = 0;

void note_end(int sig) {
    if (noted_end == 0)
        noted_end = sig;
}

void note_stop(int sig) {
    noted_stop = sig;
}

// A fault raised by the program's own code (a bad address, an illegal
// instruction, a system call a filter traps) cannot be held back, as the
// kernel forces the default action of a blocked one, nor wait for the loop,
// as the code that raised it cannot go on. So its handler puts the terminal
// back at once, and the signal ends the process as soon as the handler
// returns. The same signal sent by a process is held back from the
// handler's return on and sent again, so that the loop takes it as it takes
// any other ending signal.
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

bool is_fault_signal(int sig) {
    for (int f : fault_signals)
        if (f == sig)
            return true;
    return false;
}

void set_action(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void on_fault(int sig, siginfo_t *info, void *context) {
    int saved_errno = errno;
    if (info->si_code <= 0) {
        sigaddset(&static_cast<ucontext_t *>(context)->uc_sigmask, sig);
    } else {
        put_back_at_once();
        set_action(sig, SIG_DFL);
    }
    kill(getpid(), sig); // held back while the handler runs
    errno = saved_errno;
}

// Gives sig a handler of the wait's, keeping the action it replaces.
void catch_with(int sig, struct sigaction &sa) {
    sigemptyset(&sa.sa_mask);
    if (sigaction(sig, &sa, &found[sig]) == 0)
        replaced[sig] = true;
}

void catch_with(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    catch_with(sig, sa);
}

// What sig does: its row in the table, or a real-time signal's.
effect effect_of(int sig) {
    for (const caught_signal &c : caught_signals)
        if (c.sig == sig)
            return c.does;
    return effect::ends;
}

// Whether sig is the wait's: a signal another part of the process handles
// (a profiler's SIGPROF) or was told to ignore stays as it is, and so does
// one the caller holds back. A continue is always the wait's to see, and
// ignoring it changes nothing but that.
bool wait_takes(int sig) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO))
        return false;
    if (sig == SIGCONT)
        return now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN;
    return now.sa_handler == SIG_DFL && !sigismember(&outside, sig);
}

// The first pending signal of the wait's that does `does`, or 0.
int pending_that(effect does) {
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if ((sigismember(&held, sig) == 1 || sigismember(&faults, sig) == 1) &&
            sigismember(&pending, sig) == 1 && effect_of(sig) == does)
            return sig;
    return 0;
}

// The set of sig alone.
sigset_t set_of(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    return set;
}

// Gives back the actions the handlers replaced, and closes the descriptor.
void give_back_actions() {
    if (watch >= 0)
        close(watch);
    watch = -1;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (replaced[sig])
            sigaction(sig, &found[sig], nullptr);
        replaced[sig] = false;
    }
}

} // namespace

// Writes the chart's tail while the signals keep coming (room_for_output).
void write_tail() {
    if (!tail_writer)
        return;
    guard_output(room_for_output);
    tail_writer();
    guard_output(nullptr);
}

void hold_signals(void (*tail)()) {
    tail_writer = tail;
    sigprocmask(SIG_SETMASK, nullptr, &outside);
    sigemptyset(&held);
    sigemptyset(&faults);
    auto take = [&](int sig) {
        if (wait_takes(sig))
            sigaddset(is_fault_signal(sig) ? &faults : &held, sig);
    };
    for (const caught_signal &c : caught_signals)
        take(c.sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        take(sig);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    let_in = outside;
    sigdelset(&let_in, SIGCONT);
    noted_end  = 0;
    noted_stop = 0;
#if CODECHART_SIGNALFD
    sigset_t watched = held;
    for (int sig : fault_signals)
        if (sigismember(&faults, sig) == 1)
            sigaddset(&watched, sig);
    watch = keep_off_standard(signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
#endif
    for (int sig = 1; watch < 0 && sig < NSIG; ++sig)
        if (sigismember(&held, sig) == 1)
            catch_with(sig, effect_of(sig) == effect::ends ? note_end : note_stop);
    struct sigaction fault {};
    fault.sa_sigaction = on_fault;
    fault.sa_flags     = SA_SIGINFO;
    for (int sig : fault_signals)
        if (sigismember(&faults, sig) == 1)
            catch_with(sig, fault);
}

// The actions go back before the mask, so that a signal still pending meets
// the action it had before the wait.
void release_signals() {
    give_back_actions();
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}

int signal_fd() {
    return watch;
}

const sigset_t *poll_mask() {
    return watch >= 0 ? nullptr : &let_in;
}

// A signal held back stays pending where ppoll found input at once, which
// puts the mask back without letting the signals in: so the pending ones are
// looked at too, with or without a descriptor.
arrival next_signal() {
    if (int sig = noted_end) {
        noted_end = 0;
        return {came::ends, sig, false};
    }
    if (int sig = noted_stop) {
        noted_stop = 0;
        return {sig == SIGCONT ? came::continues : came::stops, sig, false};
    }
    if (int sig = pending_that(effect::ends))
        return {came::ends, sig, true};
    if (int sig = pending_that(effect::stops))
        return {came::stops, sig, true};
#if CODECHART_SIGNALFD
    // Only a continue is left to take: taking it discards nothing. What the
    // read takes is acted on, whatever came in between.
    signalfd_siginfo info;
    if (watch >= 0 && read(watch, &info, sizeof info) == sizeof info) {
        int sig = static_cast<int>(info.ssi_signo);
        switch (effect_of(sig)) {
        case effect::ends:
            return {came::ends, sig, false};
        case effect::stops:
            return {came::stops, sig, false};
        case effect::continues:
            return {came::continues, sig, false};
        }
    }
#endif
    if (watch < 0 && continue_pending()) {
        sigset_t just_this = set_of(SIGCONT);
        int got            = 0;
        if (sigwait(&just_this, &got) == 0)
            return {came::continues, SIGCONT, false};
    }
    return {came::nothing, 0, false};
}

// Where a descriptor watches the signals, one look at it tells whether any
// is pending at all.
arrival ending_signal() {
    if (int sig = noted_end)
        return {came::ends, sig, false};
    pollfd p{watch, POLLIN, 0};
    if (watch >= 0 && poll(&p, 1, 0) == 0)
        return {came::nothing, 0, false};
    if (int sig = pending_that(effect::ends))
        return {came::ends, sig, true};
    return {came::nothing, 0, false};
}

bool is_ours(int sig) {
    return sigismember(&held, sig) == 1;
}

bool continue_pending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// The stop is let in with its default action: the process stops inside
// sigprocmask, and goes on from there once continued.
void stop_by(int sig, pid_t to, bool pending) {
    if (replaced[sig])
        set_action(sig, SIG_DFL);
    if (!pending)
        kill(to, sig);
    sigset_t just_this = set_of(sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    if (replaced[sig])
        set_action(sig, note_stop);
}

// While the chart's tail waits for room, the signals keep coming: another
// ending one ends the process at once, without the rest of the tail, and a
// stop stops it. Taken first where it is pending, so that the same signal
// sent again shows. Sent again with kill rather than raise: a real-time
// signal that raise sends needs room in the queue of pending signals
// (RLIMIT_SIGPENDING) and is dropped without it, while kill's is kept
// whatever the limit.
void end_by(int sig, bool pending) {
    if (pending) {
        sigset_t just_this = set_of(sig);
        timespec no_time{};
        sigtimedwait(&just_this, nullptr, &no_time);
    }
    write_tail();
    give_back_actions();
    sigset_t mask = outside;
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&held, s) == 1)
            sigaddset(&mask, s);
    sigaddset(&mask, sig);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    kill(getpid(), sig);
    sigdelset(&mask, sig);
    sigprocmask(SIG_SETMASK, &mask, nullptr); // ends here
    _exit(128 + sig);
}

// Room, or an error that the write itself then reports, lets the write go
// on, even when a signal came too: a file always takes the whole tail.
bool room_for_output() {
    for (;;) {
        pollfd p[] = {{STDOUT_FILENO, POLLOUT, 0}, {watch, POLLIN, 0}};
        int ready  = ppoll(p, 2, nullptr, poll_mask());
        if (ready > 0 && p[0].revents != 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true;
        arrival a = next_signal();
        if (a.what == came::ends) {
            // Left noted where it was taken, for the way out to end by it.
            if (!a.pending && noted_end == 0)
                noted_end = a.sig;
            return false;
        }
        if (a.what == came::stops)
            stop_by(a.sig, getpid(), a.pending);
    }
}

} // namespace term
