// The console on POSIX: one key read from the controlling terminal, with
// the wait's signals held back except while it waits for input, so that a
// handler never comes between a byte and the count of cooked bytes.
#include "../decode/decoder.h"
#include "../key_table.h"
#include "../sys.h"
#include "deadline.h"
#include "kernel.h"
#include "terminal.h"
#include "tty_calls.h"
#include "write_all.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace term;
using namespace decode;

// The small string tests below, as loops of their own: each C library
// function they stand for would be one more import bound at every start.

// Whether a and b are the same text.
bool same_text(const char *a, const char *b) {
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

// The ASCII letter c in lower case; any other byte as it is.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text holds the lower-case word, in either case.
bool holds_ignoring_case(const char *text, const char *word) {
    for (; *text; ++text) {
        std::size_t i = 0;
        while (word[i] && ascii_lower(text[i]) == word[i])
            ++i;
        if (!word[i])
            return true;
    }
    return false;
}

// Whether characters arrive as UTF-8, by the user's locale. A locale that is
// named but not installed here is judged by its name.
bool utf8_locale() {
    if (std::setlocale(LC_CTYPE, ""))
        return same_text(nl_langinfo(CODESET), "UTF-8");
    static const char *const vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *var : vars) {
        const char *name = std::getenv(var);
        if (name && *name)
            return holds_ignoring_case(name, "utf-8") || holds_ignoring_case(name, "utf8");
    }
    return false;
}

// The byte Backspace sends, by the erase character: a Backspace key sends
// DEL or ^H, so ^H stays ^H and anything else (DEL, a printable erase
// character, none at all) means DEL. Only with ^H is DEL the Delete key.
erase_byte backspace_byte(cc_t erase) {
    return erase == '\b' ? erase_byte::bs : erase_byte::del;
}

// Bytes that were typed while the terminal was cooked went through its line
// discipline: it turned Enter's CR into NL and stored Ctrl+D as a NUL.
// This gives them back the byte the key sent.
unsigned char uncook(unsigned char b) {
    if (b == '\n' && (state.saved_mode.c_iflag & ICRNL) && !(state.saved_mode.c_iflag & IGNCR))
        return '\r';
    if (b == 0 && (state.saved_mode.c_lflag & ICANON) &&
        state.saved_mode.c_cc[VEOF] != _POSIX_VDISABLE)
        return state.saved_mode.c_cc[VEOF];
    return b;
}

// Reads one byte, waiting at most wait_ms from now (forever when negative):
// a deadline, which the signals caught meanwhile do not move. Signals come
// in only during the wait for input, so that none comes between the byte
// and the count of cooked bytes; a stop leaves the terminal to the job that
// has it until this one is back in the foreground. The rest of a key
// (wait_ms not negative) has mostly come with its first byte: it is read
// at once, two system calls a byte, and waited for only where it has not
// come yet; a signal that comes meanwhile comes in at the next wait for
// input, or once the wait is over.
// 1: a byte; 0: the time ran out; -1: end of file or an error.
int read_byte(unsigned char &b, int wait_ms, const sigset_t &outside) {
    timespec deadline = deadline_in(wait_ms < 0 ? 0 : wait_ms);
    bool wait_first   = wait_ms < 0;
    for (;;) {
        if (!in_foreground()) {
            if (take_terminal(outside) != 0)
                return -1;
            resume();
        }
        if (wait_first) {
            pollfd p[2] = {{state.tty, POLLIN, 0}, {state.stop_fd, POLLIN, 0}};
            kernel::sigprocmask(SIG_SETMASK, &state.input_mask, nullptr);
            int ready = kernel::poll(p, 2, wait_ms < 0 ? -1 : ms_left(deadline));
            hold_signals();
            if (ready < 0 && kernel::error() == EINTR)
                continue;
            if (ready <= 0)
                return ready;
            if (p[1].revents & POLLIN) {
                take_stop();
                continue;
            }
            if (!in_foreground())
                continue;
        }
        wait_first = true;
        // Non-blocking: nothing may have come yet, or another reader of the
        // terminal may have taken the byte since the poll; the wait goes
        // back to it then.
        ssize_t got = retry_interrupted([&] { return kernel::read(state.tty, &b, 1); });
        if (got == 1)
            break;
        if (got < 0 && kernel::would_block())
            continue;
        return -1;
    }
    if (next_byte_cooked())
        b = uncook(b);
    return 1;
}

// Moves n bytes down to `to` from the higher `from`, a loop of its own as
// the string tests above. Stored through a volatile pointer: compilers turn
// a plain copying loop back into a call to memmove. A few bytes, rarely.
void move_down(unsigned char *to, const unsigned char *from, std::size_t n) {
    volatile unsigned char *out = to;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = from[i];
}

// A sequence longer than the buffer keeps its start and its newest bytes:
// the middle (parameters or string contents) is dropped, so the sequence is
// still read through to its end and never typed as keys. With part of it
// gone it cannot name a key either.
constexpr std::size_t key_buffer_size = 256, kept_head = 64;

// Reads the bytes of keys until one gives a code, and no byte past that key.
int read_key(const decode_options &options, const sigset_t &outside) {
    unsigned char bytes[key_buffer_size];
    std::size_t len = 0;
    bool cut        = false; // bytes of the first key were dropped
    for (;;) {
        decode_result r{decoded::more, 0, {}, -1};
        if (len > 0)
            r = decode_key(bytes, len, false, options);
        if (r.status == decoded::more) {
            unsigned char b;
            int got = read_byte(b, r.wait_ms, outside);
            if (got < 0)
                return -1;
            if (got > 0) {
                if (len == sizeof bytes) {
                    move_down(bytes + kept_head, bytes + kept_head + 1, len - kept_head - 1);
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
        move_down(bytes, bytes + r.used, len);
    }
}

} // namespace

namespace sys {

// The terminal's descriptor is kept off 0, 1 and 2. It is non-blocking,
// its own and no other process's: no read or write on it may wait with the
// signals held back.
void console_open(void (*finish_output)()) {
    state.finish_output = finish_output;
    state.tty =
        keep_off_standard(kernel::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
}

void console_close() {
    if (state.tty >= 0)
        kernel::close(state.tty);
    state.tty = -1;
}

// The wait's signals are held back from the start, and the mask found is
// restored on every way out when `held` goes.
int wait_key() {
    if (state.tty < 0)
        return -1;
    signals_held held;
    state.group = kernel::getpgrp();
    if (take_terminal(held.outside()) != 0 || get_settings(state.tty, state.saved_mode) != 0)
        return -1;
    decode_options options{backspace_byte(state.saved_mode.c_cc[VERASE]), utf8_locale(),
                           traits_of_term(std::getenv("TERM"))};
    state.raw_mode = raw_settings(state.saved_mode);
    catch_signals(held.outside());
    int result = enter_raw() == 0 ? read_key(options, held.outside()) : -1;
    end_signals();
    if (leave_raw() != 0)
        result = -1;
    // The chart's tail goes out while the signals are still held back: an
    // ending signal's handler, which stays, writes it too, and must not come
    // into this write.
    if (state.finish_output)
        state.finish_output();
    return result;
}

} // namespace sys
