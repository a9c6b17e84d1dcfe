// Signals and job control during the key wait, in real pseudo-terminals and
// real shells: every signal that ends the process, the ones that stay
// ignored, stops and continues in any order, keys typed while stopped,
// signals against the waits for the rest of a key, and starts from the
// background. Each leaves the terminal as it was.
#include "case_name.h"
#include "chart_bytes.h"
#include "posix/signal_table.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string esc = "\x1b";

std::size_t count(const std::string &s, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

// A file of /proc for the process; empty once it is gone, also when it goes
// while the file is read.
std::string proc_file(pid_t pid, const char *name) {
    std::string path = "/proc/" + std::to_string(pid) + "/" + name, text;
    int fd           = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0)
        close(fd);
    return text;
}

// The state letter of a process in /proc (R, S, T for stopped, ...), or 0
// when it is gone.
char process_state(pid_t pid) {
    std::string stat = proc_file(pid, "stat");
    std::size_t end  = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// Whether the program holds its stop signals back and watches them
// (signalfd), rather than catching them and raising them again.
constexpr bool stops_watched = CODECHART_SIGNALFD;

// The system calls the tests look for, by the numbers /proc/PID/syscall
// gives: the running kernel's. Under a user-mode emulator on amd64 the
// emulator makes the program's calls, so they are amd64's, not the target's.
struct call_numbers {
    long read, write, poll, ppoll, sigpending;
};
#if CODECHART_EMULATED_ON_AMD64
constexpr call_numbers calls{0, 1, 7, 271, 127};
#elif defined(SYS_poll)
constexpr call_numbers calls{SYS_read, SYS_write, SYS_poll, SYS_ppoll, SYS_rt_sigpending};
#else // only ppoll, as on arm64 and riscv64
constexpr call_numbers calls{SYS_read, SYS_write, SYS_ppoll, SYS_ppoll, SYS_rt_sigpending};
#endif

// The system call a process is blocked in, or -1 while it runs or is gone.
long blocked_in(pid_t pid) {
    std::string call = proc_file(pid, "syscall");
    char *end;
    long nr = std::strtol(call.c_str(), &end, 10);
    return end == call.c_str() || nr < 0 ? -1 : nr;
}

// The first descriptor that the poll or ppoll a process is blocked in
// watches, read from the process at the call's first argument; fd -1 where
// it cannot be read.
pollfd first_watched(pid_t pid, unsigned long long address) {
    pollfd watched{-1, 0, 0};
    std::string mem = "/proc/" + std::to_string(pid) + "/mem";
    int fd          = open(mem.c_str(), O_RDONLY);
    if (fd < 0)
        return watched;
    if (pread(fd, &watched, sizeof watched, static_cast<off_t>(address)) !=
        static_cast<ssize_t>(sizeof watched))
        watched.fd = -1;
    close(fd);
    return watched;
}

// Whether the process waits for the terminal to take output: in a write, or
// in a poll on one descriptor (the wait for input watches the signals too,
// so it polls two).
bool waits_to_write(pid_t pid) {
    std::string call = proc_file(pid, "syscall");
    char *end;
    long nr = std::strtol(call.c_str(), &end, 10);
    if (end == call.c_str() || nr < 0)
        return false;
    if (nr == calls.write)
        return true;
    std::strtoull(end, &end, 16); // the descriptors
    return (nr == calls.poll || nr == calls.ppoll) && std::strtoull(end, nullptr, 16) == 1;
}

// Whether pid is the emulator running the program built here, in a cross
// build (where the program's path is a script that starts the emulator).
bool runs_emulated([[maybe_unused]] pid_t pid) {
#ifdef CODECHART_EMULATED_PROGRAM
    std::string args = proc_file(pid, "cmdline"); // the arguments, each ended by a NUL
    return args.find(std::string(1, '\0') + CODECHART_EMULATED_PROGRAM + '\0') != std::string::npos;
#else
    return false;
#endif
}

// The children of `parent` that run this program.
std::vector<pid_t> program_children(pid_t parent) {
    char *real          = realpath(program_path().c_str(), nullptr);
    std::string program = real ? real : program_path();
    std::free(real);
    std::vector<pid_t> found;
    DIR *dir = opendir("/proc");
    while (dirent *e = dir ? readdir(dir) : nullptr) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::string stat = proc_file(pid, "stat");
        std::size_t end  = stat.rfind(')');
        if (end == std::string::npos || std::atoi(stat.c_str() + end + 4) != parent) // ") S ppid"
            continue;
        char exe[4096];
        std::string link = "/proc/" + std::to_string(pid) + "/exe";
        ssize_t n        = readlink(link.c_str(), exe, sizeof exe - 1);
        if ((n > 0 && std::string(exe, static_cast<std::size_t>(n)) == program) ||
            runs_emulated(pid))
            found.push_back(pid);
    }
    if (dir)
        closedir(dir);
    return found;
}

// The child of `parent` that runs this program, or -1.
pid_t program_child(pid_t parent) {
    std::vector<pid_t> found = program_children(parent);
    return found.empty() ? -1 : found.back();
}

// Whether the wait has the terminal raw with the reports asked for again
// after taking them back.
bool taken_up_again(pty_run &run) {
    return !(run.settings().c_lflag & ICANON) && run.screen().ends_with(pop_reports + push_reports);
}

struct signal_case {
    std::string name;
    int sig;
};

void PrintTo(const signal_case &c, std::ostream *os) {
    *os << c.name;
}

// --- Signals that end the process -------------------------------------------------

// Every signal the wait's table says ends it, and real-time signals from
// both ends of their range.
std::vector<signal_case> ending_signals() {
    std::vector<signal_case> cases;
    for (const caught_signal &c : caught_signals)
        if (c.does == effect::ends)
            cases.push_back({sigabbrev_np(c.sig), c.sig});
    cases.push_back({"RTMIN", SIGRTMIN});
    cases.push_back({"RTMIN_1", SIGRTMIN + 1});
    cases.push_back({"RTMAX_1", SIGRTMAX - 1});
    cases.push_back({"RTMAX", SIGRTMAX});
    return cases;
}

// The terminal is put back and the reports taken back, then the same
// signal ends the program. Standard output is the terminal, so that SIGPIPE
// and SIGXFSZ are not ignored.
class every_ending_signal : public testing::TestWithParam<signal_case> {};

TEST_P(every_ending_signal, puts_the_terminal_back_and_ends_by_the_signal) {
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), expected_chart() + push_reports + pop_reports);
}

INSTANTIATE_TEST_SUITE_P(signals, every_ending_signal, testing::ValuesIn(ending_signals()),
                         case_name);

// A terminal that takes no output (a stalled connection, a window that does
// not read): the terminal's output queue is held full, so that taking the
// reports back cannot be written. An ending signal still ends the program,
// with its settings put back, instead of leaving it waiting in that write
// for as long as the terminal reads nothing.
TEST(ending_signal, ends_the_program_while_the_terminal_takes_no_output) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(run.hold_output());
    run.signal(SIGTERM);
    bool ended = run.wait_exit(3s);
    long call  = blocked_in(run.pid());
    run.release_output();
    ASSERT_TRUE(ended) << "still running 3 s after SIGTERM, in system call " << call;
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

const signal_case file_ending_signals[] = {
    {"TERM", SIGTERM},
    {"HUP", SIGHUP},
    {"INT", SIGINT},
};

// With standard output a file, the chart's buffered tail is written before
// the signal ends the program, as it would be at a normal exit.
class ending_signal_with_a_file : public testing::TestWithParam<signal_case> {};

TEST_P(ending_signal_with_a_file, writes_the_whole_chart_first) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_EQ(run.output(), expected_chart());
}

