// The signals the key wait catches and what each does: every one whose
// default action ends or stops the process, and SIGCONT. The real-time
// signals, which all end it, come on top of these where the system has them.
// The lists in doc/key-wait.md and the man page are checked against it.
#pragma once

#include <csignal>

// What a caught signal does during the wait.
enum class effect : unsigned char {
    ends,     // put the terminal back, then end the process by the signal
    stops,    // put the terminal back, stop, and take it up again when continued
    continues // take the terminal up again
};

struct caught_signal {
    int sig;
    effect does;
};

// clang-format off
inline constexpr caught_signal caught_signals[] = {
//   signal      effect
    {SIGHUP,     effect::ends},
    {SIGINT,     effect::ends},
    {SIGQUIT,    effect::ends},
    {SIGILL,     effect::ends},
    {SIGTRAP,    effect::ends},
    {SIGABRT,    effect::ends},
    {SIGBUS,     effect::ends},
    {SIGFPE,     effect::ends},
    {SIGUSR1,    effect::ends},
    {SIGSEGV,    effect::ends},
    {SIGUSR2,    effect::ends},
    {SIGPIPE,    effect::ends},
    {SIGALRM,    effect::ends},
    {SIGTERM,    effect::ends},
    {SIGXCPU,    effect::ends},
    {SIGXFSZ,    effect::ends},
    {SIGVTALRM,  effect::ends},
    {SIGPROF,    effect::ends},
    {SIGSYS,     effect::ends},
    {SIGTSTP,    effect::stops},
    {SIGTTIN,    effect::stops},
    {SIGTTOU,    effect::stops},
    {SIGCONT,    effect::continues},
#ifdef SIGPOLL // where it ends the process; the BSDs have only SIGIO, ignored by default
    {SIGPOLL,    effect::ends},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT,  effect::ends},
#endif
#ifdef SIGPWR
    {SIGPWR,     effect::ends},
#endif
#ifdef SIGEMT
    {SIGEMT,     effect::ends},
#endif
};
// clang-format on
