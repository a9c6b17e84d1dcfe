// The code the Windows console gives for each press of the whole-table
// sweep: the press is turned into the key-down record a console host
// delivers for that physical key on a US layout, and the program's own key
// table decides. Reads the press list (tests/terminals/presses) on standard
// input and prints id<TAB>code, code 0-255 or "skip".
//
// usage: tests/terminals/presses | expected_codes
#include "../us_layout.h"
#include "key_table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What a US layout types on one physical key, but for the keys that type a
// character other than a letter or space (tests/us_layout.h). Columns: the
// sweep's name, the virtual key (the keypad's with Num Lock off), the
// keypad's virtual key with Num Lock on (0 for the other keys), and the
// character bytes the console reports with no modifier, Shift, Ctrl,
// Ctrl+Shift (0: none).
struct us_key {
    const char *name;
    std::uint16_t vk, numpad_vk;
    std::uint8_t plain, shift, ctrl, ctrl_shift;
};

// clang-format off
constexpr us_key us_keys[] = {
    // name           vk            numpad_vk     plain shift ctrl  ctrl_shift
    {"backspace",     vk_back,      0,            0x08, 0x08, 0x7f, 0},
    {"tab",           vk_tab,       0,            0x09, 0x09, 0,    0},
    {"enter",         vk_return,    0,            0x0d, 0x0d, 0x0a, 0},
    {"escape",        vk_escape,    0,            0x1b, 0x1b, 0x1b, 0},
    {"space",         vk_space,     0,            ' ',  ' ',  ' ',  ' '},
    {"prior",         vk_prior,     0,            0,    0,    0,    0},
    {"next",          vk_next,      0,            0,    0,    0,    0},
    {"end",           vk_end,       0,            0,    0,    0,    0},
    {"home",          vk_home,      0,            0,    0,    0,    0},
    {"left",          vk_left,      0,            0,    0,    0,    0},
    {"up",            vk_up,        0,            0,    0,    0,    0},
    {"right",         vk_right,     0,            0,    0,    0,    0},
    {"down",          vk_down,      0,            0,    0,    0,    0},
    {"insert",        vk_insert,    0,            0,    0,    0,    0},
    {"delete",        vk_delete,    0,            0,    0,    0,    0},
    {"kp_0",          vk_insert,    0x60,         '0',  0,    0,    0},
    {"kp_1",          vk_end,       0x61,         '1',  0,    0,    0},
    {"kp_2",          vk_down,      0x62,         '2',  0,    0,    0},
    {"kp_3",          vk_next,      0x63,         '3',  0,    0,    0},
    {"kp_4",          vk_left,      0x64,         '4',  0,    0,    0},
    {"kp_5",          vk_clear,     0x65,         '5',  0,    0,    0},
    {"kp_6",          vk_right,     0x66,         '6',  0,    0,    0},
    {"kp_7",          vk_home,      0x67,         '7',  0,    0,    0},
    {"kp_8",          vk_up,        0x68,         '8',  0,    0,    0},
    {"kp_9",          vk_prior,     0x69,         '9',  0,    0,    0},
    {"kp_multiply",   vk_multiply,  0,            '*',  '*',  0,    0},
    {"kp_add",        vk_add,       0,            '+',  '+',  0,    0},
    {"kp_subtract",   vk_subtract,  0,            '-',  '-',  0,    0},
    {"kp_decimal",    vk_delete,    vk_decimal,   '.',  0,    0,    0},
    {"kp_divide",     vk_divide,    0,            '/',  '/',  0,    0},
    {"f1",            0x70,         0,            0,    0,    0,    0},
    {"f2",            0x71,         0,            0,    0,    0,    0},
    {"f3",            0x72,         0,            0,    0,    0,    0},
    {"f4",            0x73,         0,            0,    0,    0,    0},
    {"f5",            0x74,         0,            0,    0,    0,    0},
    {"f6",            0x75,         0,            0,    0,    0,    0},
    {"f7",            0x76,         0,            0,    0,    0,    0},
    {"f8",            0x77,         0,            0,    0,    0,    0},
    {"f9",            0x78,         0,            0,    0,    0,    0},
    {"f10",           0x79,         0,            0,    0,    0,    0},
    {"f11",           0x7a,         0,            0,    0,    0,    0},
    {"f12",           0x7b,         0,            0,    0,    0,    0},
};
// clang-format on

