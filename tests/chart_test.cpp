// The chart's bytes on standard output: to a file, a pipe and a terminal,
// with and without a terminal for the key wait.
#include "case_name.h"
#include "chart_bytes.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

struct target_case {
    const char *name;
    out_to out;
};

// A failure names the case.
void PrintTo(const target_case &c, std::ostream *os) {
    *os << c.name;
}

class chart_to : public testing::TestWithParam<target_case> {
  protected:
    // Runs the program to the key wait, presses Enter, and returns the bytes
    // that reached standard output.
    std::string chart(std::vector<std::string> args = {}) {
        run_options o;
        o.out  = GetParam().out;
        o.args = std::move(args);
        pty_run run(o);
        EXPECT_TRUE(run.wait_for_raw());
        run.type("\r");
        EXPECT_TRUE(run.wait_exit());
        EXPECT_EQ(exit_code(run), 13);
        if (GetParam().out != out_to::terminal)
            return run.output();
        // The terminal also received the key wait's requests around the wait.
        std::string screen = run.screen();
        std::string tail   = push_reports + pop_reports;
        EXPECT_GE(screen.size(), tail.size());
        EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail);
        return screen.substr(0, screen.size() - tail.size());
    }
};

TEST_P(chart_to, is_exactly_the_whole_chart) {
    std::string got = chart();
    EXPECT_EQ(got.size(), 2186u);
    EXPECT_EQ(got, expected_chart());
}

TEST_P(chart_to, keeps_every_special_byte_as_it_is) {
    std::string got = chart();
    const struct {
        const char *what;
        std::string row;
    } rows[] = {
        {"first row has a NUL", std::string("\r\n0 = \0\r\n", 9).substr(2)},
        {"bell", "\n7 = \a\r\n"},
        {"backspace", "\n8 = \b\r\n"},
        {"tab", "\n9 = \t\r\n"},
        {"row 10 has two line ends", "\n10 = \r\n\r\n11 = "},
        {"lone carriage return", "\n13 = \r\r\n14 = "},
        {"substitute byte", "\n26 = \x1a\r\n"},
        {"delete byte", "\n127 = \x7f\r\n"},
        {"first high byte, not UTF-8", "\n128 = \x80\r\n129 = "},
        {"last row", "\n254 = \xfe\r\n"},
    };
    for (const auto &r : rows)
        EXPECT_NE(got.find(r.row), std::string::npos) << r.what;
    EXPECT_EQ(got.rfind("254 = \xfe\r\n"), got.size() - 9) << "the chart ends with row 254";
    EXPECT_EQ(got.find("255 = "), std::string::npos) << "no row for 255";
    EXPECT_EQ(got.substr(0, 4), "0 = ");
}

TEST_P(chart_to, ignores_command_line_arguments) {
    EXPECT_EQ(chart({"--help", "-x", "255"}), expected_chart());
}

INSTANTIATE_TEST_SUITE_P(targets, chart_to,
                         testing::Values(target_case{"file", out_to::file},
                                         target_case{"pipe", out_to::pipe},
                                         target_case{"terminal", out_to::terminal}),
                         case_name);

// Buffered output stops where the buffer last filled: the tail of the chart
// is written only when the key has been pressed.
TEST(chart_buffering, file_holds_the_chart_up_to_row_205_while_waiting) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    std::string during = run.output();
    EXPECT_EQ(during, expected_chart().substr(0, during.size()));
    EXPECT_EQ(during.size(), chart_written_before_the_wait());
    EXPECT_EQ(during.substr(during.size() - 6), "\r\n205 ");
    run.type("q");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'q');
    EXPECT_EQ(run.output(), expected_chart());
}

TEST(chart_buffering, terminal_has_the_whole_chart_before_the_wait) {
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_screen(push_reports));
    EXPECT_EQ(run.screen(), expected_chart() + push_reports);
    run.type("q");
    ASSERT_TRUE(run.wait_exit());
}

// Output errors stop nothing: no SIGPIPE death, the wait still runs.
TEST(chart_errors, closed_pipe_still_waits_and_exits_with_the_key) {
    run_options o;
    o.out = out_to::closed_pipe;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type("x");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'x');
}

// Without a terminal the wait fails at once with -1 (255 as an 8-bit
// status), and the chart is written all the same.
TEST(chart_errors, no_terminal_gives_255_at_once_after_the_chart) {
    for (out_to target : {out_to::file, out_to::pipe}) {
        run_options o;
        o.out             = target;
        o.controlling_tty = false;
        pty_run run(o);
        ASSERT_TRUE(run.wait_exit(std::chrono::seconds(5)));
        EXPECT_EQ(exit_code(run), 255);
        EXPECT_EQ(run.output(), expected_chart());
    }
}

} // namespace
