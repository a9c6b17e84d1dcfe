// Keys that are one character: control bytes, ASCII, UTF-8 or single bytes
// by the locale, and Esc alone or before a key as Alt.
#include "decode_case.h"

#include "case_name.h"
#include "us_layout.h"

namespace {

// Columns: name, bytes, options, no more bytes coming, status, bytes used,
// key code, virtual key, and with `more` the wait.
// clang-format off
const decode_case single_byte_cases[] = {
    // Control bytes, the erase byte and printable ASCII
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
    // Characters beyond ASCII, by the locale
    {"utf8_e_acute",          "\xc3\xa9",     utf8_del,  false, K, 2, 233, 0},
    {"utf8_y_diaeresis",      "\xc3\xbf",     utf8_del,  false, K, 2, 255, 0},
    {"utf8_nbsp",             "\xc2\xa0",     utf8_del,  false, K, 2, 160, 0},
    {"utf8_euro_has_no_code", "\xe2\x82\xac", utf8_del,  false, K, 3, 0,   0x41},
    {"utf8_emoji_has_no_code", "\xf0\x9f\x98\x80", utf8_del, false, K, 4, 0, 0x41},
    {"utf8_partial_waits",    "\xe2\x82",     utf8_del,  false, M, 0, 0,   0, seq_wait},
    {"utf8_partial_at_end",   "\xe2\x82",     utf8_del,  true,  K, 1, 0xE2, 0},
    {"utf8_broken_by_ascii",  "\xc3" "a",     utf8_del,  false, K, 1, 0xC3, 0},
    {"utf8_overlong_three_bytes", "\xe0\x80\x80", utf8_del, false, K, 1, 0xE0, 0},
    {"utf8_surrogate",        "\xed\xa0\x80", utf8_del,  false, K, 1, 0xED, 0},
    {"latin_byte",            "\xe9",         latin_del, false, K, 1, 233, 0},
    {"latin_two_bytes",       "\xc3\xa9",     latin_del, false, K, 1, 0xC3, 0},
    // A C1 control is an eighth-bit Alt with a control key: no layout types one
    {"c1_alt_ctrl_a",         "\xc2\x81",     utf8_del,  false, K, 2, 0,   0x41},
    {"c1_alt_ctrl_z",         "\xc2\x9a",     utf8_del,  false, K, 2, 0,   0x5A},
    {"c1_alt_tab",            "\xc2\x89",     utf8_del,  false, K, 2, 0,   0x09},
    {"c1_alt_esc",            "\xc2\x9b",     utf8_del,  false, K, 2, 0,   0x1B},
    {"c1_alt_ctrl_space",     "\xc2\x80",     utf8_del,  false, K, 2, 32,  0x20},
    {"c1_alt_backspace_bs_erase", "\xc2\x88", utf8_bs,   false, K, 2, 0,   0x08},
    {"c1_alt_ctrl_minus",     "\xc2\x9f",     utf8_del,  false, K, 2, 0,   0xBD},
    // ... and so is a byte that cannot lead a UTF-8 character, sent raw
    // (terminology's Alt+Tab, Alt+Space, Ctrl+Alt+Space)
    {"raw_alt_tab",           "\x89",         utf8_del,  false, K, 1, 0,   0x09},
    {"raw_alt_space",         "\xa0",         utf8_del,  false, K, 1, 32,  0x20},
    {"raw_alt_ctrl_space",    "\x80",         utf8_del,  false, K, 1, 32,  0x20},
    {"raw_alt_backspace",     "\xff",         utf8_del,  false, K, 1, 0,   0x08},
    {"raw_alt_shift_0",       "\xa9",         utf8_del,  false, K, 1, 0,   0x30},
    {"raw_alt_at_then_ctrl_space", "\xc0\x80", utf8_del, false, K, 1, 0,   0x32},
    {"latin_c1_byte_is_its_code", "\x81",      latin_del, false, K, 1, 129, 0},
    // Esc alone, and Esc before a key as Alt
    {"lone_esc_waits",        esc,            utf8_del,  false, M, 0, 0,   0, esc_wait},
    {"lone_esc",              esc,            utf8_del,  true,  K, 1, 27,  0x1B},
    {"alt_a",                 esc + "a",      utf8_del,  false, K, 2, 0,   0x41},
    {"alt_space",             esc + " ",      utf8_del,  false, K, 2, 32,  0x20},
    {"alt_enter",             esc + "\r",     utf8_del,  false, K, 2, 0,   0x0D},
    {"alt_backspace",         esc + "\x7f",   utf8_del,  false, K, 2, 0,   0x08},
    {"alt_e_acute",           esc + "\xc3\xa9", utf8_del, false, K, 3, 233, 0},
    {"alt_shift_e_acute",     esc + "\xc3\x89", utf8_del, false, K, 3, 201, 0},
    {"alt_esc",               esc + esc,      utf8_del,  true,  K, 2, 0,   0x1B},
    {"alt_esc_waits",         esc + esc,      utf8_del,  false, M, 0, 0,   0, esc_wait},
    {"three_escs",            esc + esc + esc, utf8_del, false, K, 2, 0,   0x1B},
    {"alt_up",                esc + esc + "[A", utf8_del, false, K, 4, 0,  0x26},
    {"alt_lbracket_at_end",   esc + "[",      utf8_del,  true,  K, 2, 0,   0xDB},
    {"csi_start_waits",       esc + "[",      utf8_del,  false, M, 0, 0,   0, seq_wait},
    {"alt_shift_o_at_end",    esc + "O",      utf8_del,  true,  K, 2, 0,   0x4F},
    {"ss3_start_waits",       esc + "O",      utf8_del,  false, M, 0, 0,   0, seq_wait},
    {"alt_lbracket_then_ctrl", esc + "[\x03", utf8_del,  false, K, 2, 0,   0xDB},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(single_bytes, decoder, testing::ValuesIn(single_byte_cases), case_name);

// Every ASCII byte alone is the key that types it: its own code through the
// key table, Backspace's 8 for the erase byte DEL, and Ctrl+Backspace's 127
// for the other of the two, ^H.
TEST(single_bytes, every_ascii_byte_alone_gives_its_own_code) {
    for (int b = 0; b < 0x80; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        decode_result r    = decode_key(&byte, 1, true, utf8_del);
        ASSERT_EQ(static_cast<int>(r.status), static_cast<int>(decoded::key)) << "byte " << b;
        EXPECT_EQ(r.used, 1u) << "byte " << b;
        EXPECT_EQ(key_code(r.event), b == 0x7F ? 8 : b == 0x08 ? 127 : b) << "byte " << b;
    }
}

// A character that a key of the US layout types is that key, with Shift
// for the upper of its two characters, as the tests know the layout.
TEST(single_bytes, every_character_is_the_us_layouts_key) {
    for (const us_layout::character_key &k : us_layout::character_keys)
        for (bool shift : {false, true}) {
            unsigned char byte = static_cast<unsigned char>(shift ? k.shift : k.plain);
            decode_result r    = decode_key(&byte, 1, true, utf8_del);
            EXPECT_EQ(r.event.vk, k.vk) << "character " << byte;
            EXPECT_EQ((r.event.state & shift_held) != 0, shift) << "character " << byte;
        }
}

} // namespace
