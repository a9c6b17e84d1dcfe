// The POSIX key wait's parts: the terminal, its settings and the reports
// asked of it (terminal.cpp); the wait's signals, held back and watched
// (signals.cpp); taking the terminal from the background (job_control.cpp);
// and the wait's loop (console.cpp), which alone decides what happens.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <termios.h>

namespace term {

// --- The terminal (terminal.cpp) ---------------------------------------------

// How long a write to the terminal waits, on the way into raw mode or out of
// it for a stop or an ending signal, for a terminal that takes no output (a
// stalled connection, output stopped): what it has not taken by then stays
// owed, and is written when the terminal takes output again.
constexpr int patience_ms = 500;

// Opens the controlling terminal, non-blocking, off descriptors 0 to 2.
void open_terminal();
// fd moved above descriptors 0 to 2 where it is one of them, which must stay
// closed where they are (a closed standard output fails its writes).
int keep_off_standard(int fd);
void close_terminal();
// The terminal's descriptor, -1 when there is none.
int tty();

// Whether this process group has the terminal in the foreground; and
// whether the terminal has a foreground group at all.
bool in_foreground();
bool has_foreground();

// Reads the settings that raw mode starts from and that go back at the end;
// 0 or -1.
int save_settings();
const termios &saved_settings();

// Raw mode and the reports asked for; what was typed while the terminal was
// cooked is counted, so that uncook can give it back its key's byte. 0 or -1.
int enter_raw();
// The reports taken back, waiting at most ms milliseconds for a terminal
// that takes no output, then the saved settings put back; in the background
// only if the settings there are still the raw ones. 0 or -1.
int leave_raw(int ms);

// Whether bytes for the terminal (asking for the reports or taking them
// back) are still to be written.
bool output_owed();
// Writes what the terminal takes now, without waiting.
void write_owed();
// Writes what is owed, waiting at most ms milliseconds for the terminal to
// take it, or for as long as it takes when ms is negative.
void drain_owed(int ms);

// Whether the next byte read was typed while the terminal was cooked, and
// counts it as read.
bool next_byte_cooked();
// The byte a key sent, for one that the cooked settings changed.
unsigned char uncook(unsigned char b);

// Puts the saved settings back and takes the reports back, one call each
// and async-signal-safe, for a fault in the program's own code, which
// cannot wait for the loop.
void put_back_at_once();

// --- The wait's signals (signals.cpp) ----------------------------------------

// What a look at the wait's signals found.
enum class came : unsigned char { nothing, ends, stops, continues };
struct arrival {
    came what;
    int sig;
    bool pending; // still pending, held back: letting it in acts on it
};

// Holds back every signal whose action is the default one and that the
// caller did not block, SIGCONT whatever the caller did, and watches them:
// with signalfd where the system has it, else with handlers that only note
// them. The fault signals are not held back, since the kernel would force
// their default action on the program's own fault: their handler puts the
// terminal back at once.
// `tail` writes the chart's tail, before the wait ends.
void hold_signals(void (*tail)());
// Gives the signals back the actions and the mask the wait found.
void release_signals();

// The descriptor that turns readable when a signal comes, -1 without
// signalfd; and the mask to wait for input with, which lets the signals in
// (null where the descriptor watches them).
int signal_fd();
const sigset_t *poll_mask();

// What came: an ending signal first, then a stop, then a continue. A stop
// watched by the descriptor is left pending, so that a continue that comes
// before it is let in discards it, as the kernel discards any stop not yet
// taken.
arrival next_signal();

// An ending signal pending, held back, or noted; `nothing` for none.
arrival ending_signal();
// Whether sig is the wait's to act on.
bool is_ours(int sig);
// Whether a continue is pending, held back: one that came since a stop was
// taken cancels it.
bool continue_pending();

// Stops the process by sig with its default action and returns once it is
// continued: sig is sent to `to` (0 for the whole process group) unless it
// is pending already.
void stop_by(int sig, pid_t to, bool pending);

// Writes the chart's tail while the signals keep coming in; nothing the
// second time.
void write_tail();

// Ends the process by sig: the chart's tail written while the signals keep
// coming in, the signals' actions given back, then sig let in. Where sig
// cannot be sent again, the exit status says it: 128 + sig.
[[noreturn]] void end_by(int sig, bool pending);

// Waits until standard output takes a write, the signals coming in
// meanwhile: false where an ending signal came first.
bool room_for_output();

// --- Standard output (out.cpp) -----------------------------------------------

// While set, each write to standard output first waits with `wait`, and
// fails where that returns false.
void guard_output(bool (*wait)());

// --- Job control (job_control.cpp) ---------------------------------------------

// Waits, stopped, until this process group has the terminal in the
// foreground: 0, or -1 where it cannot stop for it, or 1 where an ending
// signal came, which the caller ends the process by.
int take_terminal();

} // namespace term
