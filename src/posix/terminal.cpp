// The terminal during the key wait: raw mode and the richer key reports only
// while the wait runs and only while this process group has the terminal in
// the foreground, the saved settings put back on every way out. What is
// written to the terminal is owed until the terminal takes it, so that a
// terminal that takes no output for a while still gets, in order, every
// request and every taking back.
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace term {

namespace {

int tty_fd = -1;
// This process's group, asked when the wait first needs it: only the
// process itself could move it, and it never does.
pid_t group = 0;

// The settings found at the start of the wait and the raw ones used during
// it, and whether the raw ones are on the terminal now.
termios saved{};
termios raw{};
bool raw_set = false;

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

// Asks the terminal for reports that tell every key apart: the kitty
// keyboard protocol (disambiguate 1, alternate keys 4, all keys as escape
// codes 8, associated text 16) and xterm's modifyOtherKeys level 2.
// Terminals that know neither ignore both. Taken back before the settings
// go back, so that no shell after this program receives such reports.
constexpr char push_reports[] = "\x1b[>29u\x1b[>4;2m";
constexpr char pop_reports[]  = "\x1b[<u\x1b[>4m";

// The bytes owed to the terminal, [owed_from, owed_to) of owed, and where
// the last request queued begins while none of it has been written: such a
// request is taken out again rather than undone by the opposite one, so that
// a push never written is never popped.
constexpr std::size_t none = static_cast<std::size_t>(-1);
char owed[2 * (sizeof push_reports + sizeof pop_reports)];
std::size_t owed_from   = 0;
std::size_t owed_to     = 0;
std::size_t last_queued = none;
// Whether the terminal has the reports on once what is owed is written.
bool reports_on = false;

void set_reports(bool on) {
    if (on == reports_on)
        return;
    reports_on = on;
    if (last_queued != none && owed_from <= last_queued) {
        owed_to     = last_queued;
        last_queued = none;
        return;
    }
    const char *request = on ? push_reports : pop_reports;
    std::size_t n       = std::strlen(request);
    // Keep what is still owed at the start, so that the request fits after it.
    std::copy(owed + owed_from, owed + owed_to, owed);
    owed_to -= owed_from;
    owed_from   = 0;
    last_queued = owed_to;
    std::copy(request, request + n, owed + owed_to);
    owed_to += n;
}

// Drops what is owed: the terminal can take nothing more (it hung up).
void drop_owed() {
    owed_from = owed_to = 0;
    last_queued         = none;
}

// The bytes queued and not yet read; 0 where the terminal cannot say.
long queued() {
    int n = 0;
    return ioctl(tty_fd, FIONREAD, &n) == 0 ? n : 0;
}

// Records the bytes [first, end) of the count of bytes read as typed while
// cooked, in a span none of whose bytes is still to be read, or else in the
// oldest; an empty one is not recorded, so that many stops in a row do not
// push out the span of a key typed before them.
void add_cooked_span(long first, long end) {
    if (end <= first)
        return;
    for (cooked_span &s : cooked_spans) {
        if (s.end <= bytes_read) {
            s = {first, end};
            return;
        }
    }
    cooked_spans[next_span] = {first, end};
    next_span               = (next_span + 1) % spans;
}

// Whether the terminal still has the raw settings this program put on it.
// Read into a cleared struct, as the saved settings were, so that what the
// system does not fill compares equal.
bool still_raw() {
    termios now{};
    return tcgetattr(tty_fd, &now) == 0 && now.c_iflag == raw.c_iflag &&
           now.c_oflag == raw.c_oflag && now.c_cflag == raw.c_cflag && now.c_lflag == raw.c_lflag &&
           std::memcmp(now.c_cc, raw.c_cc, sizeof now.c_cc) == 0;
}

// Raw input: bytes as typed, one at a time, no echo, no signals from keys,
// no flow control and no CR/NL translation. Output processing is left alone.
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

// The milliseconds from `since` to now on the monotonic clock.
long ms_since(const timespec &since) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

} // namespace

int keep_off_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return high;
}

