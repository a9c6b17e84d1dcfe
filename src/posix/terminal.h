// The terminal layer's parts, shared by its files: the terminal and its
// settings (raw_mode.cpp), the wait's signals (signals.cpp), taking the
// terminal from the background (job_control.cpp) and reading a key
// (console.cpp).
#pragma once

#include <csignal>
#include <sys/types.h>
#include <termios.h>

namespace term {

// What the layer's files and its signal handlers share, set up by the wait
// (console.cpp) and by catch_signals.
struct terminal_state {
    // The controlling terminal, -1 when there is none; non-blocking.
    int tty = -1;
    // This process's group, asked once: only the process itself could move
    // it after exec, and it never does.
    pid_t group = 0;
    // The settings found at the start of the wait and the raw ones used
    // during it; cleared until then, so that what the system does not fill
    // stays clear.
    termios saved_mode{};
    termios raw_mode{};
    // What the stream must do before the process ends by a signal: write
    // what it still holds.
    void (*finish_output)() = nullptr;
    // Set when a stop's handler found its stop cancelled by a SIGCONT that
    // came while it put the terminal back: the stop and the continue both
    // happened.
    volatile sig_atomic_t stop_cancelled = 0;
    // Set when the wait is over: a continue that comes later, before the
    // process ends, must not make the terminal raw again.
    volatile sig_atomic_t wait_over = 0;
    // Readable while a stop signal waits, held back, for take_stop; -1 where
    // the system cannot watch held-back signals, and the stops have a handler.
    int stop_fd = -1;
    // The mask while the wait waits for input: the caller's, and the stop
    // signals that stop_fd watches; SIGCONT comes in whatever the caller
    // held back, so that a continue always takes the terminal up again.
    sigset_t input_mask{};
    // The mask while a write waits for the terminal: the caller's, and every
    // one of the wait's signals held back except those that end the process,
    // whose handler ends it whatever the write was doing.
    sigset_t write_mask{};
};

extern terminal_state state;

// Whether the next byte read was typed while the terminal was cooked, when
// the line discipline may have changed it (see uncook), and counts it as
// read. A byte queued raw before a stop stays raw after it: the bytes
// typed while cooked are known as a span of the count of bytes read, one
// span for each switch to raw mode. Called with the wait's signals held
// back; the spans are set whenever raw mode is taken up, by the handlers too.
bool next_byte_cooked();

// Raw input: bytes as typed, one at a time, no echo, no signals from keys,
// no flow control and no CR/NL translation.
termios raw_settings(termios t);

// The descriptor moved above 0, 1 and 2, where one of those is closed: a
// closed standard descriptor must stay closed (a closed standard output
// fails its writes), not become one of the wait's.
int keep_off_standard(int fd);

// Whether this process group has the terminal in the foreground.
bool in_foreground();

// How long a write to the terminal waits for one that takes no output (a
// stalled connection, output stopped by Ctrl+S): what it has not taken by
// then is dropped, and the wait goes on, or ends, without it.
constexpr int terminal_patience_ms = 500;

// Raw mode and the reports on, counting what was typed while cooked; 0 or -1.
int enter_raw();
// The reports taken back and the saved settings put back; 0 or -1.
int leave_raw();
// Back from a stop: raw again in the foreground, the terminal as the wait
// found it in the background; nothing once the wait is over.
void resume();

// The wait's signals held back for as long as the object lives; the mask
// found is restored when it goes, on every way out of the wait.
class signals_held {
  public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held &)            = delete;
    signals_held &operator=(const signals_held &) = delete;
    // The mask the wait was called with, for the moments it lets signals in.
    const sigset_t &outside() const {
        return outside_;
    }

  private:
    sigset_t outside_;
};

// Holds the wait's signals back again after a moment of letting them in.
void hold_signals();
// Catches the wait's signals, except those the process was told to ignore;
// `outside` is the mask the wait was called with.
void catch_signals(const sigset_t &outside);
// Puts the terminal back and takes the stop that waits; takes the terminal
// up again when continued.
void take_stop();
// The wait over: its handlers leave the terminal as it is from now on, and
// stop_fd is closed.
void end_signals();

// Waits, stopped, until this process group has the terminal in the
// foreground; entered and left with the wait's signals held back. -1 where
// it cannot wait for that.
int take_terminal(const sigset_t &outside);

} // namespace term