// The bytes the console reports for Ctrl and Ctrl+Shift with a key that
// types a character (tests/us_layout.h), where it reports one (0: none).
struct control_bytes {
    const char *keysym;
    std::uint8_t ctrl, ctrl_shift;
};

// Columns: keysym, the byte with Ctrl, the byte with Ctrl+Shift.
// clang-format off
constexpr control_bytes character_controls[] = {
    {"6",            0,    0x1e},
    {"backslash",    0x1c, 0},
    {"minus",        0,    0x1f},
    {"bracketleft",  0x1b, 0},
    {"bracketright", 0x1d, 0},
};
// clang-format on

// The keys that type a character, from the layout's characters.
bool character_key(const char *name, us_key &key) {
    for (const us_layout::character_key &k : us_layout::character_keys)
        if (std::strcmp(k.keysym, name) == 0) {
            key = {name,
                   k.vk,
                   0,
                   static_cast<std::uint8_t>(k.plain),
                   static_cast<std::uint8_t>(k.shift),
                   0,
                   0};
            for (const control_bytes &c : character_controls)
                if (std::strcmp(c.keysym, name) == 0) {
                    key.ctrl       = c.ctrl;
                    key.ctrl_shift = c.ctrl_shift;
                }
            return true;
        }
    return false;
}

// The letters follow one rule, so they are not rows of their own.
bool letter_key(const char *name, us_key &key) {
    if (std::strlen(name) != 1 || name[0] < 'a' || name[0] > 'z')
        return false;
    auto offset = static_cast<std::uint8_t>(name[0] - 'a');
    key         = {name,
                   static_cast<std::uint16_t>(vk_a + offset),
                   0,
                   static_cast<std::uint8_t>('a' + offset),
                   static_cast<std::uint8_t>('A' + offset),
                   static_cast<std::uint8_t>(1 + offset),
                   static_cast<std::uint8_t>(1 + offset)};
    return true;
}

// The layout's row for a key name; false for a name the sweep does not use.
bool find_key(const char *name, us_key &key) {
    if (letter_key(name, key) || character_key(name, key))
        return true;
    for (const us_key &k : us_keys)
        if (std::strcmp(k.name, name) == 0) {
            key = k;
            return true;
        }
    return false;
}

// The key-down record a console host delivers for the press. With Num Lock
// on, Shift makes a keypad digit or point its cursor key and is released
// for it (the system's fake Shift), as on every Windows keyboard. Alt with a
// keypad digit composes a character by its code, so the digit's record has
// none. Ctrl+Alt is AltGr, which types nothing on a US layout.
key_event console_record(const us_key &key, bool shift, bool ctrl, bool alt, bool numlock) {
    bool keypad = key.numpad_vk != 0;
    bool numpad = keypad && numlock && !shift;
    if (keypad && numlock)
        shift = false;
    std::uint32_t state = (numlock ? numlock_on : 0) | (shift ? shift_held : 0) |
                          (ctrl ? left_ctrl : 0) | (alt ? left_alt : 0);
    key_event event{true, numpad ? key.numpad_vk : key.vk, 0, state};
    bool types = !keypad || numpad; // the keypad's cursor keys type nothing
    if (!types || (ctrl && alt) || (alt && numpad))
        return event;
    event.ch = ctrl ? (shift ? key.ctrl_shift : key.ctrl) : (shift ? key.shift : key.plain);
    return event;
}

// Whether a press's modifier set (none, or names joined by "+") holds one.
bool holds(const std::string &mods, const char *name) {
    std::string padded = "+" + mods + "+";
    return padded.find(std::string("+") + name + "+") != std::string::npos;
}

} // namespace

int main() {
    char line[256];
    int status = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        char id[128], name[64], mods[64], numlock[8];
        if (std::sscanf(line, "%127[^\t]\t%63[^\t]\t%63[^\t]\t%7s", id, name, mods, numlock) != 4) {
            std::fprintf(stderr, "expected_codes: bad press line: %s\n", line);
            return 1;
        }
        us_key key{};
        if (!find_key(name, key)) {
            std::fprintf(stderr, "expected_codes: no such key: %s\n", name);
            status = 1;
            continue;
        }
        std::string m   = mods;
        key_event event = console_record(key, holds(m, "shift"), holds(m, "ctrl"), holds(m, "alt"),
                                         std::strcmp(numlock, "on") == 0);
        int code        = key_code(event);
        if (code == key_skip)
            std::printf("%s\tskip\n", id);
        else
            std::printf("%s\t%d\n", id, code);
    }
    return status;
}
