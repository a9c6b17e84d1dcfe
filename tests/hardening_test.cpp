// The ways out a hostile or unlucky user finds: runs from the background of a
// real shell, every signal that ends or stops the process, closed standard
// descriptors and a file-size limit. Each leaves the terminal as it was.
#include "case_name.h"
#include "chart_bytes.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::size_t count(const std::string &s, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

// The state letter of a process in /proc (R, S, T for stopped, ...), or 0
// when it is gone.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// The child of `parent` that runs this program, or -1.
pid_t program_child(pid_t parent) {
    char *real          = realpath(program_path().c_str(), nullptr);
    std::string program = real ? real : program_path();
    std::free(real);
    pid_t found = -1;
    DIR *dir    = opendir("/proc");
    while (dirent *e = dir ? readdir(dir) : nullptr) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t end = stat.rfind(')');
        if (end == std::string::npos || std::atoi(stat.c_str() + end + 4) != parent) // ") S ppid"
            continue;
        char exe[4096];
        std::string link = "/proc/" + std::to_string(pid) + "/exe";
        ssize_t n        = readlink(link.c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<std::size_t>(n)) == program)
            found = pid;
    }
    if (dir)
        closedir(dir);
    return found;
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

// --- Signals during the wait --------------------------------------------------

struct signal_case {
    const char *name;
    int sig;
};

void PrintTo(const signal_case &c, std::ostream *os) {
    *os << c.name;
}

// A stop from outside, whichever stop signal it is: the terminal is put
// back and the reports taken back before stopping, and both are taken up
// again on SIGCONT.
class stop_signal : public testing::TestWithParam<signal_case> {};

TEST_P(stop_signal, puts_the_terminal_back_and_takes_it_up_again) {
    run_options o;
    o.out         = out_to::file;
    o.job_control = true;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    run.signal(GetParam().sig);
    ASSERT_TRUE(run.wait_stopped());
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports) << "taken back before stopping";
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for_raw());
    ASSERT_TRUE(run.wait_for_screen(pop_reports + push_reports));
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports + push_reports + pop_reports);
}

const signal_case stop_signals[] = {
    {"TSTP", SIGTSTP},
    {"TTIN", SIGTTIN},
    {"TTOU", SIGTTOU},
};

INSTANTIATE_TEST_SUITE_P(signals, stop_signal, testing::ValuesIn(stop_signals), case_name);

// Every signal whose default action ends the process: the terminal is put
// back and the reports taken back, then the same signal ends it. Standard
// output is the terminal, so that SIGPIPE and SIGXFSZ are not ignored.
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

const signal_case file_ending_signals[] = {
    {"TERM", SIGTERM},
    {"HUP", SIGHUP},
    {"INT", SIGINT},
};

INSTANTIATE_TEST_SUITE_P(signals, ending_signal_with_a_file, testing::ValuesIn(file_ending_signals),
                         case_name);

// clang-format off
const signal_case ending_signals[] = {
    {"TERM",    SIGTERM},   {"HUP",    SIGHUP},   {"INT",    SIGINT},
    {"QUIT",    SIGQUIT},
    {"USR1",    SIGUSR1},   {"USR2",   SIGUSR2},  {"ALRM",   SIGALRM},
    {"VTALRM",  SIGVTALRM}, {"PROF",   SIGPROF},  {"XCPU",   SIGXCPU},
    {"XFSZ",    SIGXFSZ},   {"PIPE",   SIGPIPE},  {"PWR",    SIGPWR},
    {"SYS",     SIGSYS},    {"TRAP",   SIGTRAP},  {"ABRT",   SIGABRT},
    {"ILL",     SIGILL},    {"BUS",    SIGBUS},   {"FPE",    SIGFPE},
    {"SEGV",    SIGSEGV},   {"IO",     SIGIO},    {"STKFLT", SIGSTKFLT},
    {"RTMIN",   SIGRTMIN},  {"RTMIN_1", SIGRTMIN + 1},
    {"RTMAX_1", SIGRTMAX - 1}, {"RTMAX", SIGRTMAX},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(signals, every_ending_signal, testing::ValuesIn(ending_signals),
                         case_name);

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

// A signal that is ignored stays ignored during the wait: one the program
// was started with ignored, and the output errors' SIGPIPE and SIGXFSZ when
// standard output is a file. The wait goes on and the key ends it.
struct ignored_case {
    const char *name;
    int sig;
    std::vector<int> ignored; // at the start
};

void PrintTo(const ignored_case &c, std::ostream *os) {
    *os << c.name;
}

class ignored_signal : public testing::TestWithParam<ignored_case> {};

TEST_P(ignored_signal, changes_nothing) {
    run_options o;
    o.out     = out_to::file;
    o.ignored = GetParam().ignored;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    run.signal(GetParam().sig);
    EXPECT_FALSE(run.wait_exit(300ms));
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_EQ(run.output(), expected_chart());
}

const ignored_case ignored_cases[] = {
    {"usr1_ignored_at_start", SIGUSR1, {SIGUSR1}},
    {"rtmin_ignored_at_start", SIGRTMIN, {SIGRTMIN}},
    {"pipe_with_a_file", SIGPIPE, {}},
    {"xfsz_with_a_file", SIGXFSZ, {}},
};

INSTANTIATE_TEST_SUITE_P(signals, ignored_signal, testing::ValuesIn(ignored_cases), case_name);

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
    kill(program_child(run.pid()), SIGTERM); // the program, not strace
    ASSERT_TRUE(run.wait_exit());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "status " << run.status();
    EXPECT_EQ(WTERMSIG(run.status()), SIGTERM);
    EXPECT_EQ(run.screen(), push_reports + pop_reports);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// --- Standard descriptors and output limits -----------------------------------------

// A closed standard descriptor stays closed: the program's own terminal
// descriptor never lands on it, so a closed standard output fails every
// write and the chart never reaches the terminal. The wait works as usual.
struct closed_case {
    const char *name;
    std::vector<int> closed;
};

void PrintTo(const closed_case &c, std::ostream *os) {
    *os << c.name;
}

class closed_descriptor : public testing::TestWithParam<closed_case> {};

TEST_P(closed_descriptor, stays_closed_and_the_wait_works) {
    run_options o;
    o.closed = GetParam().closed;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    for (int fd : GetParam().closed) {
        std::string link = "/proc/" + std::to_string(run.pid()) + "/fd/" + std::to_string(fd);
        EXPECT_NE(access(link.c_str(), F_OK), 0) << "descriptor " << fd << " is open";
    }
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    bool out_closed = std::count(o.closed.begin(), o.closed.end(), 1) > 0;
    EXPECT_EQ(run.screen(), (out_closed ? "" : expected_chart()) + push_reports + pop_reports);
}

const closed_case closed_cases[] = {
    {"stdin", {0}},           {"stdout", {1}}, {"stderr", {2}}, {"stdout_and_stderr", {1, 2}},
    {"all_three", {0, 1, 2}},
};

INSTANTIATE_TEST_SUITE_P(descriptors, closed_descriptor, testing::ValuesIn(closed_cases),
                         case_name);

// A file-size limit set by a real shell (dash counts 512-byte blocks): the
// writes past it fail like any output error, and the status is the key's.
TEST(file_size_limit, cuts_the_chart_and_the_status_is_the_keys) {
    REQUIRE_TOOL("dash");
    run_options o;
    o.out     = out_to::file;
    o.command = {"dash", "-c", "ulimit -f 4 && exec \"$0\"", program_path()};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_EQ(run.output(), expected_chart().substr(0, 4 * 512));
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

} // namespace