// Types k in the wait with the terminal's output queue held full, so that
// the write taking the reports back after the key waits; a success once it
// does.
testing::AssertionResult key_typed_while_output_held(pty_run &run) {
    if (!run.wait_for_raw() || !run.hold_output())
        return testing::AssertionFailure() << "no wait in raw mode, or no output held";
    run.type("k");
    if (run.wait_for([&] { return waits_to_write(run.pid()); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the key did not lead to the write that takes the reports back: "
           << proc_file(run.pid(), "syscall") << " " << process_state(run.pid());
}

// Sends the stop signal sig in the wait with the terminal's output queue
// held full, so that the stop's write taking the reports back waits; a
// success once it does.
testing::AssertionResult stopped_while_output_held(pty_run &run, int sig) {
    if (!run.wait_for_raw() || !run.hold_output())
        return testing::AssertionFailure() << "no wait in raw mode, or no output held";
    run.signal(sig);
    if (run.wait_for([&] { return waits_to_write(run.pid()); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the stop did not write to the terminal";
}

// The same while the terminal is put back after the key: the terminal's
// output queue is held full, so that the write taking the reports back
// waits, and the signal comes then. It ends the program at once, not once
// the terminal takes output again, and still finds the whole chart written.
TEST_P(ending_signal_with_a_file, while_the_terminal_is_put_back_after_a_key) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(key_typed_while_output_held(run));
    run.signal(GetParam().sig);
    bool ended = run.wait_exit(2s);
    run.release_output();
    ASSERT_TRUE(ended) << "the signal waited for the terminal";
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output().size(), expected_chart().size());
    EXPECT_TRUE(run.output() == expected_chart()) << "the chart arrived changed";
}

// The fault signals sent from outside (kill -SEGV, a supervisor's SIGSYS),
// not raised by the program's own code: like every other ending signal they
// put the terminal back, find the chart's tail written to the file, and end
// the program by that signal.
const signal_case fault_signals_sent[] = {
    {"ILL", SIGILL}, {"TRAP", SIGTRAP}, {"BUS", SIGBUS},
    {"FPE", SIGFPE}, {"SEGV", SIGSEGV}, {"SYS", SIGSYS},
};

class fault_signal_sent : public testing::TestWithParam<signal_case> {};

TEST_P(fault_signal_sent, writes_the_whole_chart_first) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output().size(), expected_chart().size()) << "the chart's tail is missing";
}

INSTANTIATE_TEST_SUITE_P(signals, fault_signal_sent, testing::ValuesIn(fault_signals_sent),
                         case_name);

// A second ending signal (SIGUSR1) that comes while the first one's way out
// waits for a terminal that takes no output (its queue held full): the
// program still writes the whole chart before it ends, by either of the two,
// with the settings put back.
TEST_P(ending_signal_with_a_file, and_a_second_one_meanwhile_still_write_the_whole_chart) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(run.hold_output());
    run.signal(GetParam().sig);
    bool waits = run.wait_for([&] { return waits_to_write(run.pid()); }, 2s);
    run.signal(SIGUSR1);
    bool ended = run.wait_exit(3s);
    run.release_output();
    ASSERT_TRUE(waits) << "the way out did not wait for the terminal";
    ASSERT_TRUE(ended) << "still running, in system call " << blocked_in(run.pid());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_TRUE(WTERMSIG(run.status()) == GetParam().sig || WTERMSIG(run.status()) == SIGUSR1)
        << "ended by " << WTERMSIG(run.status());
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output().size(), expected_chart().size()) << "the chart's tail is missing";
}

INSTANTIATE_TEST_SUITE_P(signals, ending_signal_with_a_file, testing::ValuesIn(file_ending_signals),
                         case_name);

// A continue that comes once the key has been read, while the terminal is
// put back (the write taking the reports back waits, as above): it comes in
// after the wait, before the exit, and leaves the terminal as the wait left
// it, not raw with the reports asked for again.
TEST(continue_signal, after_the_key_leaves_the_terminal_put_back) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(key_typed_while_output_held(run));
    run.signal(SIGCONT);
    run.release_output();
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports) << "the reports asked for again";
}

// A terminal whose output is stopped (TCOOFF, as Ctrl+S does with ixon) from
// before the start: the reports cannot be asked for. A write to the terminal
// never keeps a signal out: an ending one ends the program by that signal
// within the half second the way out waits for the terminal, a stop stops
// it, and without a signal the key still ends the wait, each with the
// settings put back and the whole chart written.
struct stalled_case {
    const char *name;
    int sig;    // sent while the request for the reports waits; 0 for none
    bool stops; // the signal stops the program, which is then continued
};

void PrintTo(const stalled_case &c, std::ostream *os) {
    *os << c.name;
}

class output_stopped : public testing::TestWithParam<stalled_case> {};

TEST_P(output_stopped, keeps_no_signal_out) {
    run_options o;
    o.out            = out_to::file;
    o.output_stopped = true;
    o.job_control    = GetParam().stops;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for([&] {
        return !(run.settings().c_lflag & ICANON) && waits_to_write(run.pid());
    })) << "the program did not wait to ask for the reports: "
        << proc_file(run.pid(), "syscall");
    auto sent = std::chrono::steady_clock::now();
    if (GetParam().sig != 0)
        run.signal(GetParam().sig);
    if (GetParam().stops) {
        ASSERT_TRUE(run.wait_stopped(2s)) << "the stop waited for the terminal";
        EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
        run.signal(SIGCONT);
    }
    if (GetParam().sig == 0 || GetParam().stops) {
        ASSERT_TRUE(run.wait_for([&] { return !(run.settings().c_lflag & ICANON); }));
        run.type("k");
    }
    ASSERT_TRUE(run.wait_exit(3s)) << "still running, in system call " << blocked_in(run.pid());
    if (GetParam().sig != 0 && !GetParam().stops) {
        ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
        EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
        EXPECT_LT(run.exit_time() - sent, 1s) << "half a second, and room for a loaded machine";
    } else {
        EXPECT_EQ(exit_code(run), 'k');
    }
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output(), expected_chart());
}

const stalled_case stalled_cases[] = {
    {"sigterm", SIGTERM, false},
    {"sigint", SIGINT, false},
    {"sigtstp", SIGTSTP, true},
    {"no_signal", 0, false},
};

INSTANTIATE_TEST_SUITE_P(signals, output_stopped, testing::ValuesIn(stalled_cases), case_name);

// An alarm set before exec survives it and goes off during the wait.
TEST(alarm_from_before_exec, puts_the_terminal_back_and_ends_by_sigalrm) {
    REQUIRE_TOOL("perl");
    run_options o;
    o.out    = out_to::file;
    o.prefix = {"perl", "-e", "alarm 1; exec @ARGV or die"};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    ASSERT_TRUE(run.wait_exit(5s));
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGALRM);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
}

// A signal that comes just as the reports have been asked for, before the
// program has noted it, still takes them back. strace holds the write that
// asks for them (the fourth: three chart writes to a file come first) for a
// moment after it is done, and the signal is sent then.
TEST(push_and_its_flag, a_signal_right_after_the_push_still_pops) {
    REQUIRE_TOOL("strace");
    run_options o;
    o.out    = out_to::file;
    o.prefix = {
        "strace",      "-qq", "-o",          "/dev/null", "-e",
        "trace=write", "-e",  "signal=none", "-e",        "inject=write:delay_exit=400000:when=4"};
    o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    pid_t program = program_child(run.pid());             // the program, not strace
    ASSERT_GT(program, 0) << "no child runs the program"; // kill(-1) would reach every process
    kill(program, SIGTERM);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// A signal that comes once the wait has looked for ending signals after the
// key, and before it gives the signals their actions back: strace holds the
// program in the look (rt_sigpending) for a moment after it is done, and
// the signal is sent then, once the reports have been taken back. The
// signal still finds the whole chart written.
TEST(after_the_key, a_signal_right_after_the_look_still_finds_the_chart) {
    REQUIRE_TOOL("strace");
    run_options o;
    o.out = out_to::file;
    // The look is at the pending signals, or, where a descriptor watches
    // them, a poll of that descriptor that waits no time.
    std::string looks = calls.poll == calls.ppoll ? "ppoll,rt_sigpending" : "poll,rt_sigpending";
    o.prefix          = {"strace", "-qq",
                         "-o",     "/dev/null",
                         "-e",     "trace=" + looks,
                         "-e",     "signal=none",
                         "-e",     "inject=" + looks + ":delay_exit=300000"};
    o.env             = {"ASAN_OPTIONS=detect_leaks=0"};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw(20s));
    pid_t program = program_child(run.pid());
    ASSERT_GT(program, 0) << "no child runs the program";
    ASSERT_TRUE(run.wait_for([&] {
        long call = blocked_in(program);
        return call == calls.ppoll || call == calls.poll;
    })) << "the program did not wait for input";
    run.type("k");
    ASSERT_TRUE(run.wait_for_screen(pop_reports));
    ASSERT_TRUE(run.wait_for([&] {
        long call = blocked_in(program);
        return call == calls.sigpending || call == calls.poll;
    })) << "the program did not look for ending signals after the key";
    kill(program, SIGTERM);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output().size(), expected_chart().size()) << "the chart's tail is missing";
}

// With no room left in the queue of pending signals (RLIMIT_SIGPENDING 0,
// set by a real shell), a real-time signal still ends the program by that
// signal once the terminal is put back, instead of leaving it waiting on a
// cooked terminal.
class spent_signal_queue : public testing::TestWithParam<signal_case> {};

TEST_P(spent_signal_queue, a_real_time_signal_still_ends_the_program) {
    REQUIRE_TOOL("bash");
    run_options o;
    o.out     = out_to::file;
    o.command = {"bash", "-c", "ulimit -i 0 && exec \"$0\"", program_path()};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_exit(3s))
        << "still waiting, the terminal " << (run.settings().c_lflag & ICANON ? "cooked" : "raw");
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output(), expected_chart());
}

const signal_case real_time_signals[] = {
    {"RTMIN_3", SIGRTMIN + 3},
    {"RTMAX", SIGRTMAX},
};

INSTANTIATE_TEST_SUITE_P(signals, spent_signal_queue, testing::ValuesIn(real_time_signals),
                         case_name);

// A terminal that goes away sends SIGHUP, which ends the program; with
// SIGHUP ignored the read fails instead, and the wait gives -1 (255).
TEST(hang_up, ends_the_process_by_sighup) {
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_raw());
    run.hang_up();
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status()));
    EXPECT_EQ(WTERMSIG(run.status()), SIGHUP);
}

