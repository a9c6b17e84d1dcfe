// The console on POSIX: one key read from the controlling terminal. The
// wait's signals are held back for the whole wait, and its one loop waits
// for the terminal's input, for the signals, and for room to write where
// the terminal is owed bytes; what came decides what happens next. No code
// here runs inside a signal handler, so none of it needs to be
// async-signal-safe.
#include "../decode/decoder.h"
#include "../key_table.h"
#include "../sys.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace term;
using namespace decode;

// What the stream must write before the process ends: the chart's tail.
void (*finish_output)() = nullptr;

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

// The byte Backspace sends, by the erase character: a Backspace key sends
// DEL or ^H, so ^H stays ^H and anything else (DEL, a printable erase
// character, none at all) means DEL. Only with ^H is DEL the Delete key.
erase_byte backspace_byte(cc_t erase) {
    return erase == '\b' ? erase_byte::bs : erase_byte::del;
}

// An ending signal: the terminal put back, waiting a while for a terminal
// that takes no output, then the chart's tail and the signal itself.
[[noreturn]] void end_wait(const arrival &a) {
    leave_raw(patience_ms);
    end_by(a.sig, a.pending);
}

// Raw in the foreground; in the background as found, the loop stopping for
// the terminal when it comes back to it. 0 or -1.
int take_up() {
    if (!in_foreground()) {
        leave_raw(patience_ms);
        return 0;
    }
    if (enter_raw() != 0)
        return -1;
    drain_owed(patience_ms);
    return 0;
}

// A stop: the terminal put back, then the stop, unless an ending signal came
// meanwhile, or a continue, which cancels it. A stop still pending is let
// in, and a continue that came meanwhile has discarded it already. One that
// was taken must be sent again, and a continue that comes after the look
// at the pending signals and before that is lost: the stop discards it.
int stop_wait(const arrival &a) {
    leave_raw(patience_ms);
    if (arrival e = ending_signal(); e.what == came::ends)
        end_wait(e);
    if (!a.pending && continue_pending())
        return 0; // the loop takes the continue next, and the terminal up with it
    stop_by(a.sig, getpid(), a.pending);
    return take_up();
}

// The time left until a deadline, none once it has passed.
timespec time_left(const timespec &deadline) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + deadline.tv_nsec - now.tv_nsec;
    if (ns < 0)
        ns = 0;
    return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}

timespec deadline_in(int ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// The wait's loop: reads one byte, waiting at most wait_ms from now (for
// ever when negative), a deadline that the signals coming meanwhile do not
// move. 1: a byte; 0: the time ran out; -1: end of file or an error.
int next_byte(unsigned char &b, int wait_ms) {
    timespec deadline = deadline_in(wait_ms < 0 ? 0 : wait_ms);
    // Without a signal descriptor the handlers' notes are looked at every
    // time; with one, when it says a signal came.
    bool signalled = signal_fd() < 0;
    for (;;) {
        arrival a = signalled ? next_signal() : arrival{came::nothing, 0, false};
        signalled = signal_fd() < 0;
        switch (a.what) {
        case came::ends:
            end_wait(a);
        case came::stops:
            if (stop_wait(a) != 0)
                return -1;
            continue;
        case came::continues:
            if (take_up() != 0)
                return -1;
            continue;
        case came::nothing:
            break;
        }
        if (!in_foreground()) {
            leave_raw(patience_ms);
            int taken = take_terminal();
            if (taken > 0)
                end_wait(ending_signal());
            if (taken < 0 || take_up() != 0)
                return -1;
            continue;
        }
        // Without a signal descriptor its entry is -1, which poll skips.
        short out     = output_owed() ? POLLOUT : 0;
        pollfd p[]    = {{tty(), static_cast<short>(POLLIN | out), 0}, {signal_fd(), POLLIN, 0}};
        timespec left = time_left(deadline);
        int ready     = ppoll(p, 2, wait_ms < 0 ? nullptr : &left, poll_mask());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
        if (p[1].revents & POLLIN) {
            signalled = true;
            continue;
        }
        if (p[0].revents & POLLOUT)
            write_owed();
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) || !in_foreground())
            continue;
        // Non-blocking: another reader of the terminal may have taken the
        // byte since the poll; the loop goes back to waiting then.
        ssize_t got = read(tty(), &b, 1);
        if (got == 1)
            break;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        return -1;
    }
    if (next_byte_cooked())
        b = uncook(b);
    return 1;
}

// A sequence longer than the buffer keeps its start and its newest bytes:
// the middle (parameters or string contents) is dropped, so the sequence is
// still read through to its end and never typed as keys. With part of it
// gone it cannot name a key either.
constexpr std::size_t key_buffer_size = 256, kept_head = 64;

// Reads the bytes of keys until one gives a code, and no byte past that key.
int read_key(const decode_options &options) {
    unsigned char bytes[key_buffer_size];
    std::size_t len = 0;
    bool cut        = false; // bytes of the first key were dropped
    for (;;) {
        decode_result r{decoded::more, 0, {}, -1};
        if (len > 0)
            r = decode_key(bytes, len, false, options);
        if (r.status == decoded::more) {
            unsigned char b;
            int got = next_byte(b, r.wait_ms);
            if (got < 0)
                return -1;
            if (got > 0) {
                if (len == sizeof bytes) {
                    std::copy(bytes + kept_head + 1, bytes + len, bytes + kept_head);
                    --len;
                    cut = true;
                }
                bytes[len++] = b;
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
        std::copy(bytes + r.used, bytes + r.used + len, bytes);
    }
}

} // namespace

namespace sys {

void console_open(void (*finish)()) {
    finish_output = finish;
    open_terminal();
}

void console_close() {
    close_terminal();
}

// After the key the terminal's settings go back at once and the chart's
// tail is written, the signals still held back and watched: an ending one
// that comes while the tail waits for a pipe that is not read ends the
// program without the rest of it, and one that comes while there is room
// ends it once the tail is written. What the terminal is still owed is
// written before the program ends, however long the terminal takes to take
// output again, with the signals as the wait found them: an ending one ends
// the program meanwhile by its default action, the terminal put back
// already.
int wait_key() {
    if (tty() < 0)
        return -1;
    hold_signals(finish_output);
    int result = -1;
    int taken  = take_terminal();
    if (taken > 0)
        end_wait(ending_signal());
    if (taken == 0 && save_settings() == 0) {
        decode_options options{backspace_byte(saved_settings().c_cc[VERASE]), utf8_locale(),
                               traits_of_term(std::getenv("TERM"))};
        if (enter_raw() == 0) {
            drain_owed(patience_ms);
            result = read_key(options);
        }
        if (leave_raw(0) != 0)
            result = -1;
    }
    if (arrival e = ending_signal(); e.what == came::ends)
        end_wait(e);
    write_tail();
    if (arrival e = ending_signal(); e.what == came::ends)
        end_wait(e);
    release_signals();
    drain_owed(-1);
    return result;
}

} // namespace sys
