// The 89-key table and the rules that pick a column and apply an entry.
#include "key_table.h"

#include <cstdint>
#include <iterator>

namespace {

// Kinds of entry beside a plain character code (1-255) and the extended
// key's 0. They lie past the byte range, so that no kind can pass for a
// code or for key_skip.
constexpr std::int16_t X = 0;   // extended key: the result is 0
constexpr std::int16_t C = 256; // the event's own character; a key that types none is skipped
constexpr std::int16_t L = 257; // letter: the event's own character, 0 included

struct key_row {
    std::uint16_t vk;
    std::int16_t plain, shift, ctrl, alt;
};

// Columns: virtual key, then the entry with no modifier, Shift, Ctrl, Alt.
// clang-format off
constexpr key_row keys[] = {
    // vk          plain shift ctrl alt
    {vk_back,      8,    8,    127, X},
    {vk_tab,       9,    X,    X,   X},
    {vk_return,    13,   13,   10,  X},
    {vk_escape,    27,   27,   27,  X},
    {vk_space,     32,   32,   X,   32},
    {vk_prior,     X,    X,    X,   X},
    {vk_next,      X,    X,    X,   X},
    {vk_end,       X,    X,    X,   X},
    {vk_home,      X,    X,    X,   X},
    {vk_left,      X,    X,    X,   X},
    {vk_up,        X,    X,    X,   X},
    {vk_right,     X,    X,    X,   X},
    {vk_down,      X,    X,    X,   X},
    {vk_insert,    X,    X,    X,   X},
    {vk_delete,    X,    X,    X,   X},
    {0x30,         '0',  ')',  C,   X},
    {0x31,         '1',  '!',  C,   X},
    {0x32,         '2',  '@',  X,   X},
    {0x33,         '3',  '#',  C,   X},
    {0x34,         '4',  '$',  C,   X},
    {0x35,         '5',  '%',  C,   X},
    {0x36,         '6',  '^',  30,  X},
    {0x37,         '7',  '&',  C,   X},
    {0x38,         '8',  '*',  C,   X},
    {0x39,         '9',  '(',  C,   X},
    {0x41,         L,    'A',  1,   X},
    {0x42,         L,    'B',  2,   X},
    {0x43,         L,    'C',  3,   X},
    {0x44,         L,    'D',  4,   X},
    {0x45,         L,    'E',  5,   X},
    {0x46,         L,    'F',  6,   X},
    {0x47,         L,    'G',  7,   X},
    {0x48,         L,    'H',  8,   X},
    {0x49,         L,    'I',  9,   X},
    {0x4A,         L,    'J',  10,  X},
    {0x4B,         L,    'K',  11,  X},
    {0x4C,         L,    'L',  12,  X},
    {0x4D,         L,    'M',  13,  X},
    {0x4E,         L,    'N',  14,  X},
    {0x4F,         L,    'O',  15,  X},
    {0x50,         L,    'P',  16,  X},
    {0x51,         L,    'Q',  17,  X},
    {0x52,         L,    'R',  18,  X},
    {0x53,         L,    'S',  19,  X},
    {0x54,         L,    'T',  20,  X},
    {0x55,         L,    'U',  21,  X},
    {0x56,         L,    'V',  22,  X},
    {0x57,         L,    'W',  23,  X},
    {0x58,         L,    'X',  24,  X},
    {0x59,         L,    'Y',  25,  X},
    {0x5A,         L,    'Z',  26,  X},
    {0x60,         '0',  X,    X,   C},
    {0x61,         '1',  X,    X,   C},
    {0x62,         '2',  X,    X,   C},
    {0x63,         '3',  X,    X,   C},
    {0x64,         '4',  X,    X,   C},
    {0x65,         '5',  X,    X,   C},
    {0x66,         '6',  X,    X,   C},
    {0x67,         '7',  X,    X,   C},
    {0x68,         '8',  X,    X,   C},
    {0x69,         '9',  X,    X,   C},
    {vk_multiply,  '*',  '*',  X,   X},
    {vk_add,       '+',  '+',  X,   X},
    {vk_subtract,  '-',  '-',  X,   X},
    {vk_decimal,   '.',  '.',  X,   X},
    {vk_divide,    '/',  '/',  X,   X},
    {0x70,         X,    X,    X,   X},
    {0x71,         X,    X,    X,   X},
    {0x72,         X,    X,    X,   X},
    {0x73,         X,    X,    X,   X},
    {0x74,         X,    X,    X,   X},
    {0x75,         X,    X,    X,   X},
    {0x76,         X,    X,    X,   X},
    {0x77,         X,    X,    X,   X},
    {0x78,         X,    X,    X,   X},
    {0x79,         X,    X,    X,   X},
    {0x7A,         X,    X,    X,   X},
    {0x7B,         X,    X,    X,   X},
    {vk_backslash, '\\', '|',  28,  X},
    {vk_slash,     '/',  '?',  C,   X},
    {vk_minus,     '-',  '_',  31,  X},
    {vk_equals,    '=',  '+',  C,   X},
    {vk_lbracket,  '[',  '{',  27,  X},
    {vk_rbracket,  ']',  '}',  29,  X},
    {vk_semicolon, ';',  ':',  C,   X},
    {vk_quote,     '\'', '"',  C,   X},
    {vk_comma,     ',',  '<',  C,   X},
    {vk_period,    '.',  '>',  C,   X},
    {vk_grave,     '`',  '~',  C,   X},
};
// clang-format on
static_assert(std::size(keys) == 89, "the console's table has 89 keys");

// A key outside the table that types a character gives that character.
constexpr key_row any_other_key{0, C, C, C, C};

// The row of a virtual key, or null when the table does not list it.
const key_row *find_row(std::uint16_t vk) {
    for (const key_row &row : keys)
        if (row.vk == vk)
            return &row;
    return nullptr;
}

// The entry for the modifiers held; the first that applies wins.
std::int16_t pick_entry(const key_row &row, std::uint32_t state) {
    if (state & any_alt)
        return row.alt;
    if (state & any_ctrl)
        return row.ctrl;
    if (state & shift_held)
        return row.shift;
    return row.plain;
}

} // namespace

int key_code(const key_event &event) {
    if (!event.key_down)
        return key_skip;
    std::uint16_t vk = event.vk;
    // NumLock turns either Delete key into the keypad decimal point.
    if ((event.state & numlock_on) && vk == vk_delete)
        vk = vk_decimal;
    const key_row *row = find_row(vk);
    if (!row) {
        if (event.ch == 0)
            return key_skip;
        row = &any_other_key;
    }
    switch (std::int16_t entry = pick_entry(*row, event.state)) {
    case L:
        return event.ch;
    case C:
        return event.ch == 0 ? key_skip : event.ch;
    default:
        return entry;
    }
}
