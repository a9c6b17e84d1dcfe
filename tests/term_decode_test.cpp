// The terminal decoder: byte sequences as terminals send them, and the key
// events (and so the key codes) they give.
#include "case_name.h"
#include "key_table.h"
#include "decode/decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first member is the byte the terminal's erase key sends, the second says whether bytes from
// 0x80 up are read as UTF-8. With 0x7F as the erase byte, `\x7f` is Backspace (code 8) and `\x08`
// is left to mean Ctrl+Backspace (code 127).
constexpr decode_options utf8_del{0x7F, true};
// The same erase byte with UTF-8 off, so each high byte is a character of its own. The bytes
// `\xc3\xa9` give one key of one byte with code 0xC3 here, where `utf8_del` takes both bytes and
// gives 233.
constexpr decode_options latin_del{0x7F, false};
// With 0x08 as the erase byte the two roles are not simply swapped: `\x08` becomes Backspace (code
// 8), but `\x7f` becomes the Delete key, virtual key 0x2E with code 0, and not Ctrl+Backspace.
constexpr decode_options utf8_bs{0x08, true};

// One row of a table: the input, and what a single call to the decoder must give back for it. The
// tables fill the members by position, so the order here is the column order, and a change to it
// means a change to every row.
struct decode_case {
    const char *name;
    // A std::string and not a pointer, because the length has to travel with the bytes: Ctrl+Space
    // is a single zero byte, written `std::string(1, '\0')`, and a plain literal would turn into
    // an empty string. In the rows, a hex escape followed by a hex digit must be split, as in
    // `"\xc3" "a"`, or the compiler reads on into the `a`.
    std::string bytes;
    decode_options options;
    // True says that no more bytes are coming, which forces a decision on input that could still
    // grow. The bytes `\xe2\x82` ask for more when this is false; when it is true the first byte
    // alone becomes a key with code 0xE2 and the second stays for the next call.
    bool complete;
    // Compared before anything else, since it decides which of the members below mean something.
    decoded status;
    // The length of the first key or sequence only, not of the input: `ESC OPabc` has six bytes
    // and uses three. Three Escs in a row use two, as Alt+Esc, and leave the last one, which may
    // begin another sequence.
    std::size_t used; // with `more`: 0
    // Zero is a real expectation here, not a missing one: arrows, function keys and most Alt
    // combinations have code 0, and so does Ctrl+Space. The virtual key is what tells such rows
    // apart.
    int code;         // key_code of the event, with `key`
    // Separates keys that share a code: Ctrl+J and Ctrl+Enter both give 10, but with 0x4A and
    // 0x0D. It is 0 for a character that has a code and no key of its own in these tables, such as
    // 233 for e acute.
    std::uint16_t vk; // with `key`
};

// Tests are named by their case.
void PrintTo(const decode_case &c, std::ostream *os) {
    *os << c.name;
}

// Holds no state, so the rows do not depend on each other or on their order. It exists to carry
// the parameter type. Each table runs only through its own INSTANTIATE_TEST_SUITE_P line, so a new
// table needs one too, with a prefix not yet used for this fixture. Googletest also wants the test
// names within one instantiation to be unique and made of letters, digits and underscores.
class decoder : public testing::TestWithParam<decode_case> {};

// Runs once for each row of each instantiated table. It makes one call on the row's bytes and
// looks only at the first result, so whatever follows the first key shows up just as a `used`
// smaller than the input.
TEST_P(decoder, decodes_the_first_key) {
    // A reference is enough: googletest keeps the parameter alive for the whole test, and with it
    // the string that the pointer below looks into.
    const decode_case &c = GetParam();
    // The decoder takes unsigned bytes. Where plain char is signed, 0xC3 would read as a negative
    // number; looking at the same storage as unsigned char is allowed by the language and copies
    // nothing.
    auto *bytes          = reinterpret_cast<const unsigned char *>(c.bytes.data());
    // The size is passed apart from the pointer, so a zero byte counts as input like any other.
    decode_result r      = decode_key(bytes, c.bytes.size(), c.complete, c.options);
    // Stops the row here on a mismatch, because the byte count and the event would be judged
    // against the wrong kind of result. The casts to int make a failure print plain numbers.
    ASSERT_EQ(static_cast<int>(r.status), static_cast<int>(c.status));
    // Checked for every status. With `more` it must be 0, so that the same bytes can be offered
    // again once the rest has come. With `nothing` it must cover what is to be dropped: `ESC [1`
    // followed by Enter uses three bytes, and the Enter is kept as a key of its own.
    EXPECT_EQ(r.used, c.used);
    // In rows that expect `more` or `nothing` the last two columns are only fillers and are not
    // compared.
    if (c.status == decoded::key) {
        // The code is not read from the result but worked out from the event, so this checks the
        // decoder and the key table together. On a German layout Shift+2 arrives as `ESC
        // [50:34;2;34u`, with the text 34, a double quote; the expected code is still 64, the `@`
        // that Shift+2 gives by the table.
        EXPECT_EQ(key_code(r.event), c.code);
        // The only check that tells Up from Delete, as both have code 0: the first must be 0x26,
        // the second 0x2E. Modifiers are not compared by themselves, so Up and Ctrl+Up expect the
        // same pair.
        EXPECT_EQ(r.event.vk, c.vk);
    }
}

