// The terminal's settings and reports during the key wait: raw mode and the
// richer key reports only while the wait runs and only while this process
// group has the terminal in the foreground, the saved settings put back on
// every way out.
#include "kernel.h"
#include "terminal.h"
#include "tty_calls.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace term {

// Constant-initialized: console_open sets it up from a constructor that may
// run before any dynamic initialization.
constinit terminal_state state;

namespace {

// The bytes read so far, and where those typed while cooked lie among them:
// [first, end) of that count, as the queue stood at each switch to raw. A
// span starts after what was queued when the terminal last left raw mode,
// which came raw. Few spans are ever open: a new one takes the oldest's place.
struct cooked_span {
    long first, end;
};
constexpr int spans = 4;
cooked_span cooked_spans[spans];
int next_span   = 0;
long bytes_read = 0;
long queued_raw = 0; // queued, unread, when raw mode was last left

// The bytes queued and not yet read; 0 where the terminal cannot say.
long queued() {
    int n = 0;
    return kernel::ioctl(state.tty, FIONREAD, &n) == 0 ? n : 0;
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

// Whether the terminal still has the raw settings this program put on it.
// Read into a cleared struct, as the saved settings were, so that what the
// system does not fill compares equal.
bool still_raw() {
    termios now{};
    if (get_settings(state.tty, now) != 0 || now.c_iflag != state.raw_mode.c_iflag ||
        now.c_oflag != state.raw_mode.c_oflag || now.c_cflag != state.raw_mode.c_cflag ||
        now.c_lflag != state.raw_mode.c_lflag)
        return false;
    for (std::size_t i = 0; i < NCCS; ++i)
        if (now.c_cc[i] != state.raw_mode.c_cc[i])
            return false;
    return true;
}

} // namespace

bool next_byte_cooked() {
    long at = bytes_read++;
    for (const cooked_span &s : cooked_spans)
        if (at >= s.first && at < s.end)
            return true;
    return false;
}

// Output processing is left alone.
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

int keep_off_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int high = kernel::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    kernel::close(fd);
    return high;
}

// From the background, a change would go through unchecked where SIGTTOU
// is ignored or blocked, under the shell that has the terminal.
bool in_foreground() {
    return foreground_group(state.tty) == state.group;
}

// Everything here is async-signal-safe, so the handlers may call it too;
// the wait's signals are held back around every call, so that a change and
// the flag that records it are never parted, but for the ending signals
// while a write waits for the terminal, whose handler ends the process.
// TCSANOW keeps whatever was typed ahead. What is queued at the switch from cooked settings arrived
// under them; it is counted before the push, so that a key typed once the
// terminal shows the push cannot be taken for one of them. A terminal
// that was raw all along (a SIGCONT with no stop) has no cooked bytes.
int enter_raw() {
    bool was_raw = raw_set && still_raw();
    if (put_settings(state.tty, state.raw_mode) != 0)
        return -1;
    raw_set = 1;
    if (!was_raw) {
        cooked_spans[next_span] = {bytes_read + queued_raw, bytes_read + queued()};
        next_span               = (next_span + 1) % spans;
    }
    queued_raw = 0;
    if (!reports_pushed) {
        reports_pushed = 1; // before the write: an ending signal may come into it
        write_within(state.tty, push_reports, sizeof push_reports - 1, terminal_patience_ms,
                     state.write_mask);
    }
    return 0;
}

// From the background (another job took the terminal while this one was
// stopped by SIGSTOP) the settings are put back only if they are still the
// raw ones: a shell that put its own on the terminal keeps them. The flag
// goes before the write, so that an ending signal coming into it does not
// wait on the same stalled terminal again.
int leave_raw() {
    if (reports_pushed) {
        reports_pushed = 0;
        write_within(state.tty, pop_reports, sizeof pop_reports - 1, terminal_patience_ms,
                     state.write_mask);
    }
    if (!raw_set)
        return 0;
    raw_set     = 0;
    queued_raw  = queued();
    pid_t owner = foreground_group(state.tty); // fails once the terminal has hung up: try anyway
    if (owner >= 0 && owner != state.group && !still_raw())
        return 0;
    return put_settings(state.tty, state.saved_mode);
}

// Continued in the background, the next wait for input stops the process
// again until it is brought to the foreground.
void resume() {
    if (state.wait_over)
        return;
    if (in_foreground())
        enter_raw();
    else
        leave_raw();
}

} // namespace term
