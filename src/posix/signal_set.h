// Signal sets, the real-time range, a pending signal taken and a signal's
// action set, as the terminal layer uses them. On Linux a set is the
// kernel's bit mask, a bit for each signal in words of unsigned long, so
// adding or testing a signal is a bit operation here rather than a call
// into the C library (an import bound at every start). Elsewhere the C
// library's own functions do it.
#pragma once

#include "kernel.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

namespace term {

#if defined(__linux__)

// The word of the set that holds sig, and sig's bit in it.
constexpr std::size_t set_word(int sig) {
    return static_cast<std::size_t>(sig - 1) / (sizeof(unsigned long) * CHAR_BIT);
}
constexpr unsigned long set_bit(int sig) {
    return 1UL << (static_cast<unsigned>(sig - 1) % (sizeof(unsigned long) * CHAR_BIT));
}
static_assert(sizeof(sigset_t) % sizeof(unsigned long) == 0);

// One word of the set, read or written through a copy: sigset_t names its
// array differently in each C library.
inline unsigned long word_of(const sigset_t &s, std::size_t i) {
    unsigned long w;
    std::memcpy(&w, reinterpret_cast<const char *>(&s) + i * sizeof w, sizeof w);
    return w;
}
inline void set_word_of(sigset_t &s, std::size_t i, unsigned long w) {
    std::memcpy(reinterpret_cast<char *>(&s) + i * sizeof w, &w, sizeof w);
}

// The empty set.
inline void set_empty(sigset_t &s) {
    std::memset(&s, 0, sizeof s);
}
// sig added to the set.
inline void set_add(sigset_t &s, int sig) {
    set_word_of(s, set_word(sig), word_of(s, set_word(sig)) | set_bit(sig));
}
// sig taken out of the set.
inline void set_del(sigset_t &s, int sig) {
    set_word_of(s, set_word(sig), word_of(s, set_word(sig)) & ~set_bit(sig));
}
// Whether sig is in the set.
inline bool set_has(const sigset_t &s, int sig) {
    return (word_of(s, set_word(sig)) & set_bit(sig)) != 0;
}

#else

// The C library's set functions, where the set's layout is its own.
inline void set_empty(sigset_t &s) {
    sigemptyset(&s);
}
inline void set_add(sigset_t &s, int sig) {
    sigaddset(&s, sig);
}
inline void set_del(sigset_t &s, int sig) {
    sigdelset(&s, sig);
}
inline bool set_has(const sigset_t &s, int sig) {
    return sigismember(&s, sig) == 1;
}

#endif

// The range of the real-time signals, all of which end the process; empty
// where the system has none. On Linux the kernel's, from 32 to the last,
// known without asking the C library for SIGRTMIN and SIGRTMAX (two imports
// bound at every start): the library keeps the first two or three for its
// threads and refuses them a handler, so a handler goes to those it leaves
// to programs alone; held back with the others, they change nothing in a
// program of one thread.
#if defined(__linux__)
inline int first_real_time() {
    return 32;
}
inline int last_real_time() {
    return NSIG - 1;
}
#elif defined(SIGRTMIN)
inline int first_real_time() {
    return SIGRTMIN;
}
inline int last_real_time() {
    return SIGRTMAX;
}
#else
inline int first_real_time() {
    return 1;
}
inline int last_real_time() {
    return 0;
}
#endif

// Takes sig, held back, if it is pending: whether it was. On Linux one call
// that waits no time; elsewhere a look at the pending set and a wait only
// where sig is in it.
inline bool take_pending(int sig) {
    sigset_t just_this;
    set_empty(just_this);
    set_add(just_this, sig);
#if defined(__linux__)
    timespec no_time{};
    int got;
    while ((got = kernel::sigtimedwait(&just_this, nullptr, &no_time)) < 0 &&
           kernel::error() == EINTR) {
    }
    return got == sig;
#else
    sigset_t pending;
    sigpending(&pending);
    if (!set_has(pending, sig))
        return false;
    int got;
    sigwait(&just_this, &got);
    return true;
#endif
}

// A set of one signal.
inline sigset_t set_of(int sig) {
    sigset_t s;
    set_empty(s);
    set_add(s, sig);
    return s;
}

// Gives sig the default action or has it ignored, as signal() would, with
// the call that the layer makes for its handlers anyway.
inline void set_disposition(int sig, void (*disposition)(int)) {
    struct sigaction sa {};
    sa.sa_handler = disposition;
    set_empty(sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

} // namespace term
