// Runs the program as a user would: in a session of its own whose controlling
// terminal is a fresh pseudo-terminal, with standard output wherever the test
// wants it. The test types on the terminal's master side.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// Where standard output goes; `given` is a descriptor the test made (out_fd).
enum class out_to { terminal, file, pipe, closed_pipe, given };

struct run_options {
    out_to out = out_to::terminal;
    std::vector<std::string> prefix;  // e.g. strace and its options, before the program
    std::vector<std::string> args;    // the program's own arguments
    std::string lang     = "C.UTF-8"; // LANG; LC_ALL and LC_CTYPE are removed
    bool controlling_tty = true;      // false: no terminal at all
    bool job_control     = false;     // run under a stand-in shell (for SIGTSTP)
    std::string type_ahead;           // typed before the program starts
    unsigned char erase = 0x7F;       // the terminal's erase character
    bool ignore_sighup  = false;      // start with SIGHUP ignored, as nohup does
    std::vector<std::string> env;     // NAME=value settings added to the environment
    int out_fd = -1;                  // with out_to::given: the descriptor for standard output
    std::vector<int> closed;          // standard descriptors closed when the program starts
    std::vector<int> ignored;         // signals the program starts with ignored
    std::vector<int> blocked;         // signals the program starts with blocked
    bool background = false;          // with job_control: the job is not given the terminal
    bool orphaned   = false;          // run in a background process group whose parent is gone
    std::vector<std::string> command; // run this (a shell, say) instead of the program
    bool terminal_input = false;      // standard input is the terminal too (for a shell)
    bool output_stopped = false;      // the terminal takes no output (TCOOFF, as after Ctrl+S)
    int open_files      = 0;          // above 0: the program's limit of open descriptors
};

class pty_run {
  public:
    explicit pty_run(const run_options &options);
    ~pty_run();
    pty_run(const pty_run &)            = delete;
    pty_run &operator=(const pty_run &) = delete;

    // Blocks until the program has put the terminal into raw mode and asked
    // for its reports: from then on what is typed counts as typed during the wait.
    bool wait_for_raw(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Blocks until what the terminal received from offset `from` on contains `text`.
    bool wait_for_text(const std::string &text, std::size_t from = 0,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Blocks until done() holds, taking in the terminal's output meanwhile.
    bool wait_for(const std::function<bool()> &done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Blocks until what the terminal received ends with `suffix`.
    bool wait_for_screen(const std::string &suffix,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Types bytes on the keyboard side.
    void type(const std::string &bytes);
    // Waits for the program to end; false if it did not within the limit.
    bool wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // With job_control: waits until the program is stopped.
    bool wait_stopped(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void signal(int sig);
    // Sends sig to the program's process group, as a shell's `bg` does.
    void signal_group(int sig);
    // With job_control: gives the job the terminal and continues it, as a
    // shell's `fg` does.
    void foreground();
    // With job_control: the stand-in shell takes the terminal back, as a
    // shell does when its job stops; false if it did not within the limit.
    bool take_terminal_back(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Puts settings on the terminal, as a shell does when its job stops.
    void set_settings(const termios &t);
    // Closes the keyboard side: the terminal hangs up.
    void hang_up();
    // Fills the terminal's output queue and stops taking output in, so that
    // the program's next write to the terminal waits; false if it could not.
    bool hold_output();
    // Takes output in again, dropping what hold_output queued.
    void release_output();
    // Lets the terminal's output go again after output_stopped (TCOON, as
    // after Ctrl+Q).
    void resume_output();
    // Types `pattern` over and over, as fast as the terminal takes it in,
    // until done() holds; false if it did not within the limit.
    bool keep_typing(const std::string &pattern, const std::function<bool()> &done,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Blocks until what was typed has been through the line discipline and
    // can be read (under the cooked settings: a whole line).
    bool wait_typed_readable(std::chrono::milliseconds limit = std::chrono::seconds(10));

    int status() const {
        return status_;
    } // as waitpid gives it
    pid_t pid() const {
        return pid_;
    }                         // the program (or the command run instead of it)
    std::string screen();     // what the terminal received so far
    std::string output();     // the file's or pipe's contents so far
    termios settings() const; // the terminal's current settings
    const termios &initial_settings() const {
        return initial_;
    }
    std::string left_unread(); // bytes still queued for the next reader
    std::chrono::steady_clock::time_point exit_time() const {
        return exit_time_;
    }

  private:
    bool pump(int wait_ms);
    // Collects output until done() holds or the limit passes.
    bool wait_until(bool (*done)(pty_run &, const std::string &), const std::string &arg,
                    std::chrono::milliseconds limit);
    bool poll_status(int options);

    int master_ = -1, slave_ = -1;
    int out_read_ = -1; // pipe read end
    std::string out_path_;
    int events_  = -1; // job control: the stand-in shell reports statuses here
    pid_t pid_   = -1; // the program (or strace)
    pid_t shell_ = -1;
    int status_  = -1;
    bool exited_ = false, stopped_ = false;
    std::string screen_, piped_;
    std::size_t held_ = 0; // bytes hold_output queued, still to drop; output not taken meanwhile
    bool holding_     = false;
    termios initial_{};
    std::chrono::steady_clock::time_point exit_time_{};
};

// What the key wait writes to the terminal around the wait: it asks for
// the kitty keyboard protocol and xterm's modifyOtherKeys, and takes both back.
inline const std::string push_reports = "\x1b[>29u\x1b[>4;2m";
inline const std::string pop_reports  = "\x1b[<u\x1b[>4m";

// A run's exit status, or -1000 less the signal that ended it.
int exit_code(const pty_run &run);
// Whether two terminal settings are the same in every field a program sets.
bool same_settings(const termios &a, const termios &b);

// The program under test: the one built here, or $CODECHART_PROGRAM.
std::string program_path();
// Whether a tool is on PATH.
bool have_tool(const std::string &name);
// True where a missing tool must fail the test rather than skip it (CI).
bool tools_required();

// Skips the test where a tool it needs is missing, or fails it where tools
// are required.
#define REQUIRE_TOOL(tool)                                                                         \
    do {                                                                                           \
        if (!have_tool(tool)) {                                                                    \
            if (tools_required())                                                                  \
                FAIL() << (tool) << " is needed for this test";                                    \
            GTEST_SKIP() << (tool) << " is not installed";                                         \
        }                                                                                          \
    } while (false)
