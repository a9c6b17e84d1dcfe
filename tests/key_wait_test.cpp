// The key wait end to end, in a real pseudo-terminal: exit statuses, type-ahead,
// what is left unread, the terminal's settings and the erase character.
#include "case_name.h"
#include "chart_bytes.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string esc = "\x1b";

std::string repeat(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct key_case {
    const char *name;
    std::string typed;
    int status; // exit status (8 bits)
    std::string lang    = "C.UTF-8";
    unsigned char erase = 0x7F;
    std::string left    = ""; // still queued after the program ends
};

// A failure names the case.
void PrintTo(const key_case &c, std::ostream *os) {
    *os << c.name;
}

class key_press : public testing::TestWithParam<key_case> {};

// Typed during the wait: the status, nothing echoed, the settings put back,
// the terminal's reports asked for and taken back, and the bytes after the
// key left for the next program.
TEST_P(key_press, gives_its_code_and_leaves_the_terminal_as_it_was) {
    const key_case &c = GetParam();
    run_options o;
    o.out   = out_to::file;
    o.lang  = c.lang;
    o.erase = c.erase;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type(c.typed + c.left);
    ASSERT_TRUE(run.wait_exit()) << "the key did not end the wait";
    EXPECT_EQ(exit_code(run), c.status);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
    EXPECT_EQ(run.screen(), push_reports + pop_reports) << "the wait echoes nothing";
    EXPECT_EQ(run.output(), expected_chart()) << "the wait writes nothing to standard output";
    EXPECT_EQ(run.left_unread(), c.left);
}

// clang-format off
const key_case key_cases[] = {
    {"enter",                  "\r",           13},
    {"lone_esc",               esc,            27},
    {"backspace_is_erase",     "\x7f",         8},
    {"bs_is_ctrl_backspace",   "\x08",         127},
    {"del_is_delete_with_bs_erase", "\x7f",    0,   "C.UTF-8", 0x08},
    {"backspace_with_bs_erase", "\x08",        8,   "C.UTF-8", 0x08},
    {"del_is_backspace_with_erase_undefined", "\x7f", 8, "C.UTF-8", 0},
    {"bs_is_ctrl_backspace_with_erase_undefined", "\x08", 127, "C.UTF-8", 0},
    {"printable_erase_is_its_character", "#",  35,  "C.UTF-8", '#'},
    {"del_is_backspace_with_printable_erase", "\x7f", 8, "C.UTF-8", '#'},
    {"tab",                    "\t",           9},
    {"space",                  " ",            32},
    {"ctrl_c_is_a_key",        "\x03",         3},
    {"ctrl_z_is_a_key",        "\x1a",         26},
    {"ctrl_backslash_is_a_key", "\x1c",        28},
    {"ctrl_s_is_a_key",        "\x13",         19},
    {"ctrl_q_is_a_key",        "\x11",         17},
    {"ctrl_v_is_a_key",        "\x16",         22},
    {"ctrl_d_is_a_key",        "\x04",         4},
    {"ctrl_j",                 "\n",           10},
    {"ctrl_space",             std::string(1, '\0'), 0},
    {"letter",                 "a",            97},
    {"capital",                "A",            65},
    {"at_sign",                "@",            64},
    {"f1",                     esc + "OP",     0},
    {"f12",                    esc + "[24~",   0},
    {"linux_console_f1",       esc + "[[A",    0},
    {"terminology_alt_f1",     esc + "[O3P",   0},
    {"up",                     esc + "[A",     0},
    {"ctrl_right",             esc + "[1;5C",  0},
    {"delete",                 esc + "[3~",    0},
    {"shift_tab",              esc + "[Z",     0},
    {"keypad_app_digit",       esc + "Ot",     52},
    {"alt_a",                  esc + "a",      0},
    {"alt_space",              esc + " ",      32},
    {"alt_enter",              esc + "\r",     0},
    {"alt_lbracket",           esc + "[",      0},
    {"utf8_e_acute",           "\xc3\xa9",     233},
    {"utf8_beyond_latin1",     "\xe2\x82\xac", 0},
    {"utf8_locale_by_name",    "\xc3\xa9",     233, "xx_XX.UTF-8"},
    {"utf8_locale_by_name_utf8", "\xc3\xa9",   233, "xx_XX.utf8"},
    {"latin1_locale",          "\xe9",         233, "xx_XX.ISO-8859-1"},
    {"raw_eighth_bit_alt_tab", "\x89",         0},
    {"raw_eighth_bit_alt_space", "\xa0",       32},
    {"c_locale_takes_a_byte",  "\xc3",         0xC3, "C", 0x7F, "\xa9"},
    {"f1_leaves_the_rest",     esc + "OP",     0,   "C.UTF-8", 0x7F, "abc"},
    {"csi_leaves_the_rest",    esc + "[1;5A",  0,   "C.UTF-8", 0x7F, "q\r"},
    {"letter_leaves_the_rest", "x",            120, "C.UTF-8", 0x7F, "yz"},
    {"utf8_leaves_the_rest",   "\xc3\xa9",     233, "C.UTF-8", 0x7F, "\xc3\xa9"},
    {"unknown_sequence_is_skipped", esc + "[99~" + esc + "[?1;2c" + "k", 107},
    {"keypad_5_is_skipped",    esc + "[E" + "m", 109},
    {"long_csi_is_read_whole", esc + "[" + repeat("1;", 2500) + "~" + "k", 107},
    {"long_osc_is_read_whole", esc + "]" + repeat("x", 5000) + esc + "\\" + "k", 107},
    {"x10_mouse_is_skipped",   esc + "[M !!" + "k", 107},
    {"mode_report_is_skipped", esc + "[?2026;2$y" + "k", 107},
    {"kitty_flags_reply_is_skipped", esc + "[?29u" + "k", 107},
    {"color_reply_is_skipped", esc + "]11;rgb:0000/0000/0000\a" + "k", 107},
    {"version_reply_is_skipped", esc + "P>|term(1.0)" + esc + "\\" + "k", 107},
    {"status_reports_are_skipped", esc + "[0n" + esc + "[8;24;80t" + esc + "[32;10;5M" + "k", 107},
    {"lone_alt_rbracket",      esc + "]",      0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(keys, key_press, testing::ValuesIn(key_cases), case_name);

// Typed while the chart is still being written, under the cooked settings:
// the key still gives the code it gives during the wait.
class type_ahead : public testing::TestWithParam<key_case> {};

TEST_P(type_ahead, ends_the_wait_at_once_with_the_same_code) {
    const key_case &c = GetParam();
    run_options o;
    o.type_ahead = c.typed;
    pty_run run(o);
    ASSERT_TRUE(run.wait_exit(5s));
    EXPECT_EQ(exit_code(run), c.status);
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// clang-format off
const key_case type_ahead_cases[] = {
    {"enter",   "\r",          13},
    {"letter",  "a",           97},
    {"ctrl_d",  "\x04",        4},
    {"ctrl_space_looks_like_ctrl_d", std::string(1, '\0'), 4},
    {"f1",      esc + "OP",    0},
    {"utf8",    "\xc3\xa9",    233},
    {"escape",  esc,           27},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(keys, type_ahead, testing::ValuesIn(type_ahead_cases), case_name);

// Raw mode, flag by flag, as the wait needs it: no line editing, no echo,
// no signals or flow control from keys, no literal-next or discard (IEXTEN,
// which the BSDs honour outside canonical mode too), Enter's CR as typed.
struct raw_flag {
    const char *name;
    tcflag_t termios::*field;
    tcflag_t flag;
};

// Columns: name, settings field, flag.
// clang-format off
const raw_flag raw_flags[] = {
    {"ICANON", &termios::c_lflag, ICANON},
    {"ECHO",   &termios::c_lflag, ECHO},
    {"ISIG",   &termios::c_lflag, ISIG},
    {"IEXTEN", &termios::c_lflag, IEXTEN},
    {"IXON",   &termios::c_iflag, IXON},
    {"ICRNL",  &termios::c_iflag, ICRNL},
};
// clang-format on

TEST(key_wait, clears_every_raw_mode_flag_during_the_wait) {
    run_options o;
    o.out = out_to::file;
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    termios during = run.settings();
    for (const raw_flag &f : raw_flags) {
        ASSERT_TRUE(run.initial_settings().*f.field & f.flag) << f.name << " not set before";
        EXPECT_FALSE(during.*f.field & f.flag) << f.name << " still set during the wait";
    }
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'k');
    EXPECT_TRUE(same_settings(run.settings(), run.initial_settings()));
}

// Where the settings cannot be put back, the wait fails with -1 (255)
// whatever key ended it: the terminal is left raw, and the caller must know.
TEST(key_wait, failing_to_put_the_settings_back_gives_255) {
    run_options o;
    o.out = out_to::file;
    // A sanitizer's run time would refuse a library loaded before its own.
    o.env = {"LD_PRELOAD=" RESTORE_FAILS_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"};
    pty_run run(o);
    ASSERT_TRUE(run.wait_for_raw());
    run.type("k");
    ASSERT_TRUE(run.wait_exit());
    ASSERT_FALSE(run.settings().c_lflag & ICANON) << "the settings were put back all the same";
    EXPECT_EQ(exit_code(run), 255);
}

TEST(key_wait, modifier_only_reports_and_unknown_bytes_do_not_end_it) {
    pty_run run(run_options{});
    ASSERT_TRUE(run.wait_for_raw());
    run.type(esc + "[200~" + esc + "[57441u");
    EXPECT_FALSE(run.wait_exit(300ms));
    run.type("z");
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(exit_code(run), 'z');
}

} // namespace