// A std::string, so that `esc + "[A"` joins the two; two literals cannot be added. Keeping Esc
// apart also stops its hex escape from swallowing a following hex digit, as in `esc + "a"`. It has
// to stay above the tables, because objects in one file are initialized in the order they are
// defined and the rows are built from it.
const std::string esc = "\x1b";
// Rows with this status are the only ones whose code and virtual key are compared.
constexpr auto K      = decoded::key;
// Every row with this status has the "no more bytes" column false and uses 0 bytes. The tables
// often repeat the same bytes with that column true to pin down the other half of the rule: a lone
// Esc then becomes the Esc key, and `ESC [1;5` becomes `nothing` with all five bytes used.
constexpr auto M      = decoded::more;
// A result with no key but with bytes used: every such row expects a count above 0, so a reader
// that drops `used` bytes gets past the sequence. In `ESC [99~x` five bytes go and the `x` is left
// to be read as a key. Strings such as OSC replies are treated alike, up to and including their
// terminator when it is there.
constexpr auto N      = decoded::nothing;
// Not the same as code 0. A key with code 0 is still a key press, like an arrow; this value marks
// an event that was decoded but is to be passed over, such as a lone Shift, F13 or a key release.
// For the letter `a`, `ESC [97;1:3u` is a release and gives this value, while the repeat `ESC
// [97;1:2u` gives 97. The virtual key is filled in and compared in both.
constexpr int S       = key_skip;