TEST(hang_up, with_sighup_ignored_gives_255) {
    run_options o;
    o.ignore_sighup = true;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.hang_up();
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 255);
}

// --- A second reader of the terminal ---------------------------------------------

// Two instances in one foreground process group, as a shell without job
// control runs `codechart & codechart`: both wait for input, one key wakes
// both, and one of them reads it. The other goes back to waiting, and an
// ending signal still ends it, with its settings put back.
void key_taken_by_the_other(int round) {
    run_options o;
    o.command = {"sh", "-c", "\"$0\" >/dev/null & \"$0\" >/dev/null; wait", program_path()};
    pty_run run(o);
    std::vector<pid_t> pids;
    auto waiting_for_input = [](pid_t pid) {
        long call = blocked_in(pid);
        return (call == calls.poll || call == calls.ppoll) && !waits_to_write(pid);
    };
    ASSERT_TRUE(run.wait_for([&] {
        pids = program_children(run.pid());
        return pids.size() == 2 && count(run.screen(), push_reports) == 2 &&
               waiting_for_input(pids[0]) && waiting_for_input(pids[1]);
    })) << "round "
        << round << ": the two did not both wait for input";
    run.type("a");
    // A process that has ended is a zombie, then dead (X) for the moment its
    // parent reaps it, then not there; each is looked at once per check.
    auto gone = [](pid_t pid) {
        char state = process_state(pid);
        return state == 0 || state == 'Z' || state == 'X';
    };
    pid_t left = -1;
    ASSERT_TRUE(run.wait_for([&] {
        bool first_gone = gone(pids[0]), second_gone = gone(pids[1]);
        if (first_gone == second_gone)
            return false;
        left = first_gone ? pids[1] : pids[0];
        return true;
    })) << "round "
        << round << ": not just one of the two took the key";
    kill(left, SIGTERM);
    EXPECT_TRUE(run.wait_for([&] { return gone(left); }, 2s))
        << "round " << round << ": SIGTERM did nothing, in system call " << blocked_in(left);
    ASSERT_TRUE(run.wait_exit());
}

// Which of the two reads the key is a race, run a few times.
TEST(second_reader, the_one_without_the_key_still_ends_by_a_signal) {
    for (int round = 0; round < 4 && !HasFailure(); ++round)
        key_taken_by_the_other(round);
}

// --- Signals that stay ignored ----------------------------------------------------

// A signal that is ignored stays ignored during the wait: one the program
// was started with ignored, and the output errors' SIGPIPE and SIGXFSZ when
// standard output is a file; one it was started with blocked stays blocked.
// Run as a job of a shell, so that a stop that was taken would stop it. The
// wait goes on and the key ends it.
struct ignored_case {
    const char *name;
    int sig;
    std::vector<int> ignored; // at the start
    std::vector<int> blocked; // at the start
};

void PrintTo(const ignored_case &c, std::ostream *os) {
    *os << c.name;
}

class ignored_signal : public testing::TestWithParam<ignored_case> {};

TEST_P(ignored_signal, changes_nothing) {
    run_options o;
    o.out         = out_to::file;
    o.job_control = true;
    o.ignored     = GetParam().ignored;
    o.blocked     = GetParam().blocked;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    run.signal(GetParam().sig);
    EXPECT_FALSE(run.wait_exit(300ms));
    EXPECT_NE(process_state(run.pid()), 'T') << "stopped";
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output(), expected_chart());
}

const ignored_case ignored_cases[] = {
    {"usr1_ignored_at_start", SIGUSR1, {SIGUSR1}, {}},
    {"rtmin_ignored_at_start", SIGRTMIN, {SIGRTMIN}, {}},
    {"pipe_with_a_file", SIGPIPE, {}, {}},
    {"xfsz_with_a_file", SIGXFSZ, {}, {}},
    {"tstp_ignored_at_start", SIGTSTP, {SIGTSTP}, {}},
    {"ttin_ignored_at_start", SIGTTIN, {SIGTTIN}, {}},
    {"ttou_ignored_at_start", SIGTTOU, {SIGTTOU}, {}},
    {"ttin_blocked_at_start", SIGTTIN, {}, {SIGTTIN}},
    {"term_blocked_at_start", SIGTERM, {}, {SIGTERM}},
};

INSTANTIATE_TEST_SUITE_P(signals, ignored_signal, testing::ValuesIn(ignored_cases), case_name);

// --- Stops and continues ----------------------------------------------------------

const signal_case stop_signals[] = {
    {"TSTP", SIGTSTP},
    {"TTIN", SIGTTIN},
    {"TTOU", SIGTTOU},
};

run_options stoppable() {
    run_options o;
    o.out         = out_to::file;
    o.job_control = true;
    return o;
}

// Ends the wait with k once it has taken the terminal up again after one
// stop: the reports were asked for twice and taken back twice.
void press_k_after_one_stop(pty_run &run) {
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports + push_reports + pop_reports);
}

// A stop from outside, whichever stop signal it is: the terminal is put
// back and the reports taken back before stopping, and both are taken up
// again on SIGCONT.
class stop_signal : public testing::TestWithParam<signal_case> {};

TEST_P(stop_signal, puts_the_terminal_back_and_takes_it_up_again) {
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_stopped());
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports) << "taken back before stopping";
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(run.wait_for_screen(pop_reports + push_reports));
    press_k_after_one_stop(run);
}

// The continue comes while the stop is still at work: the terminal's output
// queue is held full, so that the write taking the reports back waits, and
// SIGCONT is sent then. The stop and the continue cancel out, and the wait
// goes on in raw mode instead of staying stopped for good.
void continued_while_putting_the_terminal_back(pty_run &run, int sig) {
    ASSERT_TRUE(stopped_while_output_held(run, sig));
    run.signal(SIGCONT);
    EXPECT_TRUE(run.wait_for([&] { return waits_to_write(run.pid()); }))
        << "the stop's write was over before the continue";
    run.release_output();
    ASSERT_TRUE(
        run.wait_for([&] { return process_state(run.pid()) == 'T' || taken_up_again(run); }));
    ASSERT_NE(process_state(run.pid()), 'T') << "stopped for good: the continue was lost";
    press_k_after_one_stop(run);
}

TEST_P(stop_signal, continued_while_putting_the_terminal_back_goes_on) {
    pty_run run(stoppable());
    continued_while_putting_the_terminal_back(run, GetParam().sig);
}

// An ending signal while the stop's write waits for a terminal that takes
// no output (its queue held full) ends the program by that signal at once,
// with the settings put back.
TEST_P(stop_signal, ended_while_putting_the_terminal_back) {
    pty_run run(stoppable());
    ASSERT_TRUE(stopped_while_output_held(run, GetParam().sig));
    run.signal(SIGTERM);
    bool ended = run.wait_exit(2s);
    run.release_output();
    ASSERT_TRUE(ended) << "the signal waited for the terminal";
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output(), expected_chart());
}

// Whether the wait is back in raw mode, asleep in its wait for input.
bool waiting_in_raw_mode(pty_run &run) {
    long call = blocked_in(run.pid());
    return process_state(run.pid()) == 'S' && !(run.settings().c_lflag & ICANON) &&
           (call == calls.read || call == calls.ppoll || call == calls.poll);
}

// A stop and a continue sent at once, over and over, as a supervisor or a
// script sends them: whichever moment of the stop the continue meets, the
// wait is each time back in raw mode, waiting for input, not stopped.
// Without signalfd a continue that meets the moment just before the stop is
// raised again is lost (the known limit; on a loaded machine "at once" can
// meet it too): the program stays stopped, with the terminal put back, and
// the next continue must take it up again.
TEST_P(stop_signal, continued_at_once_goes_on_every_time) {
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for_raw());
    auto waiting = [&] { return waiting_in_raw_mode(run); };
    int lost     = 0;
    for (int round = 0; round < 500; ++round) {
        kill(run.pid(), GetParam().sig);
        kill(run.pid(), SIGCONT);
        if (!stops_watched && !run.wait_for(waiting, 3s) && process_state(run.pid()) == 'T') {
            ++lost;
            EXPECT_TRUE(run.settings().c_lflag & ICANON)
                << "round " << round << ": stopped with the terminal raw";
            kill(run.pid(), SIGCONT);
        }
        ASSERT_TRUE(run.wait_for(waiting, 3s))
            << "round " << round << ": state " << process_state(run.pid()) << ", in system call "
            << blocked_in(run.pid());
    }
    if (lost > 0)
        std::printf("continues lost just before the stop was raised again: %d of 500\n", lost);
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// The continue a moment after the stop, from none to 60 microseconds later,
// so that over the rounds it meets each step of the stop at work, the
// moment just before the stop is taken included, where a continue can be
// discarded by the stop instead of discarding it. Where the stops are not
// watched (built without signalfd) their handler must raise the stop again,
// and a continue sent just before that raise is lost: a known limit there,
// which this test finds within a few hundred rounds.
TEST_P(stop_signal, continued_a_moment_later_goes_on_every_time) {
    if (!stops_watched)
        GTEST_SKIP() << "without signalfd a continue just before the stop is raised again is lost";
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for_raw());
    auto waiting        = [&] { return waiting_in_raw_mode(run); };
    constexpr int steps = 61, rounds = 20 * steps;
    for (int round = 0; round < rounds; ++round) {
        auto delay = std::chrono::microseconds(round % steps);
        kill(run.pid(), GetParam().sig);
        for (auto sent = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - sent < delay;) {
        }
        kill(run.pid(), SIGCONT);
        ASSERT_TRUE(run.wait_for(waiting, 3s))
            << "round " << round << ", " << delay.count() << " us: state "
            << process_state(run.pid()) << ", in system call " << blocked_in(run.pid());
    }
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

