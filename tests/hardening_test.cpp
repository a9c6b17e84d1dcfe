// The ways out a hostile or unlucky user finds in the descriptors: closed
// standard descriptors and a file-size limit. Each leaves the terminal as it
// was. Signals and job control have tests of their own (signals_test.cpp).
#include "case_name.h"
#include "chart_bytes.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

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