// Columns: name, bytes, options, no more bytes coming, status, bytes used,
// key code, virtual key.
// clang-format off
const decode_case cases[] = {
    // Single bytes
    {"enter",                 "\r",           utf8_del,  false, K, 1, 13,  0x0D},
    {"tab",                   "\t",           utf8_del,  false, K, 1, 9,   0x09},
    {"space",                 " ",            utf8_del,  false, K, 1, 32,  0x20},
    {"erase_del_is_backspace", "\x7f",        utf8_del,  false, K, 1, 8,   0x08},
    {"bs_is_ctrl_backspace",  "\x08",         utf8_del,  false, K, 1, 127, 0x08},
    {"erase_bs_is_backspace", "\x08",         utf8_bs,   false, K, 1, 8,   0x08},
    {"del_is_delete_with_bs_erase", "\x7f",   utf8_bs,   false, K, 1, 0,   0x2E},
    {"ctrl_c",                "\x03",         utf8_del,  false, K, 1, 3,   0x43},
    {"ctrl_j",                "\n",           utf8_del,  false, K, 1, 10,  0x4A},
    {"ctrl_s",                "\x13",         utf8_del,  false, K, 1, 19,  0x53},
    {"ctrl_z",                "\x1a",         utf8_del,  false, K, 1, 26,  0x5A},
    {"ctrl_space",            std::string(1, '\0'), utf8_del, false, K, 1, 0, 0x20},
    {"ctrl_backslash",        "\x1c",         utf8_del,  false, K, 1, 28,  0xDC},
    {"ctrl_rbracket",         "\x1d",         utf8_del,  false, K, 1, 29,  0xDD},
    {"ctrl_6",                "\x1e",         utf8_del,  false, K, 1, 30,  0x36},
    {"ctrl_minus",            "\x1f",         utf8_del,  false, K, 1, 31,  0xBD},
    {"letter",                "a",            utf8_del,  false, K, 1, 97,  0x41},
    {"capital",               "Z",            utf8_del,  false, K, 1, 90,  0x5A},
    {"digit",                 "7",            utf8_del,  false, K, 1, 55,  0x37},
    {"at_is_shift_2",         "@",            utf8_del,  false, K, 1, 64,  0x32},
    {"paren_is_shift_0",      ")",            utf8_del,  false, K, 1, 41,  0x30},
    {"caret_is_shift_6",      "^",            utf8_del,  false, K, 1, 94,  0x36},
    {"tilde",                 "~",            utf8_del,  false, K, 1, 126, 0xC0},
    {"pipe",                  "|",            utf8_del,  false, K, 1, 124, 0xDC},
    {"question",              "?",            utf8_del,  false, K, 1, 63,  0xBF},
    {"quote",                 "\"",           utf8_del,  false, K, 1, 34,  0xDE},
    {"only_the_first_key",    "ab",           utf8_del,  false, K, 1, 97,  0x41},
    // Characters beyond ASCII
    {"utf8_e_acute",          "\xc3\xa9",     utf8_del,  false, K, 2, 233, 0},
    {"utf8_y_diaeresis",      "\xc3\xbf",     utf8_del,  false, K, 2, 255, 0},
    {"utf8_nbsp",             "\xc2\xa0",     utf8_del,  false, K, 2, 160, 0},
    {"utf8_euro_has_no_code", "\xe2\x82\xac", utf8_del,  false, K, 3, 0,   0x41},
    {"utf8_emoji_has_no_code", "\xf0\x9f\x98\x80", utf8_del, false, K, 4, 0, 0x41},
    {"utf8_partial_waits",    "\xe2\x82",     utf8_del,  false, M, 0, 0,   0},
    {"utf8_partial_at_end",   "\xe2\x82",     utf8_del,  true,  K, 1, 0xE2, 0},
    {"utf8_broken_by_ascii",  "\xc3" "a",     utf8_del,  false, K, 1, 0xC3, 0},
    {"utf8_stray_continuation", "\xa9",       utf8_del,  false, K, 1, 0xA9, 0},
    {"utf8_overlong",         "\xc0\x80",     utf8_del,  false, K, 1, 0xC0, 0},
    {"utf8_surrogate",        "\xed\xa0\x80", utf8_del,  false, K, 1, 0xED, 0},
    {"latin_byte",            "\xe9",         latin_del, false, K, 1, 233, 0},
    {"latin_two_bytes",       "\xc3\xa9",     latin_del, false, K, 1, 0xC3, 0},
    // Esc and Alt
    {"lone_esc_waits",        esc,            utf8_del,  false, M, 0, 0,   0},
    {"lone_esc",              esc,            utf8_del,  true,  K, 1, 27,  0x1B},
    {"alt_a",                 esc + "a",      utf8_del,  false, K, 2, 0,   0x41},
    {"alt_space",             esc + " ",      utf8_del,  false, K, 2, 32,  0x20},
    {"alt_enter",             esc + "\r",     utf8_del,  false, K, 2, 0,   0x0D},
    {"alt_backspace",         esc + "\x7f",   utf8_del,  false, K, 2, 0,   0x08},
    {"alt_e_acute",           esc + "\xc3\xa9", utf8_del, false, K, 3, 233, 0},
    {"alt_esc",               esc + esc,      utf8_del,  true,  K, 2, 0,   0x1B},
    {"alt_esc_waits",         esc + esc,      utf8_del,  false, M, 0, 0,   0},
    {"three_escs",            esc + esc + esc, utf8_del, false, K, 2, 0,   0x1B},
    {"alt_up",                esc + esc + "[A", utf8_del, false, K, 4, 0,  0x26},
    {"alt_lbracket_at_end",   esc + "[",      utf8_del,  true,  K, 2, 0,   0xDB},
    {"csi_start_waits",       esc + "[",      utf8_del,  false, M, 0, 0,   0},
    {"alt_shift_o_at_end",    esc + "O",      utf8_del,  true,  K, 2, 0,   0x4F},
    {"ss3_start_waits",       esc + "O",      utf8_del,  false, M, 0, 0,   0},
    {"alt_lbracket_then_ctrl", esc + "[\x03", utf8_del,  false, K, 2, 0,   0xDB},
    // SS3 forms
    {"ss3_f1",                esc + "OP",     utf8_del,  false, K, 3, 0,   0x70},
    {"ss3_f4",                esc + "OS",     utf8_del,  false, K, 3, 0,   0x73},
    {"ss3_up",                esc + "OA",     utf8_del,  false, K, 3, 0,   0x26},
    {"ss3_left",              esc + "OD",     utf8_del,  false, K, 3, 0,   0x25},
    {"ss3_home",              esc + "OH",     utf8_del,  false, K, 3, 0,   0x24},
    {"ss3_end",               esc + "OF",     utf8_del,  false, K, 3, 0,   0x23},
    {"konsole_shift_f1",      esc + "O2P",    utf8_del,  false, K, 4, 0,   0x70},
    {"konsole_digit_waits",   esc + "O2",     utf8_del,  false, M, 0, 0,   0},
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
    // CSI forms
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
    {"rxvt_shift_up",         esc + "[a",     utf8_del,  false, K, 3, 0,   0x26},
    {"linux_f1",              esc + "[[A",    utf8_del,  false, K, 4, 0,   0x70},
    {"linux_f5",              esc + "[[E",    utf8_del,  false, K, 4, 0,   0x74},
    {"linux_f_waits",         esc + "[[",     utf8_del,  false, M, 0, 0,   0},
    {"csi_params_wait",       esc + "[1;5",   utf8_del,  false, M, 0, 0,   0},
    {"csi_number_waits",      esc + "[2",     utf8_del,  false, M, 0, 0,   0},
    // Well-formed sequences that name no key are consumed whole
    {"csi_unknown_number",    esc + "[99~",   utf8_del,  false, N, 5, 0,   0},
    {"csi_i_is_sco_page_up_not_focus_in", esc + "[I", utf8_del, false, K, 3, 0, 0x21},
    {"csi_paste_start",       esc + "[200~",  utf8_del,  false, N, 6, 0,   0},
    {"csi_device_report",     esc + "[?1;2c", utf8_del,  false, N, 7, 0,   0},
    {"csi_mouse_sgr",         esc + "[<0;10;5M", utf8_del, false, N, 10, 0, 0},
    {"csi_huge_number",       esc + "[99999999999999999999~", utf8_del, false, N, 23, 0, 0},
    {"csi_unknown_then_key",  esc + "[99~x",  utf8_del,  false, N, 5, 0,   0},
    {"csi_cut_off_at_end",    esc + "[1;5",   utf8_del,  true,  N, 5, 0,   0},
    {"csi_broken_by_control", esc + "[1\r",   utf8_del,  false, N, 3, 0,   0},
};
// clang-format on

