// Replies and reports that an earlier program's query can leave queued, or
// that the terminal sends unasked: each is read whole and names no key, and
// a lone introducer is still the Alt key that sends it. Sequences cut short
// or broken off name no key either.
#include "decode_case.h"

#include "case_name.h"

namespace {

// Columns: name, bytes, options, no more bytes coming, status, bytes used,
// key code, virtual key, and with `more` the wait.
// clang-format off
const decode_case reply_cases[] = {
    // CSI replies: markers, intermediates, parameters on a final that takes none
    {"csi_unknown_number",    esc + "[99~",   utf8_del,  false, N, 5, 0,   0},
    {"csi_paste_start",       esc + "[200~",  utf8_del,  false, N, 6, 0,   0},
    {"csi_device_report",     esc + "[?1;2c", utf8_del,  false, N, 7, 0,   0},
    {"kitty_flags_reply",     esc + "[?29u",  utf8_del,  false, N, 6, 0,   0},
    {"csi_mouse_sgr",         esc + "[<0;10;5M", utf8_del, false, N, 10, 0, 0},
    {"csi_huge_number",       esc + "[99999999999999999999~", utf8_del, false, N, 23, 0, 0},
    {"csi_unknown_then_key",  esc + "[99~x",  utf8_del,  false, N, 5, 0,   0},
    {"mode_report_private",     esc + "[?2026;2$y",        utf8_del, false, N, 11, 0,   0},
    {"mode_report_ansi",        esc + "[20;2$y",           utf8_del, false, N, 8,  0,   0},
    {"mode_report_waits",       esc + "[?2026;2$",         utf8_del, false, M, 0,  0,   0, seq_wait},
    {"device_status_ok",        esc + "[0n",               utf8_del, false, N, 4,  0,   0},
    {"window_size_report",      esc + "[8;24;80t",         utf8_del, false, N, 10, 0,   0},
    {"in_band_resize",          esc + "[48;24;80;480;800t", utf8_del, false, N, 19, 0,  0},
    {"terminal_parameters",     esc + "[2;1;1;112;112;1;0x", utf8_del, false, N, 20, 0, 0},
    {"urxvt_mouse",             esc + "[32;10;5M",         utf8_del, false, N, 10, 0,   0},
    {"csi_with_intermediate",   esc + "[2 q",              utf8_del, false, N, 5,  0,   0},
    {"csi_parameter_after_intermediate", esc + "[1 2~",    utf8_del, false, N, 6,  0,   0},
    {"cursor_position_report",      esc + "[20;10R",           utf8_del, false, N, 8,  0,   0},
    {"cursor_position_report_row_2", esc + "[2;1R",            utf8_del, false, N, 6,  0,   0},
    {"cursor_report_row_1_is_modified_f3", esc + "[1;5R",      utf8_del, false, K, 6,  0,   0x72},
    // The X10 mouse report and its three bytes
    {"x10_mouse",               esc + "[M !!",             utf8_del, false, N, 6,  0,   0},
    {"x10_mouse_high_bytes",    esc + "[M \xff\xfe",       latin_del, false, N, 6, 0,   0},
    {"x10_mouse_waits",         esc + "[M !",              utf8_del, false, M, 0,  0,   0, mouse_wait},
    {"x10_mouse_cut_short_is_the_key", esc + "[M !",        utf8_del, true,  K, 3,  0,   0x70},
    {"x10_mouse_broken_by_a_control", esc + "[M\r",         utf8_del, false, K, 3,  0,   0x70},
    {"x10_mouse_broken_late",   esc + "[M !\x1b",           utf8_del, false, K, 3,  0,   0x70},
    // Control strings up to ST or BEL, and their introducers alone as Alt keys
    {"osc_color_bel",           esc + "]11;rgb:0000/0000/0000\a", utf8_del, false, N, 24, 0, 0},
    {"osc_color_st",            esc + "]10;rgb:ffff/ffff/ffff" + esc + "\\", utf8_del, false, N, 25, 0, 0},
    {"osc_with_utf8_title",     esc + "]l\xc3\xa9t\xc3\xa9" + esc + "\\", utf8_del, false, N, 10, 0, 0},
    {"dcs_version",             esc + "P>|term(1.0)" + esc + "\\", utf8_del, false, N, 15, 0, 0},
    {"dcs_setting_report",      esc + "P1$r0m" + esc + "\\", utf8_del, false, N, 9, 0,  0},
    {"apc_graphics_reply",      esc + "_Gi=1;OK" + esc + "\\", utf8_del, false, N, 11, 0, 0},
    {"pm_string",               esc + "^note" + esc + "\\",  utf8_del, false, N, 8, 0,   0},
    {"sos_string",              esc + "Xnote" + esc + "\\",  utf8_del, false, N, 8, 0,   0},
    {"string_then_key",         esc + "]0;t\ak",           utf8_del, false, N, 6,  0,   0},
    {"string_waits_for_st",     esc + "]11;rgb:00",        utf8_del, false, M, 0,  0,   0, seq_wait},
    {"string_waits_after_esc",  esc + "]11;x" + esc,       utf8_del, false, M, 0,  0,   0, seq_wait},
    {"string_cut_short",        esc + "]11;rgb:00",        utf8_del, true,  N, 11, 0,   0},
    {"string_cut_short_at_esc", esc + "]11;x" + esc,       utf8_del, true,  N, 6,  0,   0},
    {"string_broken_by_enter",  esc + "]11\r",             utf8_del, false, N, 4,  0,   0},
    {"string_broken_by_esc",    esc + "]1" + esc + "a",    utf8_del, false, N, 3,  0,   0},
    {"alt_rbracket_waits",      esc + "]",                 utf8_del, false, M, 0,  0,   0, string_wait},
    {"alt_rbracket",            esc + "]",                 utf8_del, true,  K, 2,  0,   0xDD},
    {"alt_rbracket_then_enter", esc + "]\r",               utf8_del, false, K, 2,  0,   0xDD},
    {"alt_shift_p",             esc + "P",                 utf8_del, true,  K, 2,  0,   0x50},
    {"alt_underscore",          esc + "_",                 utf8_del, true,  K, 2,  0,   0xBD},
    {"alt_caret",               esc + "^",                 utf8_del, true,  K, 2,  0,   0x36},
    {"alt_shift_x",             esc + "X",                 utf8_del, true,  K, 2,  0,   0x58},
    // Sequences cut short or broken off
    {"csi_cut_off_at_end",    esc + "[1;5",   utf8_del,  true,  N, 5, 0,   0},
    {"csi_broken_by_control", esc + "[1\r",   utf8_del,  false, N, 3, 0,   0},
    {"csi_cut_short_waits",         esc + "[11",               utf8_del, false, M, 0,  0,   0, seq_wait},
    {"csi_cut_short_after_the_limit", esc + "[11",             utf8_del, true,  N, 4,  0,   0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(replies, decoder, testing::ValuesIn(reply_cases), case_name);

} // namespace
