// How the chart reaches the descriptor, seen at the system-call level with
// strace: one write per formatted piece to a terminal, four writes at the
// buffer's flush points to a file or a pipe.
#include "case_name.h"
#include "chart_bytes.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <numeric>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Write sizes as strace shows them.
std::vector<int> sizes(const std::vector<std::size_t> &writes) {
    return std::vector<int>(writes.begin(), writes.end());
}

// A write to descriptor 1: the bytes asked for and what it returned.
struct write_call {
    int asked, result;
};

// The writes to descriptor 1 in an strace log: each line is
// `write(1, "...", N)  = R`, R being -1 for a failed write (with its error
// name after it). A call still under way has no result yet and is left out.
std::vector<write_call> stdout_calls(const std::string &log_path) {
    std::ifstream in(log_path);
    std::vector<write_call> calls;
    for (std::string line; std::getline(in, line);) {
        std::size_t result = line.rfind(" = ");
        if (line.rfind("write(1, ", 0) != 0 || result == std::string::npos)
            continue;
        std::size_t call_end = line.find_last_not_of(' ', result);
        std::size_t asked_at = line.rfind(", ", call_end);
        const char *number   = line.c_str() + result + 3;
        char *after;
        long size = std::strtol(number, &after, 10);
        if (line[call_end] == ')' && after != number && (*after == '\0' || *after == ' '))
            calls.push_back({std::atoi(line.c_str() + asked_at + 2), static_cast<int>(size)});
    }
    return calls;
}

// The results of those writes alone.
std::vector<int> stdout_writes(const std::string &log_path) {
    std::vector<int> sizes;
    for (const write_call &c : stdout_calls(log_path))
        sizes.push_back(c.result);
    return sizes;
}

class write_pattern : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL("strace");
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
        std::vector<int> writes = sizes(buffered_chart_writes());
        EXPECT_EQ(stdout_writes(log_), std::vector<int>(writes.begin(), writes.end() - 1));
        run.type("\r");
        ASSERT_TRUE(run.wait_exit());
        EXPECT_EQ(stdout_writes(log_), writes);
    }
}

// One write of the buffer fails (strace injects the error into the loop's
// first, second or third write): the piece that sent the buffer goes with
// it, the buffer starts again after that piece, and every later write is
// where that fresh buffer fills up, so the writes after the failure move.
class write_pattern_failing : public write_pattern,
                              public testing::WithParamInterface<std::size_t> {};