// The kitty keyboard protocol and xterm's modifyOtherKeys, as kitty 0.26
// and xterm 379 send them.
// clang-format off
const decode_case report_cases[] = {
    {"kitty_esc",               esc + "[27u",              utf8_del, false, K, 5,  27,  0x1B},
    {"kitty_esc_numlock",       esc + "[27;129u",          utf8_del, false, K, 9,  27,  0x1B},
    {"kitty_enter",             esc + "[13u",              utf8_del, false, K, 5,  13,  0x0D},
    {"kitty_ctrl_enter",        esc + "[13;5u",            utf8_del, false, K, 7,  10,  0x0D},
    {"kitty_backspace",         esc + "[127u",             utf8_del, false, K, 6,  8,   0x08},
    {"kitty_ctrl_backspace",    esc + "[127;5u",           utf8_del, false, K, 8,  127, 0x08},
    {"kitty_tab",               esc + "[9u",               utf8_del, false, K, 4,  9,   0x09},
    {"kitty_shift_tab",         esc + "[9;2u",             utf8_del, false, K, 6,  0,   0x09},
    {"kitty_letter",            esc + "[97;;97u",          utf8_del, false, K, 9,  97,  0x41},
    {"kitty_letter_caps_lock",  esc + "[97;65;65u",        utf8_del, false, K, 11, 65,  0x41},
    {"kitty_shift_letter",      esc + "[97:65;2;65u",      utf8_del, false, K, 13, 65,  0x41},
    {"kitty_letter_no_text",    esc + "[97u",              utf8_del, false, K, 5,  97,  0x41},
    {"kitty_text_of_two",       esc + "[97;;97:98u",       utf8_del, false, K, 12, 97,  0x41},
    {"kitty_shift_2",           esc + "[50:64;2;64u",      utf8_del, false, K, 13, 64,  0x32},
    {"kitty_shift_2_german",    esc + "[50:34;2;34u",      utf8_del, false, K, 13, 64,  0x32},
    {"kitty_shift_7_german",    esc + "[55:47;2;47u",      utf8_del, false, K, 13, 38,  0x37},
    {"kitty_cyrillic_by_base",  esc + "[1092::97;;1092u",  utf8_del, false, K, 17, 0,   0x41},
    {"kitty_shift_cyrillic",    esc + "[1092:1060:97;2;1060u", utf8_del, false, K, 22, 65, 0x41},
    {"kitty_e_acute",           esc + "[233;;233u",        utf8_del, false, K, 11, 233, 0},
    {"kitty_space",             esc + "[32;;32u",          utf8_del, false, K, 9,  32,  0x20},
    {"kitty_ctrl_space",        esc + "[32;5u",            utf8_del, false, K, 7,  0,   0x20},
    {"kitty_alt_space",         esc + "[32;3u",            utf8_del, false, K, 7,  32,  0x20},
    {"kitty_alt_a",             esc + "[97;3u",            utf8_del, false, K, 7,  0,   0x41},
    {"kitty_ctrl_c",            esc + "[99;5u",            utf8_del, false, K, 7,  3,   0x43},
    {"kitty_ctrl_shift_c",      esc + "[99:67;6u",         utf8_del, false, K, 10, 3,   0x43},
    {"kitty_ctrl_1_is_skipped", esc + "[49;5u",            utf8_del, false, K, 7,  S,   0x31},
    {"kitty_lone_shift",        esc + "[57441u",           utf8_del, false, K, 8,  S,   0x10},
    {"kitty_lone_ctrl",         esc + "[57442;5u",         utf8_del, false, K, 10, S,   0x11},
    {"kitty_lone_right_alt",    esc + "[57449;3u",         utf8_del, false, K, 10, S,   0x12},
    {"kitty_num_lock_key",      esc + "[57360;129u",       utf8_del, false, K, 12, S,   0x90},
    {"kitty_caps_lock_key",     esc + "[57358u",           utf8_del, false, K, 8,  S,   0x14},
    {"kitty_kp0_num_lock",      esc + "[57399;129;48u",    utf8_del, false, K, 15, 48,  0x60},
    {"kitty_kp5_num_lock",      esc + "[57404;129;53u",    utf8_del, false, K, 15, 53,  0x65},
    {"kitty_kp9_num_lock",      esc + "[57408;129;57u",    utf8_del, false, K, 15, 57,  0x69},
    {"kitty_kp_decimal_lock",   esc + "[57409;129;46u",    utf8_del, false, K, 15, 46,  0x6E},
    {"kitty_kp0_no_lock",       esc + "[57399u",           utf8_del, false, K, 8,  48,  0x60},
    {"kitty_kp_decimal_no_lock", esc + "[57409u",          utf8_del, false, K, 8,  46,  0x6E},
    {"kitty_kp5_no_lock",       esc + "[57404u",           utf8_del, false, K, 8,  53,  0x65},
    {"kitty_kp_begin",          esc + "[57427u",           utf8_del, false, K, 8,  S,   0x0C},
    {"kitty_kp_delete",         esc + "[57426u",           utf8_del, false, K, 8,  0,   0x2E},
    {"kitty_kp_up",             esc + "[57419u",           utf8_del, false, K, 8,  0,   0x26},
    {"kitty_kp_enter",          esc + "[57414;129u",       utf8_del, false, K, 12, 13,  0x0D},
    {"kitty_kp_multiply",       esc + "[57411;129;42u",    utf8_del, false, K, 15, 42,  0x6A},
    {"kitty_kp_divide_no_text", esc + "[57410u",           utf8_del, false, K, 8,  47,  0x6F},
    {"kitty_kp_separator",      esc + "[57416;129;44u",    utf8_del, false, K, 15, 44,  0x6C},
    {"kitty_kp_equal",          esc + "[57415;129;61u",    utf8_del, false, K, 15, 61,  0},
    {"kitty_delete",            esc + "[3~",               utf8_del, false, K, 4,  0,   0x2E},
    {"kitty_delete_num_lock",   esc + "[3;129~",           utf8_del, false, K, 8,  46,  0x2E},
    {"kitty_shift_delete_lock", esc + "[3;130~",           utf8_del, false, K, 8,  46,  0x2E},
    {"kitty_ctrl_delete_lock",  esc + "[3;133~",           utf8_del, false, K, 8,  0,   0x2E},
    {"kitty_f1_num_lock",       esc + "[1;129P",           utf8_del, false, K, 8,  0,   0x70},
    {"kitty_f3",                esc + "[13~",              utf8_del, false, K, 5,  0,   0x72},
    {"kitty_f13_is_skipped",    esc + "[57376u",           utf8_del, false, K, 8,  S,   0x7C},
    {"kitty_f35_is_skipped",    esc + "[57398u",           utf8_del, false, K, 8,  S,   0},
    {"kitty_media_key",         esc + "[57428u",           utf8_del, false, N, 8,  0,   0},
    {"kitty_release",           esc + "[97;1:3u",          utf8_del, false, K, 9,  S,   0x41},
    {"kitty_repeat",            esc + "[97;1:2u",          utf8_del, false, K, 9,  97,  0x41},
    {"kitty_press_event",       esc + "[97;1:1;97u",       utf8_del, false, K, 12, 97,  0x41},
    {"csi_u_alone_is_sco_ctrl_f11", esc + "[u",            utf8_del, false, K, 3,  0,   0x7A},
    {"kitty_no_code_mods",      esc + "[;5u",              utf8_del, false, N, 5,  0,   0},
    {"kitty_huge_code",         esc + "[99999999999u",     utf8_del, false, N, 14, 0,   0},
    {"kitty_cut_off",           esc + "[57399;12",         utf8_del, false, M, 0,  0,   0},
    {"xterm_ctrl_enter",        esc + "[27;5;13~",         utf8_del, false, K, 10, 10,  0x0D},
    {"xterm_alt_a",             esc + "[27;3;97~",         utf8_del, false, K, 10, 0,   0x41},
    {"xterm_shift_at",          esc + "[27;2;64~",         utf8_del, false, K, 10, 64,  0x32},
    {"xterm_ctrl_1_is_skipped", esc + "[27;5;49~",         utf8_del, false, K, 10, S,   0x31},
    {"xterm_ctrl_space",        esc + "[27;5;32~",         utf8_del, false, K, 10, 0,   0x20},
    {"xterm_alt_space",         esc + "[27;3;32~",         utf8_del, false, K, 10, 32,  0x20},
    {"xterm_ctrl_shift_a",      esc + "[27;6;65~",         utf8_del, false, K, 10, 1,   0x41},
    {"xterm_ctrl_tab",          esc + "[27;5;9~",          utf8_del, false, K, 9,  0,   0x09},
    {"xterm_alt_backspace",     esc + "[27;3;127~",        utf8_del, false, K, 11, 0,   0x08},
    {"csi_27_alone_is_nothing", esc + "[27~",              utf8_del, false, N, 5,  0,   0},
};
// clang-format on