INSTANTIATE_TEST_SUITE_P(signals, stop_signal, testing::ValuesIn(stop_signals), case_name);

// Whether the process has a signalfd open.
bool has_signalfd(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    bool found      = false;
    DIR *d          = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        char target[256];
        std::string link = dir + "/" + e->d_name;
        ssize_t n        = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == "anon_inode:[signalfd]")
            found = true;
    }
    if (d)
        closedir(d);
    return found;
}

// Where the stops cannot be watched (no signalfd: here it fails with EMFILE,
// standard input, output, error and the terminal taking the four descriptors
// allowed), their handler puts the terminal back and stops the process
// itself; continued, the wait takes the terminal up again.
class stop_signal_without_signalfd : public testing::TestWithParam<signal_case> {};

TEST_P(stop_signal_without_signalfd, still_stops_and_takes_the_terminal_up_again) {
    run_options o = stoppable();
    o.open_files  = 4;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_FALSE(has_signalfd(run.pid())) << "the stops are watched: the handler is not used";
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_stopped()) << "the stop signal did not stop the program";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(run.wait_for_screen(pop_reports + push_reports));
    run.type("a");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'a');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

INSTANTIATE_TEST_SUITE_P(signals, stop_signal_without_signalfd, testing::ValuesIn(stop_signals),
                         case_name);

// Without signalfd (4 descriptors allowed, as above) the handler has taken
// an ending signal, which the program must send itself again: the terminal
// is put back, the whole chart written, and that signal ends the program.
class ending_signal_without_signalfd : public testing::TestWithParam<signal_case> {};

TEST_P(ending_signal_without_signalfd, puts_the_terminal_back_and_ends_by_the_signal) {
    run_options o;
    o.out        = out_to::file;
    o.open_files = 4;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_FALSE(has_signalfd(run.pid())) << "the signals are watched: the handler is not used";
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output(), expected_chart());
}

INSTANTIATE_TEST_SUITE_P(signals, ending_signal_without_signalfd,
                         testing::ValuesIn(file_ending_signals), case_name);

// Typed while the program is stopped in the foreground, under the cooked
// settings it put back: after SIGCONT the key gives the code it gives when
// typed during the wait, as a key typed during the chart does.
struct stopped_key_case {
    const char *name;
    std::string typed;
    int status;
};

void PrintTo(const stopped_key_case &c, std::ostream *os) {
    *os << c.name;
}

class key_typed_while_stopped : public testing::TestWithParam<stopped_key_case> {};

TEST_P(key_typed_while_stopped, gives_its_code_after_the_continue) {
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.wait_stopped());
    ASSERT_TRUE(same_settings(run.settings(), run.initial_settings()));
    run.type(GetParam().typed);
    ASSERT_TRUE(run.wait_typed_readable()) << "the line discipline did not take the key";
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), GetParam().status);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

const stopped_key_case stopped_key_cases[] = {
    {"enter", "\r", 13},   // cooked, its CR became a line feed
    {"ctrl_d", "\x04", 4}, // cooked, an end of file stored as NUL
};

INSTANTIATE_TEST_SUITE_P(keys, key_typed_while_stopped, testing::ValuesIn(stopped_key_cases),
                         case_name);

// Typed while the stop is at work but the terminal is still raw: the
// terminal's output queue is held full, so that the stop's write taking the
// reports back waits before the cooked settings go back, and the key is typed
// then. It went through no line discipline, so after the continue it gives
// the code it gives during the wait, not a cooked key's.
class key_typed_while_stopping : public testing::TestWithParam<stopped_key_case> {};

TEST_P(key_typed_while_stopping, gives_its_raw_code_after_the_continue) {
    pty_run run(stoppable());
    ASSERT_TRUE(stopped_while_output_held(run, SIGTSTP));
    ASSERT_FALSE(run.settings().c_lflag & ICANON) << "the terminal is cooked already";
    run.type(GetParam().typed);
    // The key must have reached the line discipline while it is raw.
    ASSERT_TRUE(run.wait_typed_readable()) << "the line discipline did not take the key";
    run.release_output();
    ASSERT_TRUE(run.wait_stopped());
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), GetParam().status);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

const stopped_key_case stopping_key_cases[] = {
    {"ctrl_j", "\n", 10},                    // raw: a line feed is Ctrl+J, not Enter
    {"ctrl_space", std::string(1, '\0'), 0}, // raw: NUL is Ctrl+Space, not Ctrl+D
};

INSTANTIATE_TEST_SUITE_P(keys, key_typed_while_stopping, testing::ValuesIn(stopping_key_cases),
                         case_name);

// Enter typed while stopped, then stopped and continued again and again
// before the wait reads it: each continue finds the terminal taking no
// output (its queue held full), so that the request for the reports waits
// and the next stop comes first. The key still went through the cooked
// settings, and gives Enter's 13 once read, however many stops came between.
TEST(key_typed_while_stopped, gives_its_code_after_many_stops_before_it_is_read) {
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.wait_stopped());
    run.type("\r");
    ASSERT_TRUE(run.wait_typed_readable()) << "the line discipline did not take the key";
    ASSERT_TRUE(run.hold_output());
    // Without signalfd the key, ready at once, may come before the stop.
    auto gone = [&] { return process_state(run.pid()) == 0 || process_state(run.pid()) == 'Z'; };
    for (int round = 0; round < 6 && !gone(); ++round) {
        run.signal(SIGCONT);
        ASSERT_TRUE(run.wait_for([&] { return waits_to_write(run.pid()) || gone(); }))
            << "round " << round << ": the request for the reports did not wait";
        if (gone())
            break;
        run.signal(SIGTSTP);
        ASSERT_TRUE(run.wait_stopped()) << "round " << round;
    }
    run.release_output();
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 13);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// Stopped in the foreground, the shell taking the terminal back, then ended
// as a shell's `kill %1` ends a stopped job (SIGTERM, then SIGCONT to the
// group): it ends by SIGTERM with the whole chart written, and asks for no
// reports from the background on its way out. With signalfd it stays
// stopped: after the continue the loop looks at the signals only once the
// descriptor says one came, inside its ppoll, and stops for the terminal
// first.
TEST(stop_signal_then_kill, ends_by_sigterm_without_taking_the_terminal_up) {
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.wait_stopped());
    ASSERT_TRUE(run.take_terminal_back());
    run.signal(SIGTERM);
    run.signal_group(SIGCONT);
    ASSERT_TRUE(run.wait_exit(3s)) << "still there, state " << process_state(run.pid());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output().size(), expected_chart().size()) << "the chart's tail is missing";
}

// Stopped by SIGSTOP (no handler sees it), its terminal reset by the shell,
// and continued: the wait takes raw mode again, also where the parent
// started it with SIGCONT blocked.
struct continue_case {
    const char *name;
    std::vector<int> blocked; // at the start
};

void PrintTo(const continue_case &c, std::ostream *os) {
    *os << c.name;
}

class continue_after_reset : public testing::TestWithParam<continue_case> {};

TEST_P(continue_after_reset, the_terminal_takes_raw_mode_again) {
    run_options o;
    o.job_control = true;
    o.blocked     = GetParam().blocked;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(SIGSTOP);
    ASSERT_TRUE(run.wait_stopped());
    // As a shell does when its job stops: its own settings go back on.
    termios cooked = run.initial_settings();
    run.set_settings(cooked);
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for_raw());
    run.type("\r");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 13);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen().substr(run.screen().size() - pop_reports.size()), pop_reports)
        << "still pushed once, taken back once";
}

const continue_case continue_cases[] = {
    {"sigcont_caught", {}},
    {"sigcont_blocked_by_the_parent", {SIGCONT}},
};

INSTANTIATE_TEST_SUITE_P(continue_signal, continue_after_reset, testing::ValuesIn(continue_cases),
                         case_name);

// Stopped by SIGSTOP, the terminal taken back by the shell and given
// settings of its own, then continued in the background: those are not the
// raw settings the wait left, so it leaves them to the shell, stops for the
// terminal, and takes it up again only in the foreground.
TEST(continue_signal, in_the_background_leaves_the_shells_own_settings) {
    run_options o;
    o.out         = out_to::file;
    o.job_control = true;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(SIGSTOP);
    ASSERT_TRUE(run.wait_stopped());
    ASSERT_TRUE(run.take_terminal_back());
    termios shell      = run.initial_settings();
    shell.c_cc[VERASE] = '\b';
    shell.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    run.set_settings(shell);
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_stopped()) << "continued in the background, it did not stop again";
    EXPECT_TRUE(same_settings(run.settings(), shell)) << "the shell's settings were replaced";
    run.foreground();
    ASSERT_TRUE(run.wait_for_raw());
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
}

