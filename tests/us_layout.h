// The US layout's keys that type a character other than a letter or space,
// as the tests know it: apart from the program's own tables, so that a slip
// in those shows. The key table's tests and the terminal sweep's expected
// codes both read it.
#pragma once

#include <cstdint>

namespace us_layout {

struct character_key {
    const char *name;   // as the key table's tests name it
    const char *keysym; // as the terminal sweep types it (an X keysym)
    std::uint16_t vk;   // the console's virtual key
    char plain, shift;  // the character without and with Shift
};

// Columns: name, keysym, virtual key, character without Shift, with Shift.
// clang-format off
inline constexpr character_key character_keys[] = {
    {"Digit0",    "0",            0x30, '0',  ')'},
    {"Digit1",    "1",            0x31, '1',  '!'},
    {"Digit2",    "2",            0x32, '2',  '@'},
    {"Digit3",    "3",            0x33, '3',  '#'},
    {"Digit4",    "4",            0x34, '4',  '$'},
    {"Digit5",    "5",            0x35, '5',  '%'},
    {"Digit6",    "6",            0x36, '6',  '^'},
    {"Digit7",    "7",            0x37, '7',  '&'},
    {"Digit8",    "8",            0x38, '8',  '*'},
    {"Digit9",    "9",            0x39, '9',  '('},
    {"Backslash", "backslash",    0xDC, '\\', '|'},
    {"Slash",     "slash",        0xBF, '/',  '?'},
    {"Minus",     "minus",        0xBD, '-',  '_'},
    {"Equals",    "equal",        0xBB, '=',  '+'},
    {"LBracket",  "bracketleft",  0xDB, '[',  '{'},
    {"RBracket",  "bracketright", 0xDD, ']',  '}'},
    {"Semicolon", "semicolon",    0xBA, ';',  ':'},
    {"Quote",     "apostrophe",   0xDE, '\'', '"'},
    {"Comma",     "comma",        0xBC, ',',  '<'},
    {"Period",    "period",       0xBE, '.',  '>'},
    {"Grave",     "grave",        0xC0, '`',  '~'},
};
// clang-format on

} // namespace us_layout