// What real terminals send for keys the decoder once got wrong, as the
// real-terminal matrix (tests/terminals) captured them.
// clang-format off
const decode_case terminal_cases[] = {
    // st's Insert sets insert mode: `CSI 4 h`; Shift+Insert resets it.
    {"st_insert",               esc + "[4h",               utf8_del, false, K, 4,  0,   0x2D},
    {"st_shift_insert",         esc + "[4l",               utf8_del, false, K, 4,  0,   0x2D},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(terminals, decoder, testing::ValuesIn(terminal_cases), case_name);

// Replies and reports that an earlier program's query can leave queued, or
// that the terminal sends unasked: each is read whole and names no key, and
// a lone introducer is still the Alt key that sends it.
// clang-format off
const decode_case reply_cases[] = {
    {"x10_mouse",               esc + "[M !!",             utf8_del, false, N, 6,  0,   0},
    {"x10_mouse_high_bytes",    esc + "[M \xff\xfe",       latin_del, false, N, 6, 0,   0},
    {"x10_mouse_waits",         esc + "[M !",              utf8_del, false, M, 0,  0,   0},
    {"x10_mouse_cut_short",     esc + "[M !",              utf8_del, true,  N, 5,  0,   0},
    {"mode_report_private",     esc + "[?2026;2$y",        utf8_del, false, N, 11, 0,   0},
    {"mode_report_ansi",        esc + "[20;2$y",           utf8_del, false, N, 8,  0,   0},
    {"mode_report_waits",       esc + "[?2026;2$",         utf8_del, false, M, 0,  0,   0},
    {"device_status_ok",        esc + "[0n",               utf8_del, false, N, 4,  0,   0},
    {"window_size_report",      esc + "[8;24;80t",         utf8_del, false, N, 10, 0,   0},
    {"in_band_resize",          esc + "[48;24;80;480;800t", utf8_del, false, N, 19, 0,  0},
    {"terminal_parameters",     esc + "[2;1;1;112;112;1;0x", utf8_del, false, N, 20, 0, 0},
    {"urxvt_mouse",             esc + "[32;10;5M",         utf8_del, false, N, 10, 0,   0},
    {"csi_with_intermediate",   esc + "[2 q",              utf8_del, false, N, 5,  0,   0},
    {"csi_parameter_after_intermediate", esc + "[1 2~",    utf8_del, false, N, 6,  0,   0},
    {"osc_color_bel",           esc + "]11;rgb:0000/0000/0000\a", utf8_del, false, N, 24, 0, 0},
    {"osc_color_st",            esc + "]10;rgb:ffff/ffff/ffff" + esc + "\\", utf8_del, false, N, 25, 0, 0},
    {"osc_with_utf8_title",     esc + "]l\xc3\xa9t\xc3\xa9" + esc + "\\", utf8_del, false, N, 10, 0, 0},
    {"dcs_version",             esc + "P>|term(1.0)" + esc + "\\", utf8_del, false, N, 15, 0, 0},
    {"dcs_setting_report",      esc + "P1$r0m" + esc + "\\", utf8_del, false, N, 9, 0,  0},
    {"apc_graphics_reply",      esc + "_Gi=1;OK" + esc + "\\", utf8_del, false, N, 11, 0, 0},
    {"pm_string",               esc + "^note" + esc + "\\",  utf8_del, false, N, 8, 0,   0},
    {"sos_string",              esc + "Xnote" + esc + "\\",  utf8_del, false, N, 8, 0,   0},
    {"string_then_key",         esc + "]0;t\ak",           utf8_del, false, N, 6,  0,   0},
    {"string_waits_for_st",     esc + "]11;rgb:00",        utf8_del, false, M, 0,  0,   0},
    {"string_waits_after_esc",  esc + "]11;x" + esc,       utf8_del, false, M, 0,  0,   0},
    {"string_cut_short",        esc + "]11;rgb:00",        utf8_del, true,  N, 11, 0,   0},
    {"string_cut_short_at_esc", esc + "]11;x" + esc,       utf8_del, true,  N, 6,  0,   0},
    {"string_broken_by_enter",  esc + "]11\r",             utf8_del, false, N, 4,  0,   0},
    {"string_broken_by_esc",    esc + "]1" + esc + "a",    utf8_del, false, N, 3,  0,   0},
    {"alt_rbracket_waits",      esc + "]",                 utf8_del, false, M, 0,  0,   0},
    {"alt_rbracket",            esc + "]",                 utf8_del, true,  K, 2,  0,   0xDD},
    {"alt_rbracket_then_enter", esc + "]\r",               utf8_del, false, K, 2,  0,   0xDD},
    {"alt_shift_p",             esc + "P",                 utf8_del, true,  K, 2,  0,   0x50},
    {"alt_underscore",          esc + "_",                 utf8_del, true,  K, 2,  0,   0xBD},
    {"alt_caret",               esc + "^",                 utf8_del, true,  K, 2,  0,   0x36},
    {"alt_shift_x",             esc + "X",                 utf8_del, true,  K, 2,  0,   0x58},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(replies, decoder, testing::ValuesIn(reply_cases), case_name);

// The protocol forms as other terminal input decoders test them: kitty's
// event types and lock bits in every form, characters beyond U+00FF,
// Backspace named by its code, cursor position reports, and a sequence
// whose end never comes.
// clang-format off
const decode_case protocol_cases[] = {
    {"kitty_release_legacy_arrow",  esc + "[1;1:3B",           utf8_del, false, K, 8,  S,   0x28},
    {"kitty_release_legacy_tilde",  esc + "[6;5:3~",           utf8_del, false, K, 8,  S,   0x22},
    {"kitty_release_legacy_f1",     esc + "[1;1:3P",           utf8_del, false, K, 8,  S,   0x70},
    {"kitty_repeat_legacy_arrow",   esc + "[1;1:2A",           utf8_del, false, K, 8,  0,   0x26},
    {"kitty_repeat_legacy_tilde",   esc + "[3;1:2~",           utf8_del, false, K, 8,  0,   0x2E},
    {"kitty_kp_insert_has_its_own_code", esc + "[57425u",      utf8_del, false, K, 8,  0,   0x2D},
    {"kitty_kp0_ctrl_without_lock_bit", esc + "[57399;5u",     utf8_del, false, K, 10, 0,   0x60},
    {"kitty_caps_lock_gives_the_capital", esc + "[97;65u",     utf8_del, false, K, 8,  65,  0x41},
    {"kitty_caps_lock_shift_letter", esc + "[97:65;66u",       utf8_del, false, K, 11, 65,  0x41},
    {"kitty_caps_lock_digit",       esc + "[49;65u",           utf8_del, false, K, 8,  49,  0x31},
    {"kitty_beyond_latin1",         esc + "[8364u",            utf8_del, false, K, 7,  0,   0x41},
    {"kitty_beyond_latin1_empty_mods", esc + "[8364;u",        utf8_del, false, K, 8,  0,   0x41},
    {"kitty_beyond_latin1_with_text", esc + "[8364;;8364u",    utf8_del, false, K, 13, 0,   0x41},
    {"kitty_beyond_latin1_shifted", esc + "[8364:8364;2;8364u", utf8_del, false, K, 19, 0,  0x41},
    {"xterm_beyond_latin1",         esc + "[27;2;8364~",       utf8_del, false, K, 12, 0,   0x41},
    {"kitty_ctrl_backspace_by_code", esc + "[8;5u",            utf8_del, false, K, 6,  127, 0x08},
    {"xterm_ctrl_backspace_by_code", esc + "[27;5;8~",         utf8_del, false, K, 9,  127, 0x08},
    {"xterm_ctrl_shift_backspace_by_code", esc + "[27;6;8~",   utf8_del, false, K, 9,  127, 0x08},
    {"kitty_ctrl_h_is_the_letter",  esc + "[104;5u",           utf8_del, false, K, 8,  8,   0x48},
    {"cursor_position_report",      esc + "[20;10R",           utf8_del, false, N, 8,  0,   0},
    {"cursor_position_report_row_2", esc + "[2;1R",            utf8_del, false, N, 6,  0,   0},
    {"cursor_report_row_1_is_modified_f3", esc + "[1;5R",      utf8_del, false, K, 6,  0,   0x72},
    {"csi_cut_short_waits",         esc + "[11",               utf8_del, false, M, 0,  0,   0},
    {"csi_cut_short_after_the_limit", esc + "[11",             utf8_del, true,  N, 4,  0,   0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(protocols, decoder, testing::ValuesIn(protocol_cases), case_name);

// Every ASCII byte alone is the key that types it: its own code through the
// key table, Backspace's 8 for the erase byte DEL, and Ctrl+Backspace's 127
// for the other of the two, ^H.
TEST(decoder_bytes, every_ascii_byte_alone_gives_its_own_code) {
    // Stops before 0x80, where UTF-8 sequences begin; those bytes have rows of their own in the
    // tables. Byte 0 is included and must come out as a key with code 0, not as an empty input.
    for (int b = 0; b < 0x80; ++b) {
        // A one-byte object whose address can be passed on. The address of the int itself would
        // point at its low byte only on some machines.
        unsigned char byte = static_cast<unsigned char>(b);
        // The "no more bytes" flag must be true for the sake of 0x1B: with false, a lone Esc asks
        // for more and the status check below would fail.
        decode_result r    = decode_key(&byte, 1, true, utf8_del);
        // Ends the whole loop at the first byte that is no key. The message names the byte, since
        // the loop is a single test and its name does not tell.
        ASSERT_EQ(static_cast<int>(r.status), static_cast<int>(decoded::key)) << "byte " << b;
        // Unsigned, to match the type of `used` without a signed comparison warning.
        EXPECT_EQ(r.used, 1u) << "byte " << b;
        // The two exceptions follow from 0x7F being the erase byte in these options: 0x7F gives 8
        // and 0x08 gives 127. Every other byte comes back as itself, for instance 0x0D as 13, 0x1B
        // as 27 and 0x41 as 65.
        EXPECT_EQ(key_code(r.event), b == 0x7F ? 8 : b == 0x08 ? 127 : b) << "byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(reports, decoder, testing::ValuesIn(report_cases), case_name);

// The Esc rows of this table depend on each other's reading. Two Escs must wait, because `ESC ESC
// [A` is Alt+Up and uses four bytes. A third Esc, or the end of input, settles the first two as
// Alt+Esc. A change to one of these rules is likely to move the others.
INSTANTIATE_TEST_SUITE_P(sequences, decoder, testing::ValuesIn(cases), case_name);

// A sequence that arrives a byte at a time decodes as it does whole, and each
// prefix asks for more bytes.
TEST(decoder_split, every_prefix_of_a_sequence_asks_for_more) {
    // One sequence of each shape: CSI with parameters, a numbered key ending in a tilde, SS3, the
    // Linux console's double bracket, and a four-byte UTF-8 character. All items of the braced
    // list must have the same type, which is why the last one is spelled out as a std::string.
    for (std::string seq :
         {esc + "[1;5A", esc + "[24~", esc + "OP", esc + "[[B", std::string("\xf0\x9f\x98\x80")}) {
        // Stays valid through the loop body, since `seq` is not changed there.
        auto *bytes = reinterpret_cast<const unsigned char *>(seq.data());
        // Leaves out both ends: an empty input is not tried, and the full length is decoded after
        // the loop. For `ESC [1;5A`, six bytes, the cuts are 1 to 5.
        for (std::size_t n = 1; n < seq.size(); ++n) {
            // Each call gets the bytes from the start again, not just the new one, so the test
            // relies on no memory between calls. The flag must be false, or the first cut of the
            // Esc sequences would be the Esc key.
            decode_result r = decode_key(bytes, n, false, utf8_del);
            // EXPECT and not ASSERT, so that every wrong cut of a sequence is listed in one run.
            // PrintToString writes the control bytes as escapes, which keeps a failure from
            // sending a live sequence to the terminal.
            EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(decoded::more))
                << testing::PrintToString(seq) << " cut at " << n;
        }
        // The flag is still false: the last byte must settle the key by itself, without waiting
        // for the end of the input.
        decode_result whole = decode_key(bytes, seq.size(), false, utf8_del);
        EXPECT_EQ(static_cast<int>(whole.status), static_cast<int>(decoded::key));
        // Nothing may be left over, or the tail of the sequence would be read next as typed keys.
        EXPECT_EQ(whole.used, seq.size());
    }
}

// The wait is how long a reader should hold out for the rest before it takes the bytes as final. A
// lone Esc may well be the key itself, so it must not be held long; after an introducer more bytes
// are likely, and giving up early would break a slow sequence apart.
TEST(decoder_split, lone_esc_waits_briefly_and_a_begun_sequence_longer) {
    // Takes a const reference so that a temporary such as `esc + "["` can be passed. Only the
    // number is returned, so nothing points into the string once the call is over.
    auto wait_for = [](const std::string &s) {
        // The flag has to be false, since a wait has meaning only when the decoder asks for more.
        return decode_key(reinterpret_cast<const unsigned char *>(s.data()), s.size(), false,
                          utf8_del)
            .wait_ms;
    };
    // Compared with the constant and not with a number, so the value can be tuned within the
    // bounds checked next.
    EXPECT_EQ(wait_for(esc), lone_esc_wait_ms);
    // The upper bound matters to whoever presses Esc: when the terminal sends it as a bare byte,
    // the key is reported only after this wait has passed.
    EXPECT_LE(lone_esc_wait_ms, 50);
    // Strictly greater, which also gives the checks around it their force: with equal constants
    // they could not tell which of the two waits was returned.
    EXPECT_GT(sequence_wait_ms, lone_esc_wait_ms);
    // These bytes are also what Alt+[ sends, and at the end of input they decode as that key. The
    // longer wait holds all the same, so Alt+[ appears later than Esc does.
    EXPECT_EQ(wait_for(esc + "["), sequence_wait_ms);
    // Cut in the middle of the parameters, where no key can be read yet; the wait must not fall
    // back to the short one.
    EXPECT_EQ(wait_for(esc + "[1;"), sequence_wait_ms);
    // The SS3 introducer has the same double meaning: with nothing after it, it is Alt+Shift+O,
    // virtual key 0x4F.
    EXPECT_EQ(wait_for(esc + "O"), sequence_wait_ms);
}

} // namespace