// A SIGCONT with no stop before it interrupts the wait; the wait goes on,
// the terminal's reports are not asked for twice, and a Ctrl+J typed raw
// is not taken for a cooked Enter.
TEST(continue_signal, without_a_stop_changes_nothing) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    run.signal(SIGCONT);
    run.type(esc);
    run.signal(SIGCONT); // during the wait for the rest of a sequence
    run.type("[A");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 0);
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// --- Signals against the waits for the rest of a key -------------------------------

// The wait after a lone Esc and the wait between a sequence's bytes
// (decoder.h) are counted from the last byte: signals caught meanwhile
// (SIGCONT every 10 ms here, for a second) do not start them again.
TEST(waits_under_signals, a_lone_esc_ends_after_its_wait) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    auto typed = std::chrono::steady_clock::now();
    run.type(esc);
    while (!run.wait_exit(10ms) && std::chrono::steady_clock::now() - typed < 1s)
        run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 27);
    EXPECT_LT(run.exit_time() - typed, 500ms) << "the wait lasted as long as the signals";
}

// `ESC [ 1` with no end is dropped once the wait after its last byte has
// passed though a SIGCONT comes every 50 ms, so the `z` typed after a second
// is a key of its own (had the sequence stayed open, `ESC [ 1 z` would give
// Home's 0).
TEST(waits_under_signals, a_sequence_cut_short_is_dropped_after_its_wait) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    auto typed = std::chrono::steady_clock::now();
    run.type(esc + "[1");
    while (!run.wait_exit(50ms) && std::chrono::steady_clock::now() - typed < 1s)
        run.signal(SIGCONT);
    run.type("z");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'z');
    EXPECT_EQ(run.left_unread(), "");
}

// --- Started from the background of an interactive shell ------------------------

struct shell_case {
    const char *name;
    std::vector<std::string> command;
};

void PrintTo(const shell_case &c, std::ostream *os) {
    *os << c.name;
}

const shell_case shells[] = {
    {"bash", {"bash", "--norc", "--noprofile", "--noediting", "-i"}},
    {"dash", {"dash", "-i"}},
};

class background_run : public testing::TestWithParam<shell_case> {
  protected:
    void SetUp() override {
        const std::string &shell = GetParam().command[0];
        REQUIRE_TOOL(shell);
    }
    // An interactive shell on a fresh terminal, ready for commands.
    std::unique_ptr<pty_run> start_shell() {
        run_options o;
        o.command        = GetParam().command;
        o.terminal_input = true;
        o.env            = {"PS1=$ ", "ENV=", "HISTFILE=/dev/null"};
        auto run         = std::make_unique<pty_run>(o);
        run->type("echo ready$((6*7))\n");
        EXPECT_TRUE(run->wait_for_text("ready42")) << run->screen();
        return run;
    }
    // Brings the job to the foreground and presses k: the wait takes the
    // terminal up again (one push), gives 107, takes it back (one pop) and
    // leaves the shell's settings.
    void foreground_and_press_k(pty_run &run, const termios &shell_settings) {
        std::size_t from = run.screen().size();
        run.type("fg\n");
        ASSERT_TRUE(run.wait_for_raw());
        ASSERT_TRUE(run.wait_for_text(push_reports, from));
        run.type("k");
        ASSERT_TRUE(run.wait_for_text(pop_reports, from));
        ASSERT_TRUE(command(run, "echo status$?", "done")) << run.screen().substr(from);
        EXPECT_NE(run.screen().find("status107", from), std::string::npos)
            << run.screen().substr(from);
        EXPECT_TRUE(same_settings(run.settings(), shell_settings));
        EXPECT_EQ(count(run.screen().substr(from), push_reports), 1u);
        EXPECT_EQ(count(run.screen().substr(from), pop_reports), 1u);
    }
    // Runs a command and waits for its marker; false if it never came.
    bool command(pty_run &run, const std::string &line, const std::string &marker) {
        std::size_t from = run.screen().size();
        run.type(line + "; echo " + marker + "$((6*7))\n");
        return run.wait_for_text(marker + "42", from, 5s);
    }
};

// Started in the background with SIGTTOU ignored (so that setting the
// terminal from there would succeed), the program stops before touching the
// terminal; brought to the foreground it waits for the key as usual.
TEST_P(background_run, stops_until_brought_to_the_foreground) {
    auto run_ptr = start_shell();
    pty_run &run = *run_ptr;
    ASSERT_FALSE(HasFailure());
    termios shell_settings = run.settings();
    std::size_t from       = run.screen().size();
    run.type("trap '' TTOU; " + program_path() + " >/dev/null & trap - TTOU\n");
    pid_t pid = -1;
    ASSERT_TRUE(run.wait_for([&] {
        pid = pid > 0 ? pid : program_child(run.pid());
        return pid > 0 && process_state(pid) == 'T';
    })) << "the program never stopped";
    EXPECT_TRUE(same_settings(run.settings(), shell_settings)) << "the shell's terminal changed";
    EXPECT_EQ(count(run.screen().substr(from), push_reports), 0u) << "reports asked for";
    ASSERT_TRUE(command(run, "true", "alive")) << "the shell no longer reads its commands";

    foreground_and_press_k(run, shell_settings);
}

// Stopped by SIGSTOP during the wait (no handler sees it) and continued in
// the background with `bg`: the terminal goes back to the shell as the wait
// found it, whether or not the shell puts its own settings back, and the
// program stops again until `fg`.
TEST_P(background_run, sigstop_then_bg_gives_the_terminal_back) {
    auto run_ptr = start_shell();
    pty_run &run = *run_ptr;
    ASSERT_FALSE(HasFailure());
    termios shell_settings = run.settings();
    run.type(program_path() + " >/dev/null\n");
    ASSERT_TRUE(run.wait_for_raw());
    pid_t pid = program_child(run.pid());
    ASSERT_GT(pid, 0);
    kill(pid, SIGSTOP);
    ASSERT_TRUE(run.wait_for([&] { return process_state(pid) == 'T'; }));
    std::size_t from = run.screen().size();
    ASSERT_TRUE(command(run, "bg", "resumed"));
    ASSERT_TRUE(run.wait_for([&] { return process_state(pid) == 'T'; }))
        << "the program did not stop again";
    ASSERT_TRUE(run.wait_for_text(pop_reports, from)) << "reports not taken back";
    EXPECT_TRUE(same_settings(run.settings(), shell_settings)) << "the terminal was left raw";
    ASSERT_TRUE(command(run, "true", "alive")) << "the shell no longer reads its commands";

    foreground_and_press_k(run, shell_settings);
}

// Started in the background, stopped for the terminal, and ended with the
// shell's `kill %1` (SIGTERM, then SIGCONT to the stopped job): it ends by
// SIGTERM (status 143) without touching the shell's terminal.
TEST_P(background_run, kill_ends_it_while_stopped_for_the_terminal) {
    auto run_ptr = start_shell();
    pty_run &run = *run_ptr;
    ASSERT_FALSE(HasFailure());
    termios shell_settings = run.settings();
    std::size_t from       = run.screen().size();
    run.type(program_path() + " >/dev/null &\n");
    pid_t pid = -1;
    ASSERT_TRUE(run.wait_for([&] {
        pid = pid > 0 ? pid : program_child(run.pid());
        return pid > 0 && process_state(pid) == 'T';
    })) << "the program never stopped";
    // A stopped process takes no signal but SIGKILL until it is continued:
    // bash's kill continues a stopped job itself, dash's does not.
    ASSERT_TRUE(command(run, "kill %1; kill -CONT %1 2>/dev/null", "sent"));
    bool gone =
        run.wait_for([&] { return process_state(pid) == 0 || process_state(pid) == 'Z'; }, 3s);
    char state = process_state(pid);
    if (!gone)
        kill(pid, SIGKILL); // so that the shell's wait ends
    ASSERT_TRUE(command(run, "wait %1; echo status$?", "done"));
    EXPECT_TRUE(gone) << "still there after kill %1, state " << state;
    EXPECT_NE(run.screen().find("status143", from), std::string::npos) << run.screen().substr(from);
    EXPECT_TRUE(same_settings(run.settings(), shell_settings));
    EXPECT_EQ(count(run.screen().substr(from), push_reports), 0u) << "reports asked for";
}

// With SIGTTIN ignored it cannot stop for the terminal: the wait gives -1 at
// once, and the shell's terminal is not touched.
TEST_P(background_run, with_sigttin_ignored_gives_255_untouched) {
    auto run_ptr = start_shell();
    pty_run &run = *run_ptr;
    ASSERT_FALSE(HasFailure());
    termios shell_settings = run.settings();
    std::size_t from       = run.screen().size();
    ASSERT_TRUE(command(run,
                        "trap '' TTIN TTOU; " + program_path() +
                            " >/dev/null & trap - TTIN TTOU; wait $!; echo status$?",
                        "done"));
    EXPECT_NE(run.screen().find("status255", from), std::string::npos) << run.screen().substr(from);
    EXPECT_TRUE(same_settings(run.settings(), shell_settings));
    EXPECT_EQ(count(run.screen().substr(from), push_reports), 0u) << "reports asked for";
}

