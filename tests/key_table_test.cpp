// The key decision: every row and every modifier column of the key table,
// and the rules around it (column order, NumLock, skipped events).
#include "key_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected entries: a code 1-255, 0 for an extended key, or one of these.
constexpr int CH = -1; // the event's character; skipped when it types none
constexpr int LT = -2; // a letter's character, 0 included

struct table_row {
    std::string key;
    std::uint16_t vk;
    int plain, shift, ctrl, alt;
};

std::vector<table_row> expected_rows() {
    // clang-format off
    std::vector<table_row> rows = {
        {"Backspace", 0x08, 8,  8,  127, 0 },
        {"Tab",       0x09, 9,  0,  0,   0 },
        {"Enter",     0x0D, 13, 13, 10,  0 },
        {"Esc",       0x1B, 27, 27, 27,  0 },
        {"Space",     0x20, 32, 32, 0,   32},
        {"Backslash", 0xDC, 92, 124, 28, 0 },
        {"Slash",     0xBF, 47, 63, CH,  0 },
        {"Minus",     0xBD, 45, 95, 31,  0 },
        {"Equals",    0xBB, 61, 43, CH,  0 },
        {"LBracket",  0xDB, 91, 123, 27, 0 },
        {"RBracket",  0xDD, 93, 125, 29, 0 },
        {"Semicolon", 0xBA, 59, 58, CH,  0 },
        {"Quote",     0xDE, 39, 34, CH,  0 },
        {"Comma",     0xBC, 44, 60, CH,  0 },
        {"Period",    0xBE, 46, 62, CH,  0 },
        {"Grave",     0xC0, 96, 126, CH, 0 },
    };
    // clang-format on

    const char *navigation[] = {"PageUp", "PageDown", "End", "Home", "Left", "Up", "Right", "Down"};
    for (int i = 0; i < 8; ++i)
        rows.push_back({navigation[i], static_cast<std::uint16_t>(0x21 + i), 0, 0, 0, 0});
    rows.push_back({"Insert", 0x2D, 0, 0, 0, 0});
    rows.push_back({"Delete", 0x2E, 0, 0, 0, 0});
    const std::string us_shifted = ")!@#$%^&*(";
    for (int d = 0; d < 10; ++d) {
        int ctrl = d == 2 ? 0 : d == 6 ? 30 : CH;
        rows.push_back({"Digit" + std::to_string(d), static_cast<std::uint16_t>(0x30 + d), '0' + d,
                        us_shifted[static_cast<std::size_t>(d)], ctrl, 0});
    }
    for (int l = 0; l < 26; ++l)
        rows.push_back({std::string("Letter").append(1, static_cast<char>('A' + l)),
                        static_cast<std::uint16_t>(0x41 + l), LT, 'A' + l, 1 + l, 0});
    for (int d = 0; d < 10; ++d)
        rows.push_back({"Keypad" + std::to_string(d), static_cast<std::uint16_t>(0x60 + d), '0' + d,
                        0, 0, CH});
    const struct {
        const char *name;
        std::uint16_t vk;
        int ch;
    } keypad_ops[] = {
        {"KeypadMultiply", 0x6A, '*'},
        {"KeypadAdd",      0x6B, '+'},
        {"KeypadSubtract", 0x6D, '-'},
        {"KeypadDecimal",  0x6E, '.'},
        {"KeypadDivide",   0x6F, '/'}
    };
    for (const auto &k : keypad_ops)
        rows.push_back({k.name, k.vk, k.ch, k.ch, 0, 0});
    for (int f = 1; f <= 12; ++f)
        rows.push_back({"F" + std::to_string(f), static_cast<std::uint16_t>(0x6F + f), 0, 0, 0, 0});
    return rows;
}

int press(std::uint16_t vk, std::uint8_t ch, std::uint32_t state) {
    return key_code({true, vk, ch, state});
}

// What an entry gives for an event whose character byte is ch.
int entry_result(int entry, std::uint8_t ch) {
    if (entry == LT)
        return ch;
    if (entry == CH)
        return ch == 0 ? key_skip : ch;
    return entry;
}

class key_table_row : public testing::TestWithParam<table_row> {};

TEST_P(key_table_row, every_column_with_and_without_a_character) {
    const table_row &r = GetParam();
    const struct {
        const char *column;
        std::uint32_t state;
        int entry;
    } columns[] = {
        {"plain",      0,          r.plain},
        {"shift",      shift_held, r.shift},
        {"left ctrl",  left_ctrl,  r.ctrl },
        {"right ctrl", right_ctrl, r.ctrl },
        {"left alt",   left_alt,   r.alt  },
        {"right alt",  right_alt,  r.alt  },
    };
    for (const auto &c : columns) {
        for (std::uint8_t ch : {std::uint8_t{0}, std::uint8_t{0xB5}}) {
            SCOPED_TRACE(std::string(c.column) + " ch=" + std::to_string(ch));
            EXPECT_EQ(press(r.vk, ch, c.state), entry_result(c.entry, ch));
        }
    }
}

std::string row_name(const testing::TestParamInfo<table_row> &info) {
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(all_keys, key_table_row, testing::ValuesIn(expected_rows()), row_name);

TEST(key_table, lists_eighty_nine_keys_and_no_others) {
    std::vector<bool> listed(0x100, false);
    for (const table_row &r : expected_rows())
        listed[r.vk] = true;
    int absent_with_char = 0;
    for (int vk = 0; vk < 0x100; ++vk) {
        if (listed[static_cast<std::size_t>(vk)])
            continue;
        // A key outside the table: its character in every column, and no
        // character means no key.
        auto v = static_cast<std::uint16_t>(vk);
        for (std::uint32_t state : {0u, shift_held, left_ctrl, left_alt}) {
            EXPECT_EQ(press(v, 0xE9, state), 0xE9) << "vk " << vk << " state " << state;
            EXPECT_EQ(press(v, 0, state), key_skip) << "vk " << vk << " state " << state;
        }
        ++absent_with_char;
    }
    EXPECT_EQ(expected_rows().size(), 89u);
    EXPECT_EQ(absent_with_char, 256 - 89);
}

struct rule_case {
    const char *name;
    key_event event;
    int expected;
};

class key_rule : public testing::TestWithParam<rule_case> {};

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

INSTANTIATE_TEST_SUITE_P(rules, key_rule, testing::ValuesIn(rule_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
