// A sample of the terminfo rows typed on a real pseudo-terminal with TERM
// and the erase character set as the description has them: the program
// ends with the key's code and leaves the byte typed after it unread, or,
// for a key that gives nothing, goes on to the next key.
#include "pty_harness.h"
#include "terminfo_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The capabilities sampled from each family: F-keys plain and modified,
// an arrow, the editing keys, Backspace, keypad Enter, Shift+Tab, the keypad.
const char *const sampled_caps[] = {"kf1",   "kf5", "kf12", "kf13", "kf25", "kcuu1", "khome",
                                    "kdch1", "kbs", "kent", "kcbt", "ka1",  "kb2",   "kUP5"};

class terminfo_pty : public testing::TestWithParam<std::string> {};

TEST_P(terminfo_pty, the_sampled_keys_end_the_wait_with_their_code) {
    int typed = 0;
    for (const terminfo_row &row : terminfo_rows) {
        if (GetParam() != row.family ||
            std::find_if(std::begin(sampled_caps), std::end(sampled_caps), [&](const char *c) {
                return std::strcmp(c, row.cap) == 0;
            }) == std::end(sampled_caps))
            continue;
        std::string term(row.terminals, std::strcspn(row.terminals, " "));
        SCOPED_TRACE(term + " " + row.cap + " " + testing::PrintToString(row.bytes));
        run_options o;
        o.env   = {"TERM=" + term};
        o.erase = row.erase;
        pty_run run(o);
        ASSERT_TRUE(run.wait_for_raw());
        // A byte after the key: left for the next program, or, after a key
        // that gives nothing, the key that ends the wait. Bytes that may
        // begin a longer report are typed alone and end on the time limit.
        bool alone       = terminfo_may_wait(row.bytes);
        std::string next = alone ? "" : "z";
        run.type(row.bytes + next);
        ASSERT_TRUE(run.wait_exit()) << "the key did not end the wait";
        ASSERT_TRUE(WIFEXITED(run.status()));
        // With TERM naming the description, the key it names there.
        if (row.term_code == key_skip && !alone) {
            EXPECT_EQ(WEXITSTATUS(run.status()), 'z');
            EXPECT_EQ(run.left_unread(), "");
        } else {
            EXPECT_EQ(WEXITSTATUS(run.status()), row.term_code);
            EXPECT_EQ(run.left_unread(), next);
        }
        ++typed;
    }
    EXPECT_GT(typed, 0);
}

INSTANTIATE_TEST_SUITE_P(terminfo, terminfo_pty, testing::ValuesIn(terminfo_families()),
                         [](const auto &info) { return terminfo_test_name(info.param); });

} // namespace