INSTANTIATE_TEST_SUITE_P(shells, background_run, testing::ValuesIn(shells), case_name);

// Where the program cannot stop for the terminal (SIGTTIN ignored or blocked,
// or a process group with no parent in the session to continue it), the
// wait gives -1 (255) without changing anything.
struct cannot_stop_case {
    const char *name;
    run_options options;
};

void PrintTo(const cannot_stop_case &c, std::ostream *os) {
    *os << c.name;
}

run_options in_background(std::vector<int> ignored, std::vector<int> blocked) {
    run_options o;
    o.out         = out_to::file;
    o.job_control = true;
    o.background  = true;
    o.ignored     = std::move(ignored);
    o.blocked     = std::move(blocked);
    return o;
}

run_options orphaned(std::vector<int> ignored) {
    run_options o;
    o.out      = out_to::file;
    o.orphaned = true;
    o.ignored  = std::move(ignored);
    return o;
}

class cannot_stop : public testing::TestWithParam<cannot_stop_case> {};

TEST_P(cannot_stop, gives_255_and_leaves_the_terminal_alone) {
    pty_run run(GetParam().options);
    ASSERT_TRUE(run.wait_exit()) << "the program did not end (stopped: "
                                 << (process_state(run.pid()) == 'T') << ")";
    EXPECT_EQ(exit_code(run), 255);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), "") << "nothing is written to the terminal";
    EXPECT_EQ(run.output(), expected_chart());
}

const cannot_stop_case cannot_stop_cases[] = {
    {"sigttin_ignored", in_background({SIGTTIN, SIGTTOU}, {})},
    {"sigttin_blocked", in_background({}, {SIGTTIN})},
    {"orphaned", orphaned({})},
    {"orphaned_sigttou_ignored", orphaned({SIGTTOU})},
};

INSTANTIATE_TEST_SUITE_P(background, cannot_stop, testing::ValuesIn(cannot_stop_cases), case_name);

// Stopped in the background for the terminal, then ended as a shell's
// `kill %1` ends a stopped job: SIGTERM, then SIGCONT so that it can act on
// it. It ends by SIGTERM, the terminal untouched and the whole chart
// written, rather than stopping again with the signal held back for good.
TEST(background_start, ended_while_stopped_for_the_terminal) {
    pty_run run(in_background({}, {}));
    ASSERT_TRUE(run.wait_stopped()) << "it did not stop for the terminal";
    run.signal(SIGTERM);
    run.signal_group(SIGCONT);
    bool ended = run.wait_exit(3s);
    ASSERT_TRUE(ended) << "still there, state " << process_state(run.pid());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), "");
    EXPECT_EQ(run.output().size(), expected_chart().size()) << "the chart's tail is missing";
}

// Started in a background process group and continued there (a `bg`, or a
// SIGCONT to the group) while it waits for the foreground: it stops for the
// terminal again, leaving it as the shell has it; only brought to the
// foreground does it take the terminal up and wait for the key.
TEST(background_start, continued_in_the_background_stops_again_untouched) {
    pty_run run(in_background({}, {}));
    ASSERT_TRUE(run.wait_stopped()) << "it did not stop for the terminal";
    run.signal_group(SIGCONT);
    ASSERT_TRUE(run.wait_stopped()) << "continued in the background, it did not stop again";
    EXPECT_TRUE(run.settings().c_lflag & ICANON) << "raw mode under the shell";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), "") << "reports asked for from the background";
    run.foreground();
    ASSERT_TRUE(run.wait_for_raw());
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
}

// --- What the terminal is owed ----------------------------------------------------

// A terminal that takes no output for longer than the half second a write
// to it waits (its queue held full) when the key comes: the settings go
// back at once, and the program ends only once the reports have been taken
// back, with the key's code.
TEST(owed_take_back, after_the_key_is_written_before_the_program_ends) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(key_typed_while_output_held(run));
    bool ended_early = run.wait_exit(1s); // past the half second, and room for a loaded machine
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()))
        << "the settings waited for the terminal";
    run.release_output();
    EXPECT_FALSE(ended_early) << "ended with the reports not taken back";
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output(), expected_chart());
}

// A stop whose taking back the terminal has not taken within the half
// second (its queue held full): the program stops all the same, and what it
// could not take back stays owed, so that after the continue the reports
// are not asked for again, and the key takes them back once.
TEST(owed_take_back, by_a_stop_is_not_pushed_again_after_the_continue) {
    pty_run run(stoppable());
    ASSERT_TRUE(stopped_while_output_held(run, SIGTSTP));
    ASSERT_TRUE(run.wait_stopped(2s)) << "the stop waited for the terminal";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    run.release_output();
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for([&] { return waiting_in_raw_mode(run); }))
        << "not back in the wait: state " << process_state(run.pid());
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    std::string screen = run.screen();
    EXPECT_EQ(screen, push_reports + pop_reports)
        << count(screen, push_reports) << " pushes, " << count(screen, pop_reports) << " pops";
}

// Whether the process waits for input: in a poll on the terminal and the
// signals, not in one that waits to write.
bool waits_for_input(pid_t pid) {
    long call = blocked_in(pid);
    return (call == calls.poll || call == calls.ppoll) && !waits_to_write(pid);
}

// A terminal whose output is stopped from the start (TCOOFF) past the half
// second the way in waits, then let go (TCOON): the reports are asked for
// then, and the key takes them back after that. A push never written is
// never popped, and one owed is written before its pop.
TEST(owed_take_back, a_push_written_late_comes_before_its_pop) {
    run_options o;
    o.out            = out_to::file;
    o.output_stopped = true;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for([&] {
        return !(run.settings().c_lflag & ICANON) && waits_for_input(run.pid());
    })) << "the program did not go on to wait for input: "
        << proc_file(run.pid(), "syscall");
    run.resume_output();
    EXPECT_TRUE(run.wait_for_text(push_reports, 0, 2s)) << "the reports were never asked for";
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
}

// --- A sequence whose bytes keep coming -------------------------------------------

// A CSI whose parameters never end (`ESC [ 1;1;1;...`, the terminal's input
// kept full): every byte of it is read after a look at the signals, so an
// ending signal ends the program and a stop stops it while the bytes keep
// coming, each with the terminal put back.
struct endless_case {
    const char *name;
    int sig;
    bool stops;
};

void PrintTo(const endless_case &c, std::ostream *os) {
    *os << c.name;
}

class endless_sequence : public testing::TestWithParam<endless_case> {};

TEST_P(endless_sequence, keeps_no_signal_out) {
    run_options o = stoppable();
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type(esc + "[");
    auto begun = std::chrono::steady_clock::now();
    ASSERT_FALSE(run.keep_typing(
        "1;", [&] { return run.wait_exit(1ms); }, 300ms))
        << "the sequence ended the wait";
    run.signal(GetParam().sig);
    bool took = run.keep_typing(
        "1;", [&] { return GetParam().stops ? run.wait_stopped(1ms) : run.wait_exit(1ms); }, 3s);
    ASSERT_TRUE(took) << "the signal waited while the bytes kept coming, in system call "
                      << blocked_in(run.pid()) << " after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - begun)
                             .count()
                      << " ms";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    // Stopped, the cooked terminal echoes what is typed meanwhile.
    EXPECT_TRUE(run.screen().starts_with(push_reports + pop_reports)) << run.screen();
    if (GetParam().stops) {
        run.signal(SIGCONT);
        ASSERT_TRUE(run.wait_for([&] {
            return !(run.settings().c_lflag & ICANON) && run.screen().ends_with(push_reports) &&
                   count(run.screen(), push_reports) == 2;
        })) << "not taken up again";
        run.signal(SIGTERM);
        ASSERT_TRUE(run.wait_exit());
    }
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().stops ? SIGTERM : GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.output(), expected_chart());
}

const endless_case endless_cases[] = {
    {"sigterm", SIGTERM, false},
    {"sigint", SIGINT, false},
    {"sigtstp", SIGTSTP, true},
};

INSTANTIATE_TEST_SUITE_P(signals, endless_sequence, testing::ValuesIn(endless_cases), case_name);

// --- System calls that fault or fail ----------------------------------------------

// The program run under the seccomp launcher: `action` (trap: SIGSYS;
// fail: EPERM) for the calls named.
std::vector<std::string> with_calls(const char *action, const char *calls) {
    return {SYSCALL_FAULT_PATH, action, calls};
}

// What the terminal showed, less the notice a cross build's script prints
// when the program is preloaded a library of its own: the script's shell,
// which then starts the program under the emulator or the target's loader,
// cannot load a library built for the target, and says so first.
std::string screen_past_preload(pty_run &run) {
    std::string screen = run.screen();
#ifdef CODECHART_EMULATED_PROGRAM
    if (screen.starts_with("ERROR: ld.so: object "))
        screen.erase(0, screen.find('\n') + 1);
#endif
    return screen;
}

