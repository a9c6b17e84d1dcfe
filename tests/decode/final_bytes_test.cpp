// Keys named by an escape sequence's final byte: SS3 and CSI with a letter,
// the numbered keys (`CSI n ~` and rxvt's and st's forms), the Linux
// console's F1 to F5, terminology's SS3 inside a CSI.
#include "decode_case.h"

#include "case_name.h"

namespace {

// Columns: name, bytes, options, no more bytes coming, status, bytes used,
// key code, virtual key, and with `more` the wait.
// clang-format off
const decode_case final_byte_cases[] = {
    // SS3 and a final byte: F1-F4, cursor keys, the application keypad
    {"ss3_f1",                esc + "OP",     utf8_del,  false, K, 3, 0,   0x70},
    {"ss3_f4",                esc + "OS",     utf8_del,  false, K, 3, 0,   0x73},
    {"ss3_up",                esc + "OA",     utf8_del,  false, K, 3, 0,   0x26},
    {"ss3_left",              esc + "OD",     utf8_del,  false, K, 3, 0,   0x25},
    {"ss3_home",              esc + "OH",     utf8_del,  false, K, 3, 0,   0x24},
    {"ss3_end",               esc + "OF",     utf8_del,  false, K, 3, 0,   0x23},
    {"konsole_shift_f1",      esc + "O2P",    utf8_del,  false, K, 4, 0,   0x70},
    {"konsole_digit_waits",   esc + "O2",     utf8_del,  false, M, 0, 0,   0, seq_wait},
    {"rxvt_ctrl_up",          esc + "Oa",     utf8_del,  false, K, 3, 0,   0x26},
    {"keypad_app_0",          esc + "Op",     utf8_del,  false, K, 3, 48,  0x60},
    {"keypad_app_9",          esc + "Oy",     utf8_del,  false, K, 3, 57,  0x69},
    {"keypad_app_multiply",   esc + "Oj",     utf8_del,  false, K, 3, 42,  0x6A},
    {"keypad_app_add",        esc + "Ok",     utf8_del,  false, K, 3, 43,  0x6B},
    {"keypad_app_separator",  esc + "Ol",     utf8_del,  false, K, 3, 44,  0x6C},
    {"keypad_app_subtract",   esc + "Om",     utf8_del,  false, K, 3, 45,  0x6D},
    {"keypad_app_decimal",    esc + "On",     utf8_del,  false, K, 3, 46,  0x6E},
    {"keypad_app_divide",     esc + "Oo",     utf8_del,  false, K, 3, 47,  0x6F},
    {"keypad_app_enter",      esc + "OM",     utf8_del,  false, K, 3, 13,  0x0D},
    {"ss3_x_is_f9_not_keypad_equals", esc + "OX", utf8_del, false, K, 3, 0, 0x78},
    {"ss3_unknown",           esc + "Oz",     utf8_del,  false, N, 3, 0,   0},
    {"ss3_then_more_keys",    esc + "OPabc",  utf8_del,  false, K, 3, 0,   0x70},
    // The Linux console's `CSI [ X`
    {"linux_f1",              esc + "[[A",    utf8_del,  false, K, 4, 0,   0x70},
    {"linux_f5",              esc + "[[E",    utf8_del,  false, K, 4, 0,   0x74},
    {"linux_f_waits",         esc + "[[",     utf8_del,  false, M, 0, 0,   0, seq_wait},
    // terminology's Alt+F1 to F4, an SS3 with its modifier after `ESC [`,
    // against SCO's F3, `CSI O` alone
    {"terminology_alt_f1",    esc + "[O3P",   utf8_del,  false, K, 5, 0,   0x70},
    {"terminology_alt_f4",    esc + "[O3S",   utf8_del,  false, K, 5, 0,   0x73},
    {"terminology_alt_f1_waits", esc + "[O3", utf8_del,  false, M, 0, 0,   0, seq_wait},
    {"sco_f3",                esc + "[O",     utf8_del,  true,  K, 3, 0,   0x72},
    {"sco_f3_waits_for_a_digit", esc + "[O",  utf8_del,  false, M, 0, 0,   0, digit_wait},
    {"sco_f3_then_a_letter",  esc + "[Oa",    utf8_del,  false, K, 3, 0,   0x72},
    // CSI and a final byte, with and without modifiers
    {"csi_up",                esc + "[A",     utf8_del,  false, K, 3, 0,   0x26},
    {"csi_down",              esc + "[B",     utf8_del,  false, K, 3, 0,   0x28},
    {"csi_right",             esc + "[C",     utf8_del,  false, K, 3, 0,   0x27},
    {"csi_left",              esc + "[D",     utf8_del,  false, K, 3, 0,   0x25},
    {"csi_home",              esc + "[H",     utf8_del,  false, K, 3, 0,   0x24},
    {"csi_end",               esc + "[F",     utf8_del,  false, K, 3, 0,   0x23},
    {"csi_keypad_5_skipped",  esc + "[E",     utf8_del,  false, K, 3, S,   0x0C},
    {"csi_ctrl_up",           esc + "[1;5A",  utf8_del,  false, K, 6, 0,   0x26},
    {"csi_shift_f1",          esc + "[1;2P",  utf8_del,  false, K, 6, 0,   0x70},
    {"csi_shift_tab",         esc + "[Z",     utf8_del,  false, K, 3, 0,   0x09},
    {"mintty_ctrl_tab",         esc + "[1;5I",  utf8_del,  false, K, 6, 0,   0x09},
    {"mintty_ctrl_shift_tab",   esc + "[1;6I",  utf8_del,  false, K, 6, 0,   0x09},
    {"csi_number_i_is_nothing", esc + "[2I",    utf8_del,  false, N, 4, 0,   0},
    {"csi_unmodified_i_is_nothing", esc + "[1;1I", utf8_del, false, N, 6, 0,  0},
    {"st_shift_end",            esc + "[K",     utf8_del,  false, K, 3, 0,   0x23},
    {"st_ctrl_end",             esc + "[J",     utf8_del,  false, K, 3, 0,   0x23},
    {"st_ctrl_delete",          esc + "[M",     utf8_del,  true,  K, 3, 0,   0x70},
    {"rxvt_shift_up",         esc + "[a",     utf8_del,  false, K, 3, 0,   0x26},
    {"csi_params_wait",       esc + "[1;5",   utf8_del,  false, M, 0, 0,   0, seq_wait},
    // CSI, a number and a final byte: `~`, rxvt's `$ ^ @`, st's `h` and `l`
    {"csi_1_tilde_home",      esc + "[1~",    utf8_del,  false, K, 4, 0,   0x24},
    {"csi_insert",            esc + "[2~",    utf8_del,  false, K, 4, 0,   0x2D},
    {"csi_delete",            esc + "[3~",    utf8_del,  false, K, 4, 0,   0x2E},
    {"csi_4_tilde_end",       esc + "[4~",    utf8_del,  false, K, 4, 0,   0x23},
    {"csi_page_up",           esc + "[5~",    utf8_del,  false, K, 4, 0,   0x21},
    {"csi_page_down",         esc + "[6~",    utf8_del,  false, K, 4, 0,   0x22},
    {"rxvt_home",             esc + "[7~",    utf8_del,  false, K, 4, 0,   0x24},
    {"rxvt_end",              esc + "[8~",    utf8_del,  false, K, 4, 0,   0x23},
    {"csi_f1",                esc + "[11~",   utf8_del,  false, K, 5, 0,   0x70},
    {"csi_f5",                esc + "[15~",   utf8_del,  false, K, 5, 0,   0x74},
    {"csi_f6",                esc + "[17~",   utf8_del,  false, K, 5, 0,   0x75},
    {"csi_f10",               esc + "[21~",   utf8_del,  false, K, 5, 0,   0x79},
    {"csi_f11",               esc + "[23~",   utf8_del,  false, K, 5, 0,   0x7A},
    {"csi_f12",               esc + "[24~",   utf8_del,  false, K, 5, 0,   0x7B},
    {"csi_ctrl_f12",          esc + "[24;5~", utf8_del,  false, K, 7, 0,   0x7B},
    {"csi_shift_delete",      esc + "[3;2~",  utf8_del,  false, K, 6, 0,   0x2E},
    {"rxvt_shift_f3",         esc + "[25~",   utf8_del,  false, K, 5, 0,   0x72},
    {"rxvt_shift_delete",     esc + "[3$",    utf8_del,  false, K, 4, 0,   0x2E},
    {"rxvt_ctrl_delete",      esc + "[3^",    utf8_del,  false, K, 4, 0,   0x2E},
    {"rxvt_ctrl_shift_delete", esc + "[3@",   utf8_del,  false, K, 4, 0,   0x2E},
    {"csi_number_waits",      esc + "[2",     utf8_del,  false, M, 0, 0,   0, seq_wait},
    {"st_insert",               esc + "[4h",               utf8_del, false, K, 4,  0,   0x2D},
    {"st_shift_insert",         esc + "[4l",               utf8_del, false, K, 4,  0,   0x2D},
    {"st_shift_home",           esc + "[2J",    utf8_del,  false, K, 4, 0,   0x24},
    {"st_shift_delete",         esc + "[2K",    utf8_del,  false, K, 4, 0,   0x2E},
    {"csi_other_number_j_is_nothing", esc + "[3J", utf8_del, false, N, 4, 0,  0},
    {"csi_i_is_sco_page_up_not_focus_in", esc + "[I", utf8_del, false, K, 3, 0, 0x21},
    // A terminal family that TERM names reads some bytes its own way
    {"sco_page_down",           esc + "[G",     utf8_del,  false, K, 3, 0,   0x22},
    {"linux_keypad_5_skipped",  esc + "[G",     linux_del, false, K, 3, S,   0x0C},
    {"linux_page_down",         esc + "[6~",    linux_del, false, K, 4, 0,   0x22},
    {"rxvt_shift_f3_by_default", esc + "[25~",  utf8_del,  false, K, 5, 0,   0x72},
    {"dec_f13_skipped",         esc + "[25~",   dec_del,   false, K, 5, S,   0x7C},
    {"dec_f20_skipped",         esc + "[34~",   dec_del,   false, K, 5, S,   0x83},
    {"dec_shift_f13_is_nothing_special", esc + "[25;2~", dec_del, false, K, 7, 0, 0x72},
    {"dec_f6",                  esc + "[17~",   dec_del,   false, K, 5, 0,   0x75},
    {"keypad_4_by_default",     esc + "Ot",     utf8_del,  false, K, 3, 52,  0x64},
    {"vt100_f5",                esc + "Ot",     vt100_bs,  false, K, 3, 0,   0x74},
    {"vt100_f8",                esc + "Ol",     vt100_bs,  false, K, 3, 0,   0x77},
    {"vt100_keypad_0",          esc + "Op",     vt100_bs,  false, K, 3, 48,  0x60},
    {"f2_by_default",           esc + "OQ",     utf8_del,  false, K, 3, 0,   0x71},
    {"putty_keypad_divide",     esc + "OQ",     putty_del, false, K, 3, 47,  0x6F},
    {"putty_keypad_subtract",   esc + "OS",     putty_del, false, K, 3, 45,  0x6D},
    {"putty_f1",                esc + "OP",     putty_del, false, K, 3, 0,   0x70},
    {"putty_keypad_5_skipped",  esc + "[G",     putty_del, false, K, 3, S,   0x0C},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(final_bytes, decoder, testing::ValuesIn(final_byte_cases), case_name);

// A sequence that arrives a byte at a time decodes as it does whole, and each
// prefix asks for more bytes.
TEST(final_bytes, every_prefix_of_a_sequence_asks_for_more) {
    // The five strings take different ways through the decoder: CSI with parameters, CSI with a
    // number and `~`, SS3, the Linux console's `CSI [ X`, and a character of four UTF-8 bytes,
    // which is no escape sequence but is just as incomplete until its last byte. The last one
    // needs options with UTF-8 on, as utf8_del has; read as single bytes, its first byte would not
    // have to wait for others. A string added here must have no shorter key as its beginning, or
    // one of its cuts would rightly give that key.
    for (std::string seq :
         {esc + "[1;5A", esc + "[24~", esc + "OP", esc + "[[B", std::string("\xf0\x9f\x98\x80")}) {
        // The decoder reads unsigned bytes, while a plain char may be signed and 0xf0 negative in
        // it. The pointer leads into seq's own storage, so it holds only for this turn of the loop
        // and as long as seq is not changed.
        auto *bytes = reinterpret_cast<const unsigned char *>(seq.data());
        // The cuts run from one byte to one short of the whole: `ESC O P` is tried as `ESC` and as
        // `ESC O`, the six bytes of `ESC [ 1 ; 5 A` at lengths 1 to 5. Empty input is not tried.
        for (std::size_t n = 1; n < seq.size(); ++n) {
            // Each call gets the bytes from the first one again, so a longer cut does not build on
            // the result of a shorter one. The false says that more bytes may still come; with
            // true, a beginning may have to be settled as it stands, as the table's sco_f3 row
            // shows, where `CSI O` is a key once the input is complete and asks for more while it
            // is not.
            decode_result r = decode_key(bytes, n, false, utf8_del);
            // A cut that fails does not end the loop, so one run shows every length at which a
            // sequence goes wrong. The casts give the two statuses as numbers in the message, and
            // PrintToString writes the escape byte in readable form instead of sending it raw to
            // the screen that shows the failure. How long each cut would wait is not compared
            // here; the table's rows with `more` do that for chosen beginnings.
            EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(decoded::more))
                << testing::PrintToString(seq) << " cut at " << n;
        }
        // Still called with more bytes possible: the last byte alone must complete the key, with
        // no wait for the end of the input.
        decode_result whole = decode_key(bytes, seq.size(), false, utf8_del);
        EXPECT_EQ(static_cast<int>(whole.status), static_cast<int>(decoded::key));
        // A smaller count would leave the rest of the sequence to be read as further keys: `ESC [
        // 2 4 ~` must take all 5 bytes, or a `~` could follow F12 as a key of its own. Which key
        // came out is not compared here.
        EXPECT_EQ(whole.used, seq.size());
    }
}

// The traits of a terminal name: the longest known start of it decides.
struct term_case {
    // Becomes the last part of the test's name through case_name, so it must be unique in the
    // table and hold only letters, digits and underscores: the row for "linux-16color" is
    // therefore called linux_16color.
    const char *name;
    // Handed to traits_of_term as it is. Null stands for a variable that is not set, as getenv
    // reports it, and differs from the empty string; both have a row, and both must give no
    // traits.
    const char *term;
    // The whole set expected, not a minimum: a trait too many fails the row as much as one
    // missing.
    term_traits traits;
};

// What a plain putty name gives, the same pair that putty_del hands to the decoder in the table
// above. Two longer names keep just one of them: "putty-vt100" the `CSI G` trait, "putty-sco" the
// SS3 one.
constexpr term_traits putty_keys = csi_g_is_keypad_5 | ss3_qrs_are_keypad;

// clang-format off
const term_case term_cases[] = {
    // Columns: name, TERM, traits.
    {"unset",              nullptr,           no_traits},
    {"empty",              "",                no_traits},
    {"xterm",              "xterm-256color",  no_traits},
    {"linux",              "linux",           csi_g_is_keypad_5},
    {"linux_16color",      "linux-16color",   csi_g_is_keypad_5},
    {"cygwin",             "cygwin",          csi_g_is_keypad_5},
    {"putty",              "putty-256color",  putty_keys},
    {"putty_minitel",      "putty-m1b",       putty_keys},
    {"putty_vt100_keys",   "putty-vt100",     csi_g_is_keypad_5},
    {"putty_sco_keys",     "putty-sco",       ss3_qrs_are_keypad},
    {"vt100",              "vt100-nav",       vt100_keypad_is_f5_to_f10},
    {"vt220",              "vt220",           dec_f13_to_f20},
    {"vt220_old",          "vt220-old",       no_traits},
    {"vt420_pc_keyboard",  "vt420pc",         no_traits},
    {"screen_in_linux",    "screen.linux",    no_traits},
};
// clang-format on

class term_name : public testing::TestWithParam<term_case> {};

// Only the step from name to traits is checked here; what a trait does to the bytes is left to the
// decoder's table. The rows come in pairs that pull apart: "putty-m1b" has the traits of "putty"
// while "putty-sco" has fewer, "vt220" has a trait and "vt220-old" none, and "screen.linux" gets
// nothing from a known name that stands at its end.
TEST_P(term_name, names_its_traits) {
    // Compared as numbers because a value may be several traits joined by `|`, so one comparison
    // covers the full combination.
    EXPECT_EQ(static_cast<int>(traits_of_term(GetParam().term)),
              static_cast<int>(GetParam().traits));
}

// Makes one test of each row, named like traits/term_name.names_its_traits/vt220; a new row needs
// no other change. The rows are copied when the tests are registered, and their pointers stay good
// because they lead to string literals.
INSTANTIATE_TEST_SUITE_P(traits, term_name, testing::ValuesIn(term_cases), case_name);

} // namespace
