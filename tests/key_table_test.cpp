// The key decision: every row and every modifier column of the key table,
// and the rules around it (column order, NumLock, skipped events).
#include "case_name.h"
#include "key_cases.h"
#include "key_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace expected {

// A failure names the key.
void PrintTo(const table_row &r, std::ostream *os) {
    *os << r.key;
}

} // namespace expected

namespace {

using expected::entry_result;
using expected::table_row;

// Builds a key-down event, so releases are left to the rule cases below. The order of the braces
// is pressed, key code, character byte, modifier state.
int press(std::uint16_t vk, std::uint8_t ch, std::uint32_t state) {
    return key_code({true, vk, ch, state});
}

class key_table_row : public testing::TestWithParam<table_row> {};

// Each cell is tried with no character and with 0xB5, which tells fixed entries from those that
// follow the event. Left Ctrl with LetterA must give 1 both times, while LetterA plain gives 0 and
// then 0xB5, and Alt with Keypad0 gives key_skip and then 0xB5.
TEST_P(key_table_row, every_column_with_and_without_a_character) {
    const table_row &r = GetParam();
    for (const expected::column &c : expected::columns) {
        for (std::uint8_t ch : {std::uint8_t{0}, std::uint8_t{0xB5}}) {
            SCOPED_TRACE(std::string(c.name) + " ch=" + std::to_string(ch));
            EXPECT_EQ(press(r.vk, ch, c.state), entry_result(r.*c.entry, ch));
        }
    }
}

// GoogleTest needs these names unique and made of letters, digits or underscores, so a new row's
// key must be too.
std::string row_name(const testing::TestParamInfo<table_row> &info) {
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(all_keys, key_table_row, testing::ValuesIn(expected::rows()), row_name);

TEST(key_table, lists_eighty_nine_keys_and_no_others) {
    std::vector<bool> listed(0x100, false);
    // The index is not checked, so a row's vk must stay below 0x100.
    for (const table_row &r : expected::rows())
        listed[r.vk] = true;
    int absent_with_char = 0;
    for (int vk = 0; vk < 0x100; ++vk) {
        if (listed[static_cast<std::size_t>(vk)])
            continue;
        // A key outside the table: its character in every column, and no
        // character means no key.
        auto v = static_cast<std::uint16_t>(vk);
        // One state for each of the plain, Shift, Ctrl and Alt columns; the right-hand modifiers
        // are not tried here.
        for (std::uint32_t state : {0u, shift_held, left_ctrl, left_alt}) {
            EXPECT_EQ(press(v, 0xE9, state), 0xE9) << "vk " << vk << " state " << state;
            EXPECT_EQ(press(v, 0, state), key_skip) << "vk " << vk << " state " << state;
        }
        ++absent_with_char;
    }
    // The rows outside the layout's character keys come to 5 + 8 + 2 + 26 + 10 + 5 + 12 = 68,
    // which leaves 21 for those keys.
    EXPECT_EQ(expected::rows().size(), 89u);
    // Together with the row count this shows that no two rows share a vk: a duplicate would keep
    // 89 rows but mark only 88 codes, leaving 168 absent instead of 167.
    EXPECT_EQ(absent_with_char, 256 - 89);
}

// An event that the column test cannot form, such as a release, two modifiers at once or a lock
// key's state, or a single cell worth pinning by itself.
struct rule_case {
    const char *name;
    key_event event;
    int expected;
};

// Tests are named by their case.
void PrintTo(const rule_case &c, std::ostream *os) {
    *os << c.name;
}

class key_rule : public testing::TestWithParam<rule_case> {};

// Where modifiers compete, the expected code shows which one won: Enter with Alt and Ctrl held
// must give 0 from the Alt column, not 10 from Ctrl. Likewise NumLock turns Delete into 46, with
// or without Shift, but Ctrl brings it back to 0.
TEST_P(key_rule, gives_the_expected_code) {
    EXPECT_EQ(key_code(GetParam().event), GetParam().expected);
}

// clang-format off
const rule_case rule_cases[] = {
    {"release_is_skipped",            {false, 0x0D, 13, 0},                         key_skip},
    {"release_of_a_letter_is_skipped", {false, 0x41, 'a', 0},                       key_skip},
    {"lone_shift_is_skipped",         {true, 0x10, 0, shift_held},                  key_skip},
    {"lone_ctrl_is_skipped",          {true, 0x11, 0, left_ctrl},                   key_skip},
    {"lone_alt_is_skipped",           {true, 0x12, 0, left_alt},                    key_skip},
    {"ctrl_shift_c_takes_ctrl",       {true, 0x43, 3, left_ctrl | shift_held},      3},
    {"alt_and_ctrl_take_alt",         {true, 0x0D, 10, left_alt | left_ctrl},       0},
    {"altgr_takes_alt",               {true, 0x20, ' ', right_alt | left_ctrl},     32},
    {"alt_shift_takes_alt",           {true, 0x20, ' ', left_alt | shift_held},     32},
    {"caps_lock_letter_is_its_char",  {true, 0x41, 'A', capslock_on},               65},
    {"letter_without_char_gives_0",   {true, 0x41, 0, 0},                           0},
    {"cyrillic_letter_gives_its_byte", {true, 0x46, 0xE0, 0},                       0xE0},
    {"shift_letter_ignores_char",     {true, 0x41, 0xC0, shift_held | capslock_on}, 65},
    {"numlock_delete_is_decimal",     {true, 0x2E, 0, numlock_on},                  46},
    {"numlock_shift_delete_is_decimal", {true, 0x2E, 0, numlock_on | shift_held},   46},
    {"numlock_ctrl_delete_is_0",      {true, 0x2E, 0, numlock_on | left_ctrl},      0},
    {"delete_without_numlock_is_0",   {true, 0x2E, 0x7F, 0},                        0},
    {"numlock_keeps_other_keys",      {true, 0x2D, 0, numlock_on},                  0},
    {"numlock_keypad_digit",          {true, 0x65, '5', numlock_on},                53},
    {"keypad5_without_numlock_skipped", {true, 0x0C, 0, 0},                         key_skip},
    {"ctrl_digit_char_skipped_when_0", {true, 0x31, 0, left_ctrl},                  key_skip},
    {"alt_keypad_digit_char",         {true, 0x61, 0x31, left_alt},                 0x31},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(rules, key_rule, testing::ValuesIn(rule_cases), case_name);

} // namespace