void open_terminal() {
    tty_fd = keep_off_standard(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
}

void close_terminal() {
    if (tty_fd >= 0)
        close(tty_fd);
    tty_fd = -1;
}

int tty() {
    return tty_fd;
}

// From the background, a change would go through unchecked where SIGTTOU
// is ignored or blocked, under the shell that has the terminal.
bool in_foreground() {
    if (group == 0)
        group = getpgrp();
    return tcgetpgrp(tty_fd) == group;
}

bool has_foreground() {
    return tcgetpgrp(tty_fd) >= 0;
}

int save_settings() {
    if (tcgetattr(tty_fd, &saved) != 0)
        return -1;
    raw = raw_settings(saved);
    return 0;
}

const termios &saved_settings() {
    return saved;
}

// TCSANOW keeps whatever was typed ahead. What is queued at the switch from
// cooked settings arrived under them; it is counted before the push, so that
// a key typed once the terminal shows the push cannot be taken for one of
// them. A terminal that was raw all along (a continue with no stop) has no
// cooked bytes.
int enter_raw() {
    bool was_raw = raw_set && still_raw();
    if (tcsetattr(tty_fd, TCSANOW, &raw) != 0)
        return -1;
    raw_set = true;
    if (!was_raw)
        add_cooked_span(bytes_read + queued_raw, bytes_read + queued());
    queued_raw = 0;
    set_reports(true);
    write_owed();
    return 0;
}

// The reports go first, so that the raw settings are still on while they
// are taken back: a key typed meanwhile reaches the wait as it was typed.
// From the background (another job took the terminal while this one was
// stopped by SIGSTOP) the settings are put back only if they are still the
// raw ones: a shell that put its own on the terminal keeps them.
int leave_raw(int ms) {
    set_reports(false);
    drain_owed(ms);
    if (!raw_set)
        return 0;
    queued_raw  = queued();
    pid_t owner = tcgetpgrp(tty_fd); // fails once the terminal has hung up: try anyway
    int result =
        owner >= 0 && owner != group && !still_raw() ? 0 : tcsetattr(tty_fd, TCSANOW, &saved);
    // Cleared once the settings are back, so that a fault before then still
    // finds them to put back.
    raw_set = false;
    return result;
}

bool output_owed() {
    return owed_from != owed_to;
}

void write_owed() {
    while (owed_from != owed_to) {
        ssize_t w = write(tty_fd, owed + owed_from, owed_to - owed_from);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (w <= 0) {
            drop_owed();
            return;
        }
        owed_from += static_cast<std::size_t>(w);
    }
    drop_owed();
}

// A deadline on the monotonic clock, which the signals that come meanwhile
// do not move.
void drain_owed(int ms) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (write_owed(); output_owed(); write_owed()) {
        long left = ms < 0 ? -1 : ms - ms_since(start);
        if (ms >= 0 && left <= 0)
            return;
        pollfd p{tty_fd, POLLOUT, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            drop_owed();
            return;
        }
    }
}

bool next_byte_cooked() {
    long at = bytes_read++;
    for (const cooked_span &s : cooked_spans)
        if (at >= s.first && at < s.end)
            return true;
    return false;
}

// Bytes that were typed while the terminal was cooked went through its line
// discipline: it turned Enter's CR into NL and stored Ctrl+D as a NUL.
unsigned char uncook(unsigned char b) {
    if (b == '\n' && (saved.c_iflag & ICRNL) && !(saved.c_iflag & IGNCR))
        return '\r';
    if (b == 0 && (saved.c_lflag & ICANON) && saved.c_cc[VEOF] != _POSIX_VDISABLE)
        return saved.c_cc[VEOF];
    return b;
}

// What the terminal has is what it was sent: where none of the last request
// has been written, the one before it. A request the terminal is in the
// middle of is finished first, so that the pop is not read as part of it.
void put_back_at_once() {
    bool last_unwritten = last_queued != none && owed_from <= last_queued;
    std::size_t started = last_unwritten ? last_queued : owed_to;
    if (started > owed_from) {
        ssize_t w = write(tty_fd, owed + owed_from, started - owed_from);
        static_cast<void>(w);
    }
    if (last_unwritten ? !reports_on : reports_on) {
        ssize_t w = write(tty_fd, pop_reports, sizeof pop_reports - 1);
        static_cast<void>(w);
    }
    if (raw_set)
        tcsetattr(tty_fd, TCSANOW, &saved);
}

} // namespace term