// A fault raised by the program's own code during the wait, with the
// terminal raw: SIGSYS from a filter that traps a system call (the count of
// the bytes queued, asked just after the switch to raw mode; the read of
// the key's byte), and a real SIGSEGV from the C library's ppoll writing
// through a null pointer (a preloaded library; only a program that waits
// through the C library's ppoll calls it). The terminal's settings are put
// back, the reports taken back if they were asked for, and the signal ends
// the program.
struct fault_case {
    const char *name;
    int sig;
    run_options options;
    const char *typed;  // typed once the wait has begun, or null
    std::string screen; // what the terminal then shows
};

void PrintTo(const fault_case &c, std::ostream *os) {
    *os << c.name;
}

run_options faulting(std::vector<std::string> prefix, std::vector<std::string> env) {
    run_options o;
    o.out    = out_to::file;
    o.prefix = std::move(prefix);
    o.env    = std::move(env);
    return o;
}

class fault_in_the_wait : public testing::TestWithParam<fault_case> {};

TEST_P(fault_in_the_wait, puts_the_terminal_back_and_ends_by_the_signal) {
    pty_run run(GetParam().options);
    if (GetParam().typed) {
        ASSERT_TRUE(run.wait_for_raw());
        run.type(GetParam().typed);
    }
    ASSERT_TRUE(run.wait_exit()) << "the program did not end, in system call "
                                 << blocked_in(run.pid());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().sig);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings())) << "left raw";
    EXPECT_EQ(screen_past_preload(run), GetParam().screen);
}

const fault_case fault_cases[] = {
    {"sigsys_switching_to_raw", SIGSYS, faulting(with_calls("trap", "fionread"), {}), nullptr, ""},
    {"sigsys_reading_the_key", SIGSYS, faulting(with_calls("trap", "read_one_byte"), {}), "k",
     push_reports + pop_reports},
    // A sanitizer's run time would refuse a library loaded before its own,
    // and would take the fault for its own report.
    {"sigsegv_in_ppoll", SIGSEGV,
     faulting({}, {"LD_PRELOAD=" FAULT_IN_PPOLL_PRELOAD,
                   "ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0"}),
     nullptr, push_reports + pop_reports},
    // The second count of the bytes queued: as the wait leaves raw mode after
    // the key, the reports taken back already.
    {"sigsegv_leaving_raw_mode_after_the_key", SIGSEGV,
     faulting({}, {"LD_PRELOAD=" FAULT_IN_CALL_PRELOAD,
                   "ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0", "CODECHART_FAULT_AT=2"}),
     "k", push_reports + pop_reports},
};

INSTANTIATE_TEST_SUITE_P(signals, fault_in_the_wait, testing::ValuesIn(fault_cases), case_name);

// A fault raised by the program's own code (the preloaded bad write) as the wait takes the terminal
// up again after a stop whose taking back of the reports the terminal did not take (its queue held
// full through the half second the stop waits): that taking back is still owed when the fault
// comes, and its handler must write it, as the settings.
TEST(fault_after_a_stop, that_left_the_taking_back_owed_still_takes_the_reports_back) {
    run_options o;
    o.out         = out_to::file;
    o.job_control = true;
    o.env         = {"LD_PRELOAD=" FAULT_IN_CALL_PRELOAD,
                     "ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0",
                     "CODECHART_FAULT_AT=3"}; // entering raw, leaving it for the stop, entering again
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(run.hold_output());
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.wait_stopped());
    run.release_output();
    ASSERT_EQ(run.screen(), push_reports) << "the stop took the reports back after all";
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGSEGV);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports) << "the reports were left on";
}

// Where the signal cannot be sent again (kill refused by a filter), an
// ending signal still ends the program, by the signal or with 128 and its
// number, with the terminal put back, instead of the wait going on cooked.
class kill_refused : public testing::TestWithParam<signal_case> {};

TEST_P(kill_refused, an_ending_signal_still_ends_the_program) {
    run_options o;
    o.out    = out_to::file;
    o.prefix = with_calls("fail", "kill");
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(GetParam().sig);
    bool ended = run.wait_exit(3s);
    bool raw   = !(run.settings().c_lflag & ICANON);
    if (!ended) { // as a user would go on: a key and Enter
        run.type("a\r");
        run.wait_exit();
    }
    ASSERT_TRUE(ended) << "still waiting 3 s after the signal, the terminal "
                       << (raw ? "raw" : "cooked") << "; \"a\" Enter then gave " << exit_code(run);
    bool by_signal = WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == GetParam().sig;
    EXPECT_TRUE(by_signal || exit_code(run) == 128 + GetParam().sig) << "status " << run.status();
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output(), expected_chart());
}

const signal_case refused_kill_signals[] = {
    {"TERM", SIGTERM},
    {"HUP", SIGHUP},
    {"RTMIN", SIGRTMIN},
};

INSTANTIATE_TEST_SUITE_P(signals, kill_refused, testing::ValuesIn(refused_kill_signals), case_name);

// Where sigtimedwait is refused (a filter), a continue cannot be taken from
// the pending signals: started in the background, the program stops for
// the terminal, and brought to the foreground it still reads the key
// instead of giving -1. A row may first continue it in the background,
// where it must stop again.
struct refused_wait_case {
    const char *name;
    bool continued_in_background; // a continue in the background before the `fg`
};

void PrintTo(const refused_wait_case &c, std::ostream *os) {
    *os << c.name;
}

class sigtimedwait_refused : public testing::TestWithParam<refused_wait_case> {};

TEST_P(sigtimedwait_refused, the_foreground_still_gives_the_key) {
    run_options o = in_background({}, {});
    o.prefix      = with_calls("fail", "rt_sigtimedwait");
    pty_run run(o);
    ASSERT_TRUE(run.wait_stopped()) << "it did not stop for the terminal";
    if (GetParam().continued_in_background) {
        run.signal_group(SIGCONT);
        ASSERT_TRUE(run.wait_stopped()) << "continued in the background, it did not stop again"
                                        << " (exit status " << exit_code(run) << ")";
        EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    }
    run.foreground();
    bool waits = run.wait_for([&] { return run.wait_exit(1ms) || waiting_in_raw_mode(run); });
    ASSERT_TRUE(waits && !run.wait_exit(1ms))
        << "in the foreground it did not wait for the key: exit status " << exit_code(run);
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
}

const refused_wait_case refused_wait_cases[] = {
    {"brought_to_the_foreground", false},
    {"continued_in_the_background_first", true},
};

INSTANTIATE_TEST_SUITE_P(background, sigtimedwait_refused, testing::ValuesIn(refused_wait_cases),
                         case_name);

// --- The foreground taken during the wait ------------------------------------------

// Another process group takes the terminal (the stand-in shell) while the
// wait polls raw, and a key then wakes it: it reads nothing from the
// background, puts the terminal back and takes the reports back before it
// stops for the terminal, and brought to the foreground it reads that key.
TEST(foreground_taken, during_the_wait_puts_the_terminal_back_before_the_stop) {
    pty_run run(stoppable());
    ASSERT_TRUE(run.wait_for([&] { return waiting_in_raw_mode(run); }));
    ASSERT_TRUE(run.take_terminal_back());
    run.type("k");
    ASSERT_TRUE(run.wait_stopped()) << "it did not stop for the terminal";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings())) << "stopped raw";
    EXPECT_EQ(run.screen(), push_reports + pop_reports) << "stopped with the reports on";
    run.foreground();
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports + push_reports + pop_reports);
}

// --- Standard output a pipe that does not drain -------------------------------------

// A pipe whose reader does not read, for standard output; full once fill()
// has filled it through a file of its own, non-blocking (the program's end
// stays blocking).
struct full_pipe {
    int ends[2] = {-1, -1};
    full_pipe() {
        if (pipe2(ends, O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;
    }
    ~full_pipe() {
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
    }
    full_pipe(const full_pipe &)            = delete;
    full_pipe &operator=(const full_pipe &) = delete;
    bool fill() const {
        std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
        int fd           = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        char filler[4096];
        std::memset(filler, '.', sizeof filler);
        ssize_t w = 0;
        for (std::size_t size : {sizeof filler, std::size_t{1}})
            while ((w = write(fd, filler, size)) > 0) {
            }
        bool full = w < 0 && errno == EAGAIN;
        close(fd);
        return full;
    }
};

// Whether the process waits in a write to standard output.
bool writes_standard_output(pid_t pid) {
    std::string call = proc_file(pid, "syscall");
    char *end;
    long nr = std::strtol(call.c_str(), &end, 10);
    if (end == call.c_str())
        return false;
    unsigned long long first = std::strtoull(end, nullptr, 16);
    if (nr == calls.write)
        return first == 1;
    if (nr != calls.ppoll)
        return false;
    // A wait for room: its first descriptor is 1.
    pollfd watched = first_watched(pid, first);
    return watched.fd == STDOUT_FILENO && (watched.events & POLLOUT);
}

// The chart's tail waits for a pipe that does not drain (in its write, or in
// the wait for room that watches the signals too), after the key or on the
// way out for an ending signal: an ending signal that comes then ends the
// program at once, the terminal put back already, by the first ending
// signal where one led to the tail.
struct full_pipe_case {
    const char *name;
    int first; // the ending signal that leads to the tail's write; 0: a key
    int then;  // sent while the tail waits
};

void PrintTo(const full_pipe_case &c, std::ostream *os) {
    *os << c.name;
}

class tail_to_a_full_pipe : public testing::TestWithParam<full_pipe_case> {};

TEST_P(tail_to_a_full_pipe, an_ending_signal_ends_the_write) {
    full_pipe out;
    ASSERT_GE(out.ends[1], 0);
    run_options o;
    o.out    = out_to::given;
    o.out_fd = out.ends[1];
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(out.fill()) << "the pipe could not be filled";
    if (GetParam().first == 0)
        run.type("k");
    else
        run.signal(GetParam().first);
    ASSERT_TRUE(run.wait_for([&] { return writes_standard_output(run.pid()); }, 3s))
        << "the tail's write did not wait: " << proc_file(run.pid(), "syscall");
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    run.signal(GetParam().then);
    ASSERT_TRUE(run.wait_exit(2s)) << "still in system call " << proc_file(run.pid(), "syscall");
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), GetParam().first != 0 ? GetParam().first : GetParam().then)
        << "the first ending signal is the one that ends the program";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
}

