// The console on POSIX: the controlling terminal, in raw mode only while the
// key wait runs and only while this process group has it in the foreground,
// with the saved settings put back on every way out.
#include "../decode/decoder.h"
#include "../key_table.h"
#include "../out_stream.h"
#include "../sys.h"
#include "write_all.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int tty = -1;

// The settings found at the start of the wait and the raw ones used during
// it; the signal handlers reach them here.
termios saved_mode;
termios raw_mode;

// --- Terminal settings --------------------------------------------------------

// Raw input: bytes as typed, one at a time, no echo, no signals from keys, no
// flow control and no CR/NL translation. Output processing is left alone.
termios raw_settings(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INPCK | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN]  = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Asks the terminal for reports that tell every key apart: the kitty
// keyboard protocol (disambiguate 1, alternate keys 4, all keys as escape
// codes 8, associated text 16) and xterm's modifyOtherKeys level 2.
// Terminals that know neither ignore both. Taken back before the settings
// are put back, so that no shell after us receives such reports.
constexpr char push_reports[] = "\x1b[>29u\x1b[>4;2m";
constexpr char pop_reports[]  = "\x1b[<u\x1b[>4m";

// What this program has done to the terminal and must undo.
volatile sig_atomic_t raw_set        = 0;
volatile sig_atomic_t reports_pushed = 0;

// Whether this process group has the terminal: only then may its settings
// be changed. From the background, a change would go through unchecked
// where SIGTTOU is ignored or blocked, under the shell that has it.
bool in_foreground() {
    return tcgetpgrp(tty) == getpgrp();
}

// Everything here is async-signal-safe, so the handlers may call it too;
// the wait's signals are blocked around every call, so that a change and
// the flag that records it are never parted. TCSANOW keeps whatever was
// typed ahead.
int set_raw() {
    if (tcsetattr(tty, TCSANOW, &raw_mode) != 0)
        return -1;
    raw_set = 1;
    return 0;
}

void push() {
    if (!reports_pushed) {
        write_all(tty, push_reports, sizeof push_reports - 1);
        reports_pushed = 1;
    }
}

int enter_raw() {
    if (set_raw() != 0)
        return -1;
    push();
    return 0;
}

// Whether the terminal still has the raw settings this program put on it.
bool still_raw() {
    termios now;
    return tcgetattr(tty, &now) == 0 && now.c_iflag == raw_mode.c_iflag &&
           now.c_oflag == raw_mode.c_oflag && now.c_cflag == raw_mode.c_cflag &&
           now.c_lflag == raw_mode.c_lflag &&
           std::memcmp(now.c_cc, raw_mode.c_cc, sizeof now.c_cc) == 0;
}

// Takes the reports back and puts the saved settings back. From the
// background (another job took the terminal while this one was stopped by
// SIGSTOP) the settings are put back only if they are still the raw ones:
// a shell that put its own on the terminal keeps them.
int leave_raw() {
    if (reports_pushed) {
        write_all(tty, pop_reports, sizeof pop_reports - 1);
        reports_pushed = 0;
    }
    if (!raw_set)
        return 0;
    raw_set     = 0;
    pid_t owner = tcgetpgrp(tty); // fails once the terminal has hung up: try anyway
    if (owner >= 0 && owner != getpgrp() && !still_raw())
        return 0;
    return tcsetattr(tty, TCSANOW, &saved_mode);
}

// Back from a stop: raw again in the foreground. Continued in the
// background, the terminal is left as the wait found it, and the next read
// stops the process again until it is brought to the foreground.
void resume() {
    if (in_foreground())
        enter_raw();
    else
        leave_raw();
}

// --- Signals during the wait ------------------------------------------------

// What a caught signal does during the wait.
enum class effect : unsigned char {
    ends,     // put the terminal back, then end the process by the signal
    stops,    // put the terminal back, stop, and take it up again when continued
    continues // take the terminal up again
};

// The signals the wait catches: every one whose default action ends or
// stops the process, and SIGCONT. The real-time signals, which all end it,
// are added to these where the system has them.
struct caught_signal {
    int sig;
    effect does;
};
// clang-format off
constexpr caught_signal caught_signals[] = {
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
#ifdef SIGPOLL // SIGIO, where it ends the process; the BSDs ignore SIGIO by default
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

// Stops the process by sig as its default action would; a stop that cannot
// happen (an orphaned process group) returns at once.
void stop_by(int sig) {
    signal(sig, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig); // stops here until SIGCONT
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
        out::finish();
        signal(sig, SIG_DFL);
        raise(sig); // delivered, with its default action, when the handler returns
        break;
    case effect::stops:
        leave_raw();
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

// Catches the signals for the wait, except those the process was told to
// ignore: they stay ignored. SIGCONT is always caught.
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

// Gives every caught signal back the action it had before the wait.
void release_signals() {
    sigset_t set = wait_signals();
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&set, s))
            sigaction(s, &previous[s], nullptr);
}

