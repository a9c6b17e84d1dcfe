// The key wait's timing, in a real pseudo-terminal: a lone Esc is told from
// the start of a sequence by the wait after it, a sequence that has begun
// may pause between its bytes, and one whose end never comes is dropped.
// The waits are the decoder's own (doc/key-wait.md and the man page give
// them), measured from what is typed to the exit.
#include "case_name.h"
#include "decode/decoder.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const std::string esc = "\x1b";

// Pieces typed with a pause before each but the first: the program must
// still be waiting at each pause, and end with the status of the whole.
struct timed_case {
    const char *name;
    std::vector<std::string> pieces;
    milliseconds pause;
    int status;
};

// A failure names the case.
void PrintTo(const timed_case &c, std::ostream *os) {
    *os << c.name;
}

class timed : public testing::TestWithParam<timed_case> {};

TEST_P(timed, gives_the_key_of_the_bytes_as_they_came) {
    const timed_case &c = GetParam();
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_raw());
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(c.pause);
            ASSERT_FALSE(run.wait_exit(0ms)) << "ended before piece " << i;
        }
        run.type(c.pieces[i]);
    }
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), c.status);
    EXPECT_EQ(run.left_unread(), "");
}

// The decoder's waits: after a lone Esc, after a control string's
// introducer alone, for an X10 mouse report's bytes after `CSI M`, for a
// digit after `CSI O`, and between the bytes of a sequence that has begun.
constexpr milliseconds esc_wait{decode::lone_esc_wait_ms},
    string_wait{decode::string_introducer_wait_ms}, mouse_wait{decode::mouse_report_wait_ms},
    digit_wait{decode::csi_o_digit_wait_ms}, between_bytes{decode::sequence_wait_ms};

// clang-format off
const timed_case timed_cases[] = {
    // Columns: name, pieces typed, pause before each later piece, exit status.
    {"esc_then_a_sequence_soon_after_is_the_sequence", {esc, "[A"},             esc_wait / 4, 0},
    {"esc_then_a_letter_soon_after_is_alt",            {esc, "a"},              esc_wait / 4, 0},
    {"sequence_may_pause_between_its_bytes",           {esc + "[", "1;5", "B"}, between_bytes - 50ms, 0},
    {"string_may_pause_between_its_bytes",             {esc + "]11;", "rgb:0/0/0\a", "q"}, between_bytes - 50ms, 'q'},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(timing, timed, testing::ValuesIn(timed_cases), case_name);

// Bytes typed at once that are a key by themselves once their wait has
// passed, and not before.
struct lone_case {
    const char *name;
    std::string bytes;
    milliseconds wait;
    int status;
};

// A failure names the case.
void PrintTo(const lone_case &c, std::ostream *os) {
    *os << c.name;
}

class alone : public testing::TestWithParam<lone_case> {};

TEST_P(alone, ends_after_its_wait_and_not_before) {
    const lone_case &c = GetParam();
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_raw());
    auto typed = std::chrono::steady_clock::now();
    run.type(c.bytes);
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), c.status);
    EXPECT_GE(run.exit_time() - typed, c.wait);
    EXPECT_LT(run.exit_time() - typed, c.wait + 150ms);
}

// clang-format off
const lone_case lone_cases[] = {
    // Columns: name, bytes typed, the wait they end after, exit status.
    {"lone_esc",                              esc,       esc_wait,    27},
    // A control string's introducer alone is the Alt key that sends it:
    // Alt+] gives 0.
    {"string_introducer_is_alt_with_its_key", esc + "]", string_wait, 0},
    // Its wait is a lone Esc's, not a sequence's: the reply it would begin
    // comes in one piece, as a key's sequence does after its Esc.
    {"string_introducer_waits_as_a_lone_esc", esc + "]", esc_wait,    0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(timing, alone, testing::ValuesIn(lone_cases), case_name);

// A sequence whose end never comes is dropped once the wait after its last
// byte has passed; the wait goes on, and the next key counts on its own
// (were the sequence still open, `x` would end it as SCO's Ctrl+Shift+F2, 0).
TEST(timing, sequence_cut_short_is_dropped_after_the_wait) {
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_raw());
    run.type(esc + "[11");
    std::this_thread::sleep_for(between_bytes + 100ms);
    ASSERT_FALSE(run.wait_exit(0ms));
    run.type("x");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'x');
    EXPECT_EQ(run.left_unread(), "");
}

// A key that bytes sent with it would make longer: a key typed after the
// wait for them is the next key's, left for the next program, not part of
// the longer one.
struct key_before_case {
    const char *name;
    std::string bytes;
    milliseconds wait;
};

// A failure names the case.
void PrintTo(const key_before_case &c, std::ostream *os) {
    *os << c.name;
}

class key_before : public testing::TestWithParam<key_before_case> {};

TEST_P(key_before, is_the_key_and_the_next_key_stays) {
    const key_before_case &c = GetParam();
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_raw());
    auto typed = std::chrono::steady_clock::now();
    run.type(c.bytes);
    std::this_thread::sleep_for(c.wait + 110ms);
    run.type("a");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 0);
    EXPECT_GE(run.exit_time() - typed, c.wait);
    EXPECT_EQ(run.left_unread(), "a");
}

// clang-format off
const key_before_case key_before_cases[] = {
    // Columns: name, bytes typed, the wait for what would make them longer.
    // `ESC [ M`, st's Ctrl+Delete and SCO's F1, before an X10 mouse report's
    // three bytes
    {"mouse_report_start_alone", esc + "[M", mouse_wait},
    // `ESC [ O`, SCO's F3, before the digit of terminology's `ESC [ O 3 P`
    {"sco_f3_alone",             esc + "[O", digit_wait},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(timing, key_before, testing::ValuesIn(key_before_cases), case_name);

} // namespace
