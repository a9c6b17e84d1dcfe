// The terminal layer's signal sets against the C library's: every signal
// the system numbers, the real-time ones too, is in a set exactly when the
// C library's own functions say so, after adding and after taking out.
#include "posix/signal_set.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The signals the C library lets a program use: it refuses those it keeps
// for itself (two or three below SIGRTMIN on Linux).
bool usable(int sig) {
    sigset_t probe;
    sigemptyset(&probe);
    return sigaddset(&probe, sig) == 0;
}

TEST(signal_set, holds_the_signal_added_and_no_other) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!usable(sig))
            continue;
        sigset_t ours;
        term::set_empty(ours);
        term::set_add(ours, sig);
        for (int other = 1; other < NSIG; ++other) {
            if (!usable(other))
                continue;
            EXPECT_EQ(sigismember(&ours, other) == 1, other == sig) << other << " in " << sig;
            EXPECT_EQ(term::set_has(ours, other), other == sig) << other << " in " << sig;
        }
    }
}

TEST(signal_set, takes_out_only_the_signal_named) {
    sigset_t ours;
    sigfillset(&ours);
    for (int sig = 1; sig < NSIG; sig += 2) {
        if (usable(sig))
            term::set_del(ours, sig);
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!usable(sig))
            continue;
        EXPECT_EQ(sigismember(&ours, sig), sig % 2 == 0 ? 1 : 0) << sig;
    }
}

TEST(signal_set, of_one_signal_blocks_that_one_alone) {
    sigset_t one = term::set_of(SIGUSR1), none, found, now;
    sigemptyset(&none);
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &none, &found), 0);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &one, nullptr), 0);
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &found, &now), 0);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!usable(sig))
            continue;
        EXPECT_EQ(sigismember(&now, sig), sig == SIGUSR1 ? 1 : 0) << sig;
    }
}

} // namespace