TEST_P(write_pattern_failing, later_writes_follow_the_fresh_buffer) {
    run_options o = traced(out_to::file);
    o.prefix.insert(o.prefix.end() - 2,
                    {"-e", "inject=write:error=EIO:when=" + std::to_string(GetParam())});
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type("\r");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(stdout_writes(log_), buffered_chart_writes_failing(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(write, write_pattern_failing, testing::Values(1u, 2u, 3u));

// One write takes only part of its bytes: strace makes the write number
// `when` (from 1) return 1 without writing, as a descriptor with room for one
// byte does. The next write carries the rest, from where that one stopped,
// so what arrives is the chart less that one byte: on a terminal, whose
// pieces are written one by one, and on a file, whose buffer is.
struct short_write_case {
    const char *name;
    out_to out;
    std::size_t when;
};

void PrintTo(const short_write_case &c, std::ostream *os) {
    *os << c.name;
}

class write_pattern_short : public write_pattern,
                            public testing::WithParamInterface<short_write_case> {};

TEST_P(write_pattern_short, the_rest_follows_from_where_it_stopped) {
    const short_write_case &c = GetParam();
    run_options o             = traced(c.out);
    o.prefix.insert(o.prefix.end() - 2,
                    {"-e", "inject=write:retval=1:when=" + std::to_string(c.when)});
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type("\r");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 13);
    std::vector<std::size_t> writes;
    if (c.out == out_to::terminal)
        for (const std::string &piece : chart_pieces())
            writes.push_back(as_written(piece).size());
    else
        writes = buffered_chart_writes();
    ASSERT_LT(c.when, writes.size());
    std::size_t at = std::accumulate(writes.begin(), writes.begin() + (c.when - 1), std::size_t{0});
    std::string expected = expected_chart();
    expected.erase(at, 1);
    if (c.out == out_to::terminal)
        EXPECT_TRUE(run.screen() == expected + push_reports + pop_reports)
            << "not the chart less one byte at " << at;
    else
        EXPECT_TRUE(run.output() == expected) << "not the chart less one byte at " << at;
    std::vector<write_call> calls = stdout_calls(log_);
    ASSERT_GT(calls.size(), c.when);
    EXPECT_EQ(calls[c.when - 1].result, 1);
    EXPECT_EQ(calls[c.when].asked, static_cast<int>(writes[c.when - 1]) - 1)
        << "the next write is not the rest";
}

// clang-format off
const short_write_case short_write_cases[] = {
    // Columns: name, standard output, the write that takes one byte.
    {"terminal_number",    out_to::terminal, 1},
    {"terminal_character", out_to::terminal, 2},
    {"terminal_line_end",  out_to::terminal, 3},
    {"file_first_buffer",  out_to::file,     1},
    {"file_second_buffer", out_to::file,     2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(write, write_pattern_short, testing::ValuesIn(short_write_cases),
                         case_name);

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

// A pipe that another process made non-blocking, full when the program
// starts, with a reader that comes late: a write that would block waits until
// the pipe takes it, so the reader gets every byte, in the same writes.
TEST_F(write_pattern, non_blocking_full_pipe_gets_every_byte_in_the_same_writes) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    fcntl(p[1], F_SETFL, O_NONBLOCK);
    std::size_t filled = 0;
    for (std::size_t chunk : {4096, 1}) {
        std::string bytes(chunk, 'x');
        for (ssize_t w; (w = write(p[1], bytes.data(), chunk)) > 0;)
            filled += static_cast<std::size_t>(w);
    }
    run_options o = traced(out_to::given);
    o.out_fd      = p[1];
    pty_run run(o);
    close(p[1]);
    auto refused = [&] {
        std::vector<int> got = stdout_writes(log_);
        return std::count(got.begin(), got.end(), -1) > 0;
    };
    ASSERT_TRUE(run.wait_for(refused)) << "the full pipe never refused a write";

    std::string got;
    auto read_some = [&] {
        char buf[4096];
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
        return n <= 0;
    };
    while (got.size() < filled)
        read_some();
    ASSERT_TRUE(run.wait_for_raw());
    run.type("\r");
    ASSERT_TRUE(run.wait_exit());
    while (!read_some()) {
    }
    close(p[0]);
    EXPECT_EQ(got.size(), filled + expected_chart().size());
    EXPECT_TRUE(got.substr(filled) == expected_chart()) << "the chart arrived changed";
    std::vector<int> writes = stdout_writes(log_);
    writes.erase(std::remove(writes.begin(), writes.end(), -1), writes.end());
    EXPECT_EQ(writes, sizes(buffered_chart_writes()));
}

// A loopback TCP connection that takes little at a time: the smallest
// buffers and segments, so that once it is full a write finds room for only
// part of what it asks. The sending end is non-blocking.
struct narrow_connection {
    int sending = -1, receiving = -1;
    narrow_connection() {
        int smallest = 1, segment = 88;
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        setsockopt(listener, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        sockaddr_in at{};
        at.sin_family      = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size     = sizeof at;
        if (bind(listener, reinterpret_cast<sockaddr *>(&at), size) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size) == 0) {
            sending = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            setsockopt(sending, SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest);
            setsockopt(sending, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
            if (connect(sending, reinterpret_cast<sockaddr *>(&at), size) == 0)
                receiving = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            fcntl(sending, F_SETFL, O_NONBLOCK);
        }
        close(listener);
    }
    ~narrow_connection() {
        for (int fd : {sending, receiving})
            if (fd >= 0)
                close(fd);
    }
    // Writes until no room comes back for a while; the bytes written.
    std::size_t fill() {
        std::size_t filled = 0;
        std::string filler(64, 'x');
        for (pollfd p{sending, POLLOUT, 0};;) {
            for (ssize_t w; (w = write(sending, filler.data(), filler.size())) > 0;)
                filled += static_cast<std::size_t>(w);
            if (poll(&p, 1, 200) == 0)
                return filled;
        }
    }
    // Reads at most a few bytes, if any have come; false at the end.
    bool drain_some(std::string &got) {
        char buf[64];
        ssize_t n = recv(receiving, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
        return n != 0;
    }
};

// Standard output that takes only part of a write (a full, non-blocking
// socket, drained slowly): each write goes on from where the last one
// stopped, and the reader gets the chart exactly. Whether a write comes out
// short depends on how fast the program writes against the drain (under an
// emulator, about one run in four has none), so the run is made again until
// one does; the chart must arrive exactly in every run.
TEST_F(write_pattern, short_writes_are_finished_from_where_they_stopped) {
    constexpr int runs = 6;
    bool short_write   = false;
    for (int attempt = 0; attempt < runs && !short_write; ++attempt) {
        narrow_connection connection;
        ASSERT_GE(connection.receiving, 0) << "no loopback connection";
        std::size_t filled = connection.fill();
        run_options o      = traced(out_to::given);
        o.out_fd           = connection.sending;
        pty_run run(o);
        close(connection.sending);
        connection.sending = -1;

        std::string got;
        ASSERT_TRUE(run.wait_for([&] {
            connection.drain_some(got);
            return !(run.settings().c_lflag & ICANON) && run.screen().ends_with(push_reports);
        }));
        run.type("\r");
        ASSERT_TRUE(run.wait_for([&] { return !connection.drain_some(got); }));
        ASSERT_TRUE(run.wait_exit());
        EXPECT_EQ(exit_code(run), 13);
        ASSERT_EQ(got.size(), filled + expected_chart().size());
        ASSERT_TRUE(got.substr(filled) == expected_chart()) << "the chart arrived changed";
        std::vector<write_call> calls = stdout_calls(log_);
        short_write = std::any_of(calls.begin(), calls.end(), [](const write_call &c) {
            return c.result > 0 && c.result < c.asked;
        });
    }
    EXPECT_TRUE(short_write) << "no write was short in " << runs << " runs";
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