// Holds the wait's signals back while the terminal is changed and the
// handlers are set or removed; any that came are then delivered as usual.
sigset_t block_signals() {
    sigset_t set = wait_signals(), old;
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

// --- Taking the terminal --------------------------------------------------------

// Stops the process group with SIGTTIN, as the terminal itself does to a
// background read, and returns once it is continued. False where it cannot
// stop: SIGTTIN ignored or blocked, or an orphaned process group, whose stop
// signals are discarded. SIGCONT is blocked here, so a continue shows as a
// pending SIGCONT, taken in with sigwait.
bool stop_for_terminal(const sigset_t &caller_mask) {
    struct sigaction ttin;
    sigaction(SIGTTIN, nullptr, &ttin);
    if (ttin.sa_handler == SIG_IGN || sigismember(&caller_mask, SIGTTIN))
        return false;
    kill(0, SIGTTIN); // delivered to this process before kill returns
    sigset_t pending, cont;
    sigpending(&pending);
    if (!sigismember(&pending, SIGCONT))
        return false;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    int sig;
    sigwait(&cont, &sig);
    return true;
}

// Waits until this process group has the terminal in the foreground, and
// returns with the wait's signals blocked, so that nothing can stop it
// between that check and the change of settings; `old` gets the mask to
// restore. -1 (with the mask restored) where it cannot wait for that.
int take_terminal(sigset_t &old) {
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigprocmask(SIG_BLOCK, &cont, &old);
    sigset_t background_mask; // the caller's mask and SIGCONT
    sigprocmask(SIG_SETMASK, nullptr, &background_mask);
    for (;;) {
        block_signals();
        if (in_foreground())
            return 0;
        sigprocmask(SIG_SETMASK, &background_mask, nullptr);
        if (tcgetpgrp(tty) < 0 || !stop_for_terminal(old)) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            return -1;
        }
    }
}

// --- Reading one key ----------------------------------------------------------

// Whether characters arrive as UTF-8, by the user's locale. A locale that is
// named but not installed here is judged by its name.
bool utf8_locale() {
    if (std::setlocale(LC_CTYPE, ""))
        return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    static const char *const vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *var : vars) {
        const char *name = std::getenv(var);
        if (name && *name)
            return strcasestr(name, "utf-8") || strcasestr(name, "utf8");
    }
    return false;
}

// Reads one byte, waiting at most wait_ms (forever when negative).
// 1: a byte; 0: the time ran out; -1: end of file or an error.
int read_byte(unsigned char &b, int wait_ms) {
    if (wait_ms >= 0) {
        pollfd p{tty, POLLIN, 0};
        int ready;
        while ((ready = poll(&p, 1, wait_ms)) < 0 && errno == EINTR) {
        }
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
    }
    ssize_t n;
    while ((n = read(tty, &b, 1)) < 0 && errno == EINTR) {
    }
    return n == 1 ? 1 : -1;
}

// Bytes that were typed before raw mode went through the cooked line
// discipline: it turned Enter's CR into NL and stored Ctrl+D as a NUL.
// This gives them back the byte the key sent.
unsigned char uncook(unsigned char b) {
    if (b == '\n' && (saved_mode.c_iflag & ICRNL) && !(saved_mode.c_iflag & IGNCR))
        return '\r';
    if (b == 0 && (saved_mode.c_lflag & ICANON) && saved_mode.c_cc[VEOF] != _POSIX_VDISABLE)
        return saved_mode.c_cc[VEOF];
    return b;
}

// A sequence longer than the buffer keeps its start and its newest bytes:
// the middle (parameters or string contents) is dropped, so the sequence is
// still read through to its end and never typed as keys. With part of it
// gone it cannot name a key either.
constexpr std::size_t key_buffer_size = 256, kept_head = 64;

// Reads the bytes of keys until one gives a code, and no byte past that key.
int read_key(const decode_options &options, int cooked) {
    unsigned char bytes[key_buffer_size];
    std::size_t len = 0;
    bool cut        = false; // bytes of the first key were dropped
    for (;;) {
        decode_result r{decoded::more, 0, {}, -1};
        if (len > 0)
            r = decode_key(bytes, len, false, options);
        if (r.status == decoded::more) {
            unsigned char b;
            int got = read_byte(b, r.wait_ms);
            if (got < 0)
                return -1;
            if (got > 0) {
                if (len == sizeof bytes) {
                    std::memmove(bytes + kept_head, bytes + kept_head + 1, len - kept_head - 1);
                    --len;
                    cut = true;
                }
                bytes[len++] = cooked-- > 0 ? uncook(b) : b;
                continue;
            }
            r = decode_key(bytes, len, true, options);
        }
        if (r.status == decoded::key && !cut) {
            int code = key_code(r.event);
            if (code != key_skip)
                return code;
        }
        cut = false;
        len -= r.used;
        std::memmove(bytes, bytes + r.used, len);
    }
}

} // namespace

namespace sys {

// The terminal's descriptor is kept off 0, 1 and 2: where one of those is
// closed, it must stay closed (a closed standard output fails its writes),
// not become the terminal.
void console_open() {
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && tty <= STDERR_FILENO) {
        int high = fcntl(tty, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(tty);
        tty = high;
    }
}

void console_close() {
    if (tty >= 0)
        close(tty);
    tty = -1;
}

int wait_key() {
    sigset_t old;
    if (tty < 0 || take_terminal(old) != 0)
        return -1;
    // From here to the switch to raw mode the wait's signals are held back.
    if (tcgetattr(tty, &saved_mode) != 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return -1;
    }
    cc_t erase = saved_mode.c_cc[VERASE];
    decode_options options{erase == _POSIX_VDISABLE ? static_cast<unsigned char>(0) : erase,
                           utf8_locale(), family_of_term(std::getenv("TERM"))};
    raw_mode = raw_settings(saved_mode);
    catch_signals();
    if (set_raw() != 0) {
        release_signals();
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return -1;
    }
    // What is queued right at the switch arrived in cooked mode. Counted
    // before the push, so that a key typed once the terminal shows the
    // push cannot be taken for one of them.
    int cooked = 0;
    if (ioctl(tty, FIONREAD, &cooked) != 0)
        cooked = 0;
    push();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    int result = read_key(options, cooked);
    block_signals();
    if (leave_raw() != 0)
        result = -1;
    release_signals();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}

} // namespace sys
