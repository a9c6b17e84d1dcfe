// The key table as the tests expect it, row by row and column by column,
// shared by the unit tests and the Windows console tests.
#pragma once

#include "key_table.h"
#include "us_layout.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace expected {

// Expected entries: a code 1-255, 0 for an extended key, or one of these.
constexpr int CH = -1; // the event's character; skipped when it types none
constexpr int LT = -2; // a letter's character, 0 included

struct table_row {
    std::string key;
    std::uint16_t vk;
    int plain, shift, ctrl, alt;
};

inline std::vector<table_row> rows() {
    // clang-format off
    std::vector<table_row> rows = {
        {"Backspace", 0x08, 8,  8,  127, 0 },
        {"Tab",       0x09, 9,  0,  0,   0 },
        {"Enter",     0x0D, 13, 13, 10,  0 },
        {"Esc",       0x1B, 27, 27, 27,  0 },
        {"Space",     0x20, 32, 32, 0,   32},
    };

    // The keys that type a character: the layout's characters plain and with
    // Shift; Ctrl gives the console's character but for these.
    const struct {
        const char *key;
        int ctrl;
    } ctrl_codes[] = {
        {"Digit2",    0 },
        {"Digit6",    30},
        {"Backslash", 28},
        {"Minus",     31},
        {"LBracket",  27},
        {"RBracket",  29},
    };
    // clang-format on
    for (const us_layout::character_key &k : us_layout::character_keys) {
        int ctrl = CH;
        for (const auto &c : ctrl_codes)
            if (std::strcmp(c.key, k.name) == 0)
                ctrl = c.ctrl;
        rows.push_back({k.name, k.vk, k.plain, k.shift, ctrl, 0});
    }

    const char *navigation[] = {"PageUp", "PageDown", "End", "Home", "Left", "Up", "Right", "Down"};
    for (int i = 0; i < 8; ++i)
        rows.push_back({navigation[i], static_cast<std::uint16_t>(0x21 + i), 0, 0, 0, 0});
    rows.push_back({"Insert", 0x2D, 0, 0, 0, 0});
    rows.push_back({"Delete", 0x2E, 0, 0, 0, 0});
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
    } keypad_ops[] = {{"KeypadMultiply", 0x6A, '*'},
                      {"KeypadAdd", 0x6B, '+'},
                      {"KeypadSubtract", 0x6D, '-'},
                      {"KeypadDecimal", 0x6E, '.'},
                      {"KeypadDivide", 0x6F, '/'}};
    for (const auto &k : keypad_ops)
        rows.push_back({k.name, k.vk, k.ch, k.ch, 0, 0});
    for (int f = 1; f <= 12; ++f)
        rows.push_back({"F" + std::to_string(f), static_cast<std::uint16_t>(0x6F + f), 0, 0, 0, 0});
    return rows;
}

// What an entry gives for an event whose character byte is ch.
inline int entry_result(int entry, std::uint8_t ch) {
    if (entry == LT)
        return ch;
    if (entry == CH)
        return ch == 0 ? key_skip : ch;
    return entry;
}

// The columns, each with a modifier state that selects it.
struct column {
    const char *name;
    std::uint32_t state;
    int table_row::*entry;
};

inline const column columns[] = {
    {"plain", 0x0000, &table_row::plain},    {"shift", 0x0010, &table_row::shift},
    {"left_ctrl", 0x0008, &table_row::ctrl}, {"right_ctrl", 0x0004, &table_row::ctrl},
    {"left_alt", 0x0002, &table_row::alt},   {"right_alt", 0x0001, &table_row::alt},
};

} // namespace expected
