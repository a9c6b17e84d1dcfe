// How the chart reaches the descriptor, seen at the system-call level with
// strace: one write per formatted piece to a terminal, four writes at the
// buffer's flush points to a file or a pipe.
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sizes of the writes to descriptor 1 in an strace log: each line is
// `write(1, "...", N) = R`, R being -1 for a failed write.
std::vector<int> stdout_writes(const std::string &log_path) {
    std::ifstream in(log_path);
    std::vector<int> sizes;
    for (std::string line; std::getline(in, line);) {
        std::size_t result = line.rfind(" = ");
        if (line.rfind("write(1, ", 0) != 0 || result == std::string::npos)
            continue;
        sizes.push_back(std::stoi(line.substr(result + 3)));
    }
    return sizes;
}

class write_pattern : public testing::Test {
  protected:
    void SetUp() override {
        if (!have_tool("strace")) {
            if (tools_required())
                FAIL() << "strace is needed for this test";
            GTEST_SKIP() << "strace is not installed";
        }
        char path[] = "/tmp/chart-strace-XXXXXX";
        close(mkstemp(path));
        log_ = path;
    }
    void TearDown() override {
        if (!log_.empty())
            unlink(log_.c_str());
    }
    run_options traced(out_to out) {
        run_options o;
        o.out    = out;
        o.prefix = {"strace", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", log_};
        // A sanitizer build's leak check cannot run under ptrace and fails the exit.
        o.env = {"ASAN_OPTIONS=detect_leaks=0"};
        return o;
    }
    std::string log_;
};

TEST_F(write_pattern, terminal_gets_one_write_per_formatted_piece) {
    pty_run run(traced(out_to::terminal));
    ASSERT_TRUE(run.wait_for_raw());
    std::vector<int> expected;
    for (int n = 0; n <= 254; ++n) {
        expected.push_back(static_cast<int>(std::to_string(n).size()) + 1); // "N "
        expected.push_back(n == '\n' ? 4 : 3);                              // "= c"
        expected.push_back(2);                                              // CR LF
    }
    std::vector<int> got = stdout_writes(log_);
    EXPECT_EQ(got.size(), 765u);
    EXPECT_EQ(got, expected);
    run.type("\r");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(stdout_writes(log_).size(), 765u) << "nothing more is written at exit";
}

TEST_F(write_pattern, file_and_pipe_get_three_writes_in_the_loop_and_one_at_exit) {
    for (out_to out : {out_to::file, out_to::pipe}) {
        SCOPED_TRACE(out == out_to::file ? "file" : "pipe");
        pty_run run(traced(out));
        ASSERT_TRUE(run.wait_for_raw());
        EXPECT_EQ(stdout_writes(log_), (std::vector<int>{586, 578, 576}));
        run.type("\r");
        ASSERT_TRUE(run.wait_exit());
        EXPECT_EQ(stdout_writes(log_), (std::vector<int>{586, 578, 576, 446}));
    }
}

// The failing writes to a closed pipe are each tried once; nothing is
// retried in a loop and the process is not ended by SIGPIPE.
TEST_F(write_pattern, closed_pipe_writes_fail_quietly) {
    pty_run run(traced(out_to::closed_pipe));
    ASSERT_TRUE(run.wait_for_raw());
    run.type("\r");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_TRUE(WIFEXITED(run.status()));
    std::vector<int> got = stdout_writes(log_);
    EXPECT_EQ(got, (std::vector<int>{-1, -1, -1, -1}));
}

// A terminal that hangs up during the wait: the read fails, and the
// reports asked for are still taken back (the write is tried, though the
// terminal is gone) before the settings are put back.
TEST_F(write_pattern, hang_up_still_takes_the_reports_back) {
    run_options o   = traced(out_to::file);
    o.prefix        = {"strace", "-qq", "-e", "trace=write,ioctl", "-e", "signal=none", "-o", log_};
    o.ignore_sighup = true;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.hang_up();
    ASSERT_TRUE(run.wait_exit());
    std::ifstream in(log_);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);)
        if (line.find("[>29u") != std::string::npos || line.find("[<u") != std::string::npos ||
            line.find("TCSETS") != std::string::npos)
            calls.push_back(line.substr(0, line.find('(')) +
                            (line.find("[>29u") != std::string::npos ? " push"
                             : line.find("[<u") != std::string::npos ? " pop"
                                                                     : " settings"));
    EXPECT_EQ(calls, (std::vector<std::string>{"ioctl settings", "write push", "write pop",
                                               "ioctl settings"}));
    EXPECT_EQ(WEXITSTATUS(run.status()), 255);
}

} // namespace
