// The console on POSIX: the controlling terminal, in raw mode only while the
// key wait runs, with the saved settings put back on every way out.
#include "../key_table.h"
#include "../sys.h"
#include "term_decode.h"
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

volatile sig_atomic_t reports_pushed = 0;

// Everything here is async-signal-safe, so the handlers may call it too.
// TCSANOW keeps whatever was typed ahead.
int enter_raw() {
    if (tcsetattr(tty, TCSANOW, &raw_mode) != 0)
        return -1;
    if (!reports_pushed) {
        write_all(tty, push_reports, sizeof push_reports - 1);
        reports_pushed = 1;
    }
    return 0;
}

int leave_raw() {
    if (reports_pushed) {
        write_all(tty, pop_reports, sizeof pop_reports - 1);
        reports_pushed = 0;
    }
    return tcsetattr(tty, TCSANOW, &saved_mode);
}

// --- Signals during the wait ------------------------------------------------

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct sigaction previous[NSIG];

// A signal that ends the process: put the terminal back, then let the signal
// do what it would have done (it is delivered when the handler returns).
void on_ending_signal(int sig) {
    int saved_errno = errno;
    leave_raw();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int));

// A stop from the keyboard or the shell: put the terminal back, stop for
// real, and take raw mode up again once continued.
void on_stop_signal(int sig) {
    int saved_errno = errno;
    leave_raw();
    signal(sig, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig); // stops here until SIGCONT
    install(sig, on_stop_signal);
    enter_raw();
    errno = saved_errno;
}

// Continued after a stop that did not pass through the handler above (a
// SIGSTOP, say), perhaps with the shell's settings put on the terminal.
void on_continue(int) {
    int saved_errno = errno;
    enter_raw();
    errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags   = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int s : ending_signals)
        sigaddset(&sa.sa_mask, s);
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    sigaction(sig, &sa, nullptr);
}

// Catches the signals for the wait, except those the process was told to
// ignore: they stay ignored.
void catch_signals() {
    for (int s : ending_signals) {
        sigaction(s, nullptr, &previous[s]);
        if (previous[s].sa_handler != SIG_IGN)
            install(s, on_ending_signal);
    }
    sigaction(SIGTSTP, nullptr, &previous[SIGTSTP]);
    if (previous[SIGTSTP].sa_handler != SIG_IGN)
        install(SIGTSTP, on_stop_signal);
    sigaction(SIGCONT, nullptr, &previous[SIGCONT]);
    install(SIGCONT, on_continue);
}

void release_signals() {
    for (int s : ending_signals)
        sigaction(s, &previous[s], nullptr);
    sigaction(SIGTSTP, &previous[SIGTSTP], nullptr);
    sigaction(SIGCONT, &previous[SIGCONT], nullptr);
}

// Holds the wait's signals back while the terminal is put back and the
// handlers are removed; any that came are then delivered as usual.
sigset_t block_signals() {
    sigset_t set, old;
    sigemptyset(&set);
    for (int s : ending_signals)
        sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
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

void console_open() {
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void console_close() {
    if (tty >= 0)
        close(tty);
    tty = -1;
}

int wait_key() {
    if (tty < 0 || tcgetattr(tty, &saved_mode) != 0)
        return -1;
    cc_t erase = saved_mode.c_cc[VERASE];
    decode_options options{erase == _POSIX_VDISABLE ? static_cast<unsigned char>(0) : erase,
                           utf8_locale()};
    raw_mode = raw_settings(saved_mode);
    catch_signals(); // first, so that no moment in raw mode is unguarded
    if (enter_raw() != 0) {
        release_signals();
        return -1;
    }
    int cooked = 0; // what was queued at the switch arrived in cooked mode
    if (ioctl(tty, FIONREAD, &cooked) != 0)
        cooked = 0;
    int result   = read_key(options, cooked);
    sigset_t old = block_signals();
    if (leave_raw() != 0)
        result = -1;
    release_signals();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}

} // namespace sys
