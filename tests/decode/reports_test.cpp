// The kitty keyboard protocol and xterm's modifyOtherKeys, as kitty 0.26
// and xterm 379 send them, and the forms other terminal input decoders test:
// event types, lock bits, characters beyond U+00FF.
#include "decode_case.h"

#include "case_name.h"

namespace {

// Columns: name, bytes, options, no more bytes coming, status, bytes used,
// key code, virtual key, and with `more` the wait.
// clang-format off
const decode_case report_cases[] = {
    // kitty: keys that type text, by code, shifted key and base key
    {"kitty_backspace",         esc + "[127u",             utf8_del, false, K, 6,  8,   0x08},
    {"kitty_ctrl_backspace",    esc + "[127;5u",           utf8_del, false, K, 8,  127, 0x08},
    {"kitty_letter",            esc + "[97;;97u",          utf8_del, false, K, 9,  97,  0x41},
    {"kitty_letter_caps_lock",  esc + "[97;65;65u",        utf8_del, false, K, 11, 65,  0x41},
    {"kitty_shift_letter",      esc + "[97:65;2;65u",      utf8_del, false, K, 13, 65,  0x41},
    {"kitty_letter_no_text",    esc + "[97u",              utf8_del, false, K, 5,  97,  0x41},
    {"kitty_text_of_two",       esc + "[97;;97:98u",       utf8_del, false, K, 12, 97,  0x41},
    {"kitty_shift_2",           esc + "[50:64;2;64u",      utf8_del, false, K, 13, 64,  0x32},
    {"kitty_shift_2_german",    esc + "[50:34;2;34u",      utf8_del, false, K, 13, 64,  0x32},
    {"kitty_shift_7_german",    esc + "[55:47;2;47u",      utf8_del, false, K, 13, 38,  0x37},
    {"kitty_altgr_text_wins",   esc + "[113;;64u",         utf8_del, false, K, 10, 64,  0x51},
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
    {"kitty_caps_lock_gives_the_capital", esc + "[97;65u",     utf8_del, false, K, 8,  65,  0x41},
    {"kitty_caps_lock_shift_letter", esc + "[97:65;66u",       utf8_del, false, K, 11, 65,  0x41},
    {"kitty_caps_lock_digit",       esc + "[49;65u",           utf8_del, false, K, 8,  49,  0x31},
    {"kitty_beyond_latin1",         esc + "[8364u",            utf8_del, false, K, 7,  0,   0x41},
    {"kitty_beyond_latin1_empty_mods", esc + "[8364;u",        utf8_del, false, K, 8,  0,   0x41},
    {"kitty_beyond_latin1_with_text", esc + "[8364;;8364u",    utf8_del, false, K, 13, 0,   0x41},
    {"kitty_beyond_latin1_shifted", esc + "[8364:8364;2;8364u", utf8_del, false, K, 19, 0,  0x41},
    {"kitty_ctrl_backspace_by_code", esc + "[8;5u",            utf8_del, false, K, 6,  127, 0x08},
    {"kitty_ctrl_h_is_the_letter",  esc + "[104;5u",           utf8_del, false, K, 8,  8,   0x48},
    // kitty: Alt with a key that types text gives what the legacy bytes of
    // the same press give (`ESC é` 233, `ESC É` 201): the key table's Alt
    // column with the character; Ctrl types none. Alt with a keypad digit
    // types nothing, as the console composes it into a character that comes
    // with Alt's release.
    {"kitty_alt_e_acute",           esc + "[233;3u",           utf8_del, false, K, 8,  233, 0},
    {"kitty_alt_shift_e_acute",     esc + "[233:201;4u",       utf8_del, false, K, 12, 201, 0},
    {"kitty_ctrl_e_acute_is_skipped", esc + "[233;5u",         utf8_del, false, K, 8,  S,   0},
    {"kitty_alt_kp1_is_skipped",    esc + "[57400;3u",         utf8_del, false, K, 10, S,   0x61},
    {"kitty_alt_kp1_num_lock_is_skipped", esc + "[57400;131u", utf8_del, false, K, 12, S,   0x61},
    // kitty: the functional keys, the keypad and the lock keys
    {"kitty_esc",               esc + "[27u",              utf8_del, false, K, 5,  27,  0x1B},
    {"kitty_esc_numlock",       esc + "[27;129u",          utf8_del, false, K, 9,  27,  0x1B},
    {"kitty_enter",             esc + "[13u",              utf8_del, false, K, 5,  13,  0x0D},
    {"kitty_ctrl_enter",        esc + "[13;5u",            utf8_del, false, K, 7,  10,  0x0D},
    {"kitty_tab",               esc + "[9u",               utf8_del, false, K, 4,  9,   0x09},
    {"kitty_shift_tab",         esc + "[9;2u",             utf8_del, false, K, 6,  0,   0x09},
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
    {"kitty_no_code_mods",      esc + "[;5u",              utf8_del, false, N, 5,  0,   0},
    {"kitty_huge_code",         esc + "[99999999999u",     utf8_del, false, N, 14, 0,   0},
    {"kitty_cut_off",           esc + "[57399;12",         utf8_del, false, M, 0,  0,   0, seq_wait},
    {"kitty_kp_insert_has_its_own_code", esc + "[57425u",      utf8_del, false, K, 8,  0,   0x2D},
    {"kitty_kp0_ctrl_without_lock_bit", esc + "[57399;5u",     utf8_del, false, K, 10, 0,   0x60},
    // kitty: event types, presses, repeats and releases
    {"kitty_release",           esc + "[97;1:3u",          utf8_del, false, K, 9,  S,   0x41},
    {"kitty_repeat",            esc + "[97;1:2u",          utf8_del, false, K, 9,  97,  0x41},
    {"kitty_press_event",       esc + "[97;1:1;97u",       utf8_del, false, K, 12, 97,  0x41},
    {"kitty_release_legacy_arrow",  esc + "[1;1:3B",           utf8_del, false, K, 8,  S,   0x28},
    {"kitty_release_legacy_tilde",  esc + "[6;5:3~",           utf8_del, false, K, 8,  S,   0x22},
    {"kitty_release_legacy_f1",     esc + "[1;1:3P",           utf8_del, false, K, 8,  S,   0x70},
    {"kitty_repeat_legacy_arrow",   esc + "[1;1:2A",           utf8_del, false, K, 8,  0,   0x26},
    {"kitty_repeat_legacy_tilde",   esc + "[3;1:2~",           utf8_del, false, K, 8,  0,   0x2E},
    // xterm's modifyOtherKeys: `CSI 27 ; mods ; code ~`
    {"xterm_ctrl_enter",        esc + "[27;5;13~",         utf8_del, false, K, 10, 10,  0x0D},
    {"xterm_alt_a",             esc + "[27;3;97~",         utf8_del, false, K, 10, 0,   0x41},
    {"xterm_shift_at",          esc + "[27;2;64~",         utf8_del, false, K, 10, 64,  0x32},
    {"xterm_ctrl_1_is_skipped", esc + "[27;5;49~",         utf8_del, false, K, 10, S,   0x31},
    {"xterm_ctrl_space",        esc + "[27;5;32~",         utf8_del, false, K, 10, 0,   0x20},
    {"xterm_alt_space",         esc + "[27;3;32~",         utf8_del, false, K, 10, 32,  0x20},
    {"xterm_ctrl_shift_a",      esc + "[27;6;65~",         utf8_del, false, K, 10, 1,   0x41},
    {"xterm_ctrl_tab",          esc + "[27;5;9~",          utf8_del, false, K, 9,  0,   0x09},
    {"xterm_alt_backspace",     esc + "[27;3;127~",        utf8_del, false, K, 11, 0,   0x08},
    {"xterm_beyond_latin1",         esc + "[27;2;8364~",       utf8_del, false, K, 12, 0,   0x41},
    {"xterm_ctrl_backspace_by_code", esc + "[27;5;8~",         utf8_del, false, K, 9,  127, 0x08},
    {"xterm_ctrl_shift_backspace_by_code", esc + "[27;6;8~",   utf8_del, false, K, 9,  127, 0x08},
    // The same final bytes without a report's parameters
    {"csi_u_alone_is_sco_ctrl_f11", esc + "[u",            utf8_del, false, K, 3,  0,   0x7A},
    {"csi_27_alone_is_nothing", esc + "[27~",              utf8_del, false, N, 5,  0,   0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(reports, decoder, testing::ValuesIn(report_cases), case_name);

} // namespace