const full_pipe_case full_pipe_cases[] = {
    {"after_the_key_sigterm", 0, SIGTERM},       {"after_the_key_sighup", 0, SIGHUP},
    {"after_sigterm_sigint", SIGTERM, SIGINT},   {"after_sighup_sigterm", SIGHUP, SIGTERM},
    {"after_sigterm_sigterm", SIGTERM, SIGTERM}, // the same signal sent again
};

INSTANTIATE_TEST_SUITE_P(signals, tail_to_a_full_pipe, testing::ValuesIn(full_pipe_cases),
                         case_name);

// --- Handlers found at the start ------------------------------------------------------

// A signal that another part of the process handles, as a profiler loaded
// before main handles SIGPROF: its handler stays, runs when the signal
// comes during the wait, and the wait goes on until the key.
class found_handler : public testing::TestWithParam<signal_case> {};

TEST_P(found_handler, stays_and_the_wait_goes_on) {
    run_options o;
    o.out = out_to::file;
    // A sanitizer's run time would refuse a library loaded before its own.
    o.env = {"LD_PRELOAD=" FOUND_HANDLER_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.signal(GetParam().sig);
    std::string handled = "[handled " + std::to_string(GetParam().sig) + "]";
    EXPECT_TRUE(run.wait_for_text(handled, 0, 2s)) << "the handler found did not run";
    EXPECT_FALSE(run.wait_exit(300ms)) << "the signal ended the wait, status " << run.status();
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(screen_past_preload(run), push_reports + handled + pop_reports);
    EXPECT_EQ(run.output(), expected_chart());
}

const signal_case found_handler_signals[] = {
    {"PROF", SIGPROF},
    {"USR1", SIGUSR1},
};

INSTANTIATE_TEST_SUITE_P(signals, found_handler, testing::ValuesIn(found_handler_signals),
                         case_name);

// --- What the wait gives back and leaves alone ----------------------------------

// The signals blocked in a process, as /proc/PID/status gives them (SigBlk,
// one bit per signal, signal 1 the lowest); ~0 where it cannot be read.
unsigned long long blocked_mask(pid_t pid) {
    std::string status = proc_file(pid, "status");
    std::size_t at     = status.find("\nSigBlk:");
    return at == std::string::npos ? ~0ULL : std::strtoull(status.c_str() + at + 8, nullptr, 16);
}

unsigned long long mask_of(const std::vector<int> &signals) {
    unsigned long long mask = 0;
    for (int sig : signals)
        mask |= 1ULL << (sig - 1);
    return mask;
}

struct mask_case {
    const char *name;
    std::vector<int> blocked; // at the start
};

void PrintTo(const mask_case &c, std::ostream *os) {
    *os << c.name;
}

// The signal mask is exactly the one the program was started with once the
// wait is over: a signal the caller held back (SIGCONT among them, which the
// wait watches whatever the caller did) stays held back, and no other is
// left held. The terminal's output queue is held full when the key is typed,
// so that the program's last step, writing the reports' taking back, waits
// for the terminal: /proc shows its mask then.
class caller_mask : public testing::TestWithParam<mask_case> {};

TEST_P(caller_mask, comes_back_exactly_after_the_wait) {
    run_options o;
    o.out     = out_to::file;
    o.blocked = GetParam().blocked;
    pty_run run(o);
    ASSERT_TRUE(key_typed_while_output_held(run));
    ASSERT_TRUE(
        run.wait_for([&] { return process_state(run.pid()) == 'S' && waits_to_write(run.pid()); }));
    unsigned long long mask = blocked_mask(run.pid());
    run.release_output();
    EXPECT_EQ(mask, mask_of(GetParam().blocked)) << std::hex << "SigBlk " << mask;
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_EQ(run.output(), expected_chart());
}

const mask_case mask_cases[] = {
    {"none_blocked", {}},
    {"usr2_and_winch_blocked", {SIGUSR2, SIGWINCH}},
    {"cont_and_ttin_blocked", {SIGCONT, SIGTTIN}},
};

INSTANTIATE_TEST_SUITE_P(signals, caller_mask, testing::ValuesIn(mask_cases), case_name);

// Without signalfd (it fails here with EMFILE, as above) the stop was taken
// by the handler and is sent again once the terminal is put back: a
// continue that comes meanwhile still cancels it.
TEST_P(stop_signal_without_signalfd, continued_while_putting_the_terminal_back_goes_on) {
    run_options o = stoppable();
    o.open_files  = 4;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_FALSE(has_signalfd(run.pid())) << "the stops are watched: the handler is not used";
    continued_while_putting_the_terminal_back(run, GetParam().sig);
}

// A background job of two: the program, and a shell's `sleep` in its
// process group, whose pid the shell writes to a file before it starts the
// program (through `launcher`, if any). The sleep is ended with the test.
class job_of_two {
  public:
    explicit job_of_two(const std::string &launcher) {
        char path[] = "/tmp/chart-job-XXXXXX";
        close(mkstemp(path));
        pid_file_        = path;
        options_         = in_background({}, {});
        options_.command = {"sh", "-c", "sleep 60 & echo $! >\"$1\"; exec " + launcher + " \"$0\"",
                            program_path(), pid_file_};
    }
    ~job_of_two() {
        if (other_ > 0 && process_state(other_) != 0)
            kill(other_, SIGKILL);
        unlink(pid_file_.c_str());
    }
    job_of_two(const job_of_two &)            = delete;
    job_of_two &operator=(const job_of_two &) = delete;
    const run_options &options() const {
        return options_;
    }
    // The other member, once the shell has written its pid; -1 before.
    pid_t other() {
        if (other_ <= 0)
            other_ = static_cast<pid_t>(std::atoi(proc_text(pid_file_).c_str()));
        return other_ > 0 ? other_ : -1;
    }

  private:
    static std::string proc_text(const std::string &path) {
        std::string text;
        char buf[64];
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0)
            close(fd);
        return text;
    }
    std::string pid_file_;
    run_options options_;
    pid_t other_ = -1;
};

// Stopping for the terminal stops the whole job, as the terminal itself
// stops a background read (SIGTTIN to the process group): the other member
// stops too, and `fg` continues both.
TEST(background_start, stopping_for_the_terminal_stops_the_whole_job) {
    job_of_two job("");
    pty_run run(job.options());
    ASSERT_TRUE(run.wait_stopped()) << "it did not stop for the terminal";
    ASSERT_TRUE(run.wait_for([&] { return job.other() > 0; })) << "the shell gave no pid";
    ASSERT_EQ(getpgid(job.other()), getpgid(run.pid())) << "not one job";
    EXPECT_TRUE(run.wait_for([&] { return process_state(job.other()) == 'T'; }, 2s))
        << "the job's other member did not stop";
    run.foreground();
    ASSERT_TRUE(run.wait_for_raw());
    EXPECT_TRUE(run.wait_for([&] { return process_state(job.other()) == 'S'; }))
        << "the job's other member was not continued";
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
}

// With SIGTTIN blocked by the caller (the program alone: env blocks it for
// the program) it cannot stop for the terminal and gives 255 at once; the
// job's other member is not sent SIGTTIN either, so it does not stop.
TEST(background_start, with_sigttin_blocked_stops_no_member_of_the_job) {
    job_of_two job("env --block-signal=TTIN");
    pty_run run(job.options());
    bool ended   = run.wait_exit(3s);
    bool stopped = !ended && process_state(run.pid()) == 'T';
    if (!ended)
        run.signal_group(SIGKILL);
    ASSERT_TRUE(ended) << "the program did not end (stopped: " << stopped << ")";
    EXPECT_EQ(exit_code(run), 255);
    ASSERT_GT(job.other(), 0) << "the shell gave no pid";
    EXPECT_FALSE(run.wait_for([&] { return process_state(job.other()) == 'T'; }, 300ms))
        << "the job's other member was stopped";
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), "") << "nothing is written to the terminal";
}

} // namespace
