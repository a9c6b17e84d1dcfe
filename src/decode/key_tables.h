// The key tables: what each byte string a terminal sends for a key means,
// as data. Each table has one row per key form, so that no row's meaning
// depends on its place (the checks at the end hold every table to that);
// the lookups live in characters.cpp and sequence_keys.cpp. The one piece
// of key knowledge that framing needs, the shapes keys give sequences beyond
// the standard ones, is here too (framing_quirks), read by framing.cpp.
#pragma once

#include "../key_event.h"
#include "term_traits.h"

#include <cstddef>
#include <cstdint>

namespace decode::tables {

// --- Single characters ------------------------------------------------------

// A printable ASCII character as the US-layout key and Shift that type it, so
// that the key table's plain and Shift columns give the character back.
struct us_key {
    std::uint16_t vk;
    char plain, shifted;
};

// Columns: virtual key, character without Shift, character with Shift.
// clang-format off
inline constexpr us_key us_punctuation[] = {
    {vk_space,     ' ',  ' '},
    {vk_minus,     '-',  '_'},
    {vk_equals,    '=',  '+'},
    {vk_lbracket,  '[',  '{'},
    {vk_rbracket,  ']',  '}'},
    {vk_backslash, '\\', '|'},
    {vk_semicolon, ';',  ':'},
    {vk_quote,     '\'', '"'},
    {vk_comma,     ',',  '<'},
    {vk_period,    '.',  '>'},
    {vk_slash,     '/',  '?'},
    {vk_grave,     '`',  '~'},
};
// clang-format on

// The shifted symbols of the top-row digit keys 0 to 9.
inline constexpr char us_digit_symbols[] = ")!@#$%^&*(";

// The control bytes that are not Ctrl with a letter: the named keys and the
// Ctrl combinations of punctuation.
struct control_key {
    unsigned char byte;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: byte, virtual key, modifiers that send it.
// clang-format off
inline constexpr control_key control_keys[] = {
    {0x00, vk_space,     left_ctrl}, // also Ctrl+2: both give 0
    {0x08, vk_back,      left_ctrl}, // where DEL is the erase byte; also Ctrl+H in
                                     // terminals without modifyOtherKeys
    {0x09, vk_tab,       0},
    {0x0D, vk_return,    0},
    {0x1B, vk_escape,    0},
    {0x1C, vk_backslash, left_ctrl},
    {0x1D, vk_rbracket,  left_ctrl},
    {0x1E, vk_0 + 6,     left_ctrl},
    {0x1F, vk_minus,     left_ctrl},
};
// clang-format on

// --- Keys named by a final byte ---------------------------------------------

// The introducers a final byte's key follows.
inline constexpr unsigned char in_csi = 1, in_ss3 = 2, in_linux = 4, in_csi_ss3 = in_csi | in_ss3;
// The parameters a key's sequence has: none (`bare`), modifier parameters
// or none (`mods`: `CSI 1 ; m X`, older `CSI m X`, and for SS3 konsole's
// `SS3 m X`), or modifier parameters only (`only_mods`). A CSI with
// parameters and a final byte whose keys take none names no key: it is a
// reply (`CSI 0 n`) or a control function.
enum class params : unsigned char { bare, mods, only_mods };
inline constexpr params bare = params::bare, mods = params::mods, only_mods = params::only_mods;

// The keys named by a final byte alone: `CSI X`, `SS3 X` and the Linux
// console's `CSI [ X`, with their modifier forms.
struct final_key {
    unsigned char final;
    unsigned char intros;
    params with;
    std::uint16_t vk;
    char ch;             // what the key types (the keypad)
    std::uint32_t state; // modifiers implied
};

// Columns: final byte, introducers it follows, parameters, virtual key,
// character, modifiers implied. `CSI` with a letter alone is
// also how the SCO and FreeBSD consoles send their F-keys (`CSI M` to
// `CSI X` F1 to F12, then Shift, Ctrl and Ctrl+Shift with the next twelve);
// where another terminal uses the same bytes, only the more common key has a
// row (kitty's `CSI P` is F1, SCO's F4: both give 0).
// clang-format off
inline constexpr final_key final_keys[] = {
    {'A',  in_csi_ss3, mods,      vk_up,          0,    0},
    {'B',  in_csi_ss3, mods,      vk_down,        0,    0},
    {'C',  in_csi_ss3, mods,      vk_right,       0,    0},
    {'D',  in_csi_ss3, mods,      vk_left,        0,    0},
    {'E',  in_csi_ss3, mods,      vk_clear,       0,    0}, // keypad 5 without Num Lock
    {'F',  in_csi_ss3, mods,      vk_end,         0,    0},
    {'G',  in_csi,     bare,      vk_next,        0,    0}, // SCO; see csi_g_is_keypad_5
    {'H',  in_csi_ss3, mods,      vk_home,        0,    0},
    {'I',  in_csi,     bare,      vk_prior,       0,    0}, // SCO
    {'I',  in_csi,     only_mods, vk_tab,         0,    0}, // mintty's Ctrl+Tab, `CSI 1 ; 5 I`
    {'J',  in_csi,     bare,      vk_end,         0,    left_ctrl}, // st's Ctrl+End
    {'K',  in_csi,     bare,      vk_end,         0,    shift_held}, // st's Shift+End
    {'L',  in_csi,     bare,      vk_insert,      0,    0}, // SCO
    {'P',  in_csi_ss3, mods,      vk_f1,          0,    0},
    {'Q',  in_csi_ss3, mods,      vk_f1 + 1,      0,    0}, // see ss3_qrs_are_keypad
    {'R',  in_csi_ss3, mods,      vk_f1 + 2,      0,    0},
    {'S',  in_csi_ss3, mods,      vk_f1 + 3,      0,    0},
    {'Z',  in_csi,     mods,      vk_tab,         0,    shift_held},
    {'a',  in_csi,     bare,      vk_up,          0,    shift_held}, // rxvt Shift+arrows
    {'b',  in_csi,     bare,      vk_down,        0,    shift_held},
    {'c',  in_csi,     bare,      vk_right,       0,    shift_held},
    {'d',  in_csi,     bare,      vk_left,        0,    shift_held},
    {'M',  in_csi,     bare,      vk_f1,          0,    0}, // SCO F1 to F12
    {'N',  in_csi,     bare,      vk_f1 + 1,      0,    0},
    {'O',  in_csi,     bare,      vk_f1 + 2,      0,    0},
    {'T',  in_csi,     bare,      vk_f1 + 7,      0,    0},
    {'U',  in_csi,     bare,      vk_f1 + 8,      0,    0},
    {'V',  in_csi,     bare,      vk_f1 + 9,      0,    0},
    {'W',  in_csi,     bare,      vk_f1 + 10,     0,    0},
    {'X',  in_csi,     bare,      vk_f1 + 11,     0,    0},
    {'Y',  in_csi,     bare,      vk_f1,          0,    shift_held}, // SCO Shift+F1 to F12
    {'e',  in_csi,     bare,      vk_f1 + 6,      0,    shift_held},
    {'f',  in_csi,     bare,      vk_f1 + 7,      0,    shift_held},
    {'g',  in_csi,     bare,      vk_f1 + 8,      0,    shift_held},
    {'h',  in_csi,     bare,      vk_f1 + 9,      0,    shift_held},
    {'i',  in_csi,     bare,      vk_f1 + 10,     0,    shift_held},
    {'j',  in_csi,     bare,      vk_f1 + 11,     0,    shift_held},
    {'k',  in_csi,     bare,      vk_f1,          0,    left_ctrl}, // SCO Ctrl+F1 to F12
    {'l',  in_csi,     bare,      vk_f1 + 1,      0,    left_ctrl},
    {'m',  in_csi,     bare,      vk_f1 + 2,      0,    left_ctrl},
    {'n',  in_csi,     bare,      vk_f1 + 3,      0,    left_ctrl},
    {'o',  in_csi,     bare,      vk_f1 + 4,      0,    left_ctrl},
    {'p',  in_csi,     bare,      vk_f1 + 5,      0,    left_ctrl},
    {'q',  in_csi,     bare,      vk_f1 + 6,      0,    left_ctrl},
    {'r',  in_csi,     bare,      vk_f1 + 7,      0,    left_ctrl},
    {'s',  in_csi,     bare,      vk_f1 + 8,      0,    left_ctrl},
    {'t',  in_csi,     bare,      vk_f1 + 9,      0,    left_ctrl},
    {'u',  in_csi,     bare,      vk_f1 + 10,     0,    left_ctrl},
    {'v',  in_csi,     bare,      vk_f1 + 11,     0,    left_ctrl},
    // SCO Ctrl+Shift+F1 to F12
    {'w',  in_csi,     bare,      vk_f1,          0,    left_ctrl | shift_held},
    {'x',  in_csi,     bare,      vk_f1 + 1,      0,    left_ctrl | shift_held},
    {'y',  in_csi,     bare,      vk_f1 + 2,      0,    left_ctrl | shift_held},
    {'z',  in_csi,     bare,      vk_f1 + 3,      0,    left_ctrl | shift_held},
    {'@',  in_csi,     bare,      vk_f1 + 4,      0,    left_ctrl | shift_held},
    {'[',  in_csi,     bare,      vk_f1 + 5,      0,    left_ctrl | shift_held},
    {'\\', in_csi,     bare,      vk_f1 + 6,      0,    left_ctrl | shift_held},
    {']',  in_csi,     bare,      vk_f1 + 7,      0,    left_ctrl | shift_held},
    {'^',  in_csi,     bare,      vk_f1 + 8,      0,    left_ctrl | shift_held},
    {'_',  in_csi,     bare,      vk_f1 + 9,      0,    left_ctrl | shift_held},
    {'`',  in_csi,     bare,      vk_f1 + 10,     0,    left_ctrl | shift_held},
    {'{',  in_csi,     bare,      vk_f1 + 11,     0,    left_ctrl | shift_held},
    {'a',  in_ss3,     mods,      vk_up,          0,    left_ctrl}, // rxvt Ctrl+arrows
    {'b',  in_ss3,     mods,      vk_down,        0,    left_ctrl},
    {'c',  in_ss3,     mods,      vk_right,       0,    left_ctrl},
    {'d',  in_ss3,     mods,      vk_left,        0,    left_ctrl},
    {'T',  in_ss3,     mods,      vk_f1 + 4,      0,    0}, // PuTTY's VT100+ F5 to F12
    {'U',  in_ss3,     mods,      vk_f1 + 5,      0,    0},
    {'V',  in_ss3,     mods,      vk_f1 + 6,      0,    0},
    {'W',  in_ss3,     mods,      vk_f1 + 7,      0,    0},
    {'X',  in_ss3,     mods,      vk_f1 + 8,      0,    0}, // also xterm's keypad =; F9 is commoner
    {'Y',  in_ss3,     mods,      vk_f1 + 9,      0,    0},
    {'Z',  in_ss3,     mods,      vk_f1 + 10,     0,    0},
    {'[',  in_ss3,     mods,      vk_f1 + 11,     0,    0},
    {'p',  in_ss3,     mods,      vk_numpad0,     '0',  0}, // keypad in application mode
    {'q',  in_ss3,     mods,      vk_numpad0 + 1, '1',  0},
    {'r',  in_ss3,     mods,      vk_numpad0 + 2, '2',  0},
    {'s',  in_ss3,     mods,      vk_numpad0 + 3, '3',  0},
    {'t',  in_ss3,     mods,      vk_numpad0 + 4, '4',  0}, // see vt100_keypad_is_f5_to_f10
    {'u',  in_ss3,     mods,      vk_numpad0 + 5, '5',  0},
    {'v',  in_ss3,     mods,      vk_numpad0 + 6, '6',  0},
    {'w',  in_ss3,     mods,      vk_numpad0 + 7, '7',  0},
    {'x',  in_ss3,     mods,      vk_numpad0 + 8, '8',  0},
    {'y',  in_ss3,     mods,      vk_numpad0 + 9, '9',  0},
    {'j',  in_ss3,     mods,      vk_multiply,    '*',  0},
    {'k',  in_ss3,     mods,      vk_add,         '+',  0},
    {'l',  in_ss3,     mods,      vk_separator,   ',',  0},
    {'m',  in_ss3,     mods,      vk_subtract,    '-',  0},
    {'n',  in_ss3,     mods,      vk_decimal,     '.',  0},
    {'o',  in_ss3,     mods,      vk_divide,      '/',  0},
    {'M',  in_ss3,     mods,      vk_return,      '\r', 0},
    {'A',  in_linux,   bare,      vk_f1,          0,    0},
    {'B',  in_linux,   bare,      vk_f1 + 1,      0,    0},
    {'C',  in_linux,   bare,      vk_f1 + 2,      0,    0},
    {'D',  in_linux,   bare,      vk_f1 + 3,      0,    0},
    {'E',  in_linux,   bare,      vk_f1 + 4,      0,    0},
};
// clang-format on

// How the parameters of a CSI read, by its final byte. Without parameters
// every CSI is looked up by its final byte in final_keys.
enum class csi_form : unsigned char {
    kitty,    // the kitty protocol: `CSI code[:shifted[:base]] ; mods[:event] ; text u`
    numbered, // the number names the key (numbered_keys): `CSI n ; mods ~`, rxvt's `CSI n $`
    number,   // one number and the final byte name the key (number_keys): st's `CSI 4 h`
};

struct csi_final {
    unsigned char final;
    csi_form form;
    bool modifier_parameter; // the modifiers come from the second parameter
    std::uint32_t state;     // modifiers implied
};

// Columns: final byte, form of the parameters, modifiers from the parameter,
// modifiers implied.
// clang-format off
inline constexpr csi_final csi_finals[] = {
    {'u', csi_form::kitty,    true,  0},
    {'~', csi_form::numbered, true,  0},
    {'$', csi_form::numbered, false, shift_held},             // rxvt
    {'^', csi_form::numbered, false, left_ctrl},              // rxvt
    {'@', csi_form::numbered, false, left_ctrl | shift_held}, // rxvt
    {'z', csi_form::numbered, true,  0},                      // Sun
    {'h', csi_form::number,   false, 0},                      // st
    {'l', csi_form::number,   false, 0},                      // st
    {'J', csi_form::number,   false, 0},                      // st
    {'K', csi_form::number,   false, 0},                      // st
};
// clang-format on

// The keys of `CSI n ~`, and the Shift that rxvt folds into some numbers.
struct numbered_key {
    int number;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: the number before the final byte, virtual key, modifiers implied.
// clang-format off
inline constexpr numbered_key numbered_keys[] = {
    {1,  vk_home,    0},
    {2,  vk_insert,  0},
    {3,  vk_delete,  0},
    {4,  vk_end,     0},
    {5,  vk_prior,   0},
    {6,  vk_next,    0},
    {7,  vk_home,    0},          // rxvt
    {8,  vk_end,     0},          // rxvt
    {11, vk_f1,      0},
    {12, vk_f1 + 1,  0},
    {13, vk_f1 + 2,  0},
    {14, vk_f1 + 3,  0},
    {15, vk_f1 + 4,  0},
    {17, vk_f1 + 5,  0},
    {18, vk_f1 + 6,  0},
    {19, vk_f1 + 7,  0},
    {20, vk_f1 + 8,  0},
    {21, vk_f1 + 9,  0},
    {23, vk_f1 + 10, 0},          // F11, or rxvt's Shift+F1: both give 0
    {24, vk_f1 + 11, 0},
    {25, vk_f1 + 2,  shift_held}, // rxvt Shift+F3 to Shift+F10
    {26, vk_f1 + 3,  shift_held},
    {28, vk_f1 + 4,  shift_held},
    {29, vk_f1 + 5,  shift_held},
    {31, vk_f1 + 6,  shift_held},
    {32, vk_f1 + 7,  shift_held},
    {33, vk_f1 + 8,  shift_held},
    {34, vk_f1 + 9,  shift_held},
    {22, vk_f1 + 7,  shift_held}, // F18 in older Terminal.app descriptions
    {35, vk_f1 + 10, shift_held}, // F21 to F24 of pccon and the VT420 PC keyboard
    {36, vk_f1 + 11, shift_held},
    {37, vk_f1 + 10, left_ctrl},
    {38, vk_f1 + 11, left_ctrl},
    {192, vk_f1 + 10, 0},         // Sun `CSI n z`: F11 and F12 as xterm sends them
    {193, vk_f1 + 11, 0},
    {214, vk_home,    0},         // Sun R7 to R15, the keypad's cursor keys
    {215, vk_up,      0},
    {216, vk_prior,   0},
    {217, vk_left,    0},
    {218, vk_clear,   0},
    {219, vk_right,   0},
    {220, vk_end,     0},
    {221, vk_down,    0},
    {222, vk_next,    0},
    {224, vk_f1,      0},         // Sun F1 to F12
    {225, vk_f1 + 1,  0},
    {226, vk_f1 + 2,  0},
    {227, vk_f1 + 3,  0},
    {228, vk_f1 + 4,  0},
    {229, vk_f1 + 5,  0},
    {230, vk_f1 + 6,  0},
    {231, vk_f1 + 7,  0},
    {232, vk_f1 + 8,  0},
    {233, vk_f1 + 9,  0},
    {234, vk_f1 + 10, 0},
    {235, vk_f1 + 11, 0},
    {247, vk_insert,  0},
};
// clang-format on

// xterm's modifyOtherKeys sends a key as `CSI 27 ; mods ; code ~`.
inline constexpr int other_key_number = 27;

// Keys named by one number and a final byte other than the numbered keys':
// st sends some editing keys as the editing functions of their names (its
// Insert sets and resets insert mode, its Shift+Home erases the display).
struct number_key {
    unsigned char final;
    int number;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: final byte, the number before it, virtual key, modifiers implied.
// clang-format off
inline constexpr number_key number_keys[] = {
    {'h', 4, vk_insert, 0},          // st: Insert
    {'l', 4, vk_insert, shift_held}, // st: Shift+Insert
    {'J', 2, vk_home,   shift_held}, // st: Shift+Home
    {'K', 2, vk_delete, shift_held}, // st: Shift+Delete
};
// clang-format on

// --- Keys some terminals send their own way --------------------------------

// Where descriptions give the same bytes keys with different codes, the
// meaning most give is in the tables above; a terminal whose name (TERM)
// gives it the trait of a row below (term_traits.cpp) gets that row's key.
struct trait_key {
    term_traits trait;
    unsigned char intro; // in_csi or in_ss3
    unsigned char final;
    int number; // the one parameter, or -1 for none
    std::uint16_t vk;
    char ch;
};

// Columns: trait, introducer, final byte, number, virtual key, character.
// One group of rows per trait.
// clang-format off
inline constexpr trait_key trait_keys[] = {
    // keypad 5, skipped: the Linux console's and PuTTY's
    {csi_g_is_keypad_5,         in_csi, 'G', -1, vk_clear,    0  },
    // the keypad's / * -: PuTTY's
    {ss3_qrs_are_keypad,        in_ss3, 'Q', -1, vk_divide,   '/'},
    {ss3_qrs_are_keypad,        in_ss3, 'R', -1, vk_multiply, '*'},
    {ss3_qrs_are_keypad,        in_ss3, 'S', -1, vk_subtract, '-'},
    // F13 to F20, skipped: the DEC VT220 to VT520's
    {dec_f13_to_f20,            in_csi, '~', 25, vk_f13,      0  },
    {dec_f13_to_f20,            in_csi, '~', 26, vk_f13 + 1,  0  },
    {dec_f13_to_f20,            in_csi, '~', 28, vk_f13 + 2,  0  },
    {dec_f13_to_f20,            in_csi, '~', 29, vk_f13 + 3,  0  },
    {dec_f13_to_f20,            in_csi, '~', 31, vk_f13 + 4,  0  },
    {dec_f13_to_f20,            in_csi, '~', 32, vk_f13 + 5,  0  },
    {dec_f13_to_f20,            in_csi, '~', 33, vk_f13 + 6,  0  },
    {dec_f13_to_f20,            in_csi, '~', 34, vk_f13 + 7,  0  },
    // F5 to F10 on the keypad's 4 to 9 and , keys: the DEC VT100's
    {vt100_keypad_is_f5_to_f10, in_ss3, 't', -1, vk_f1 + 4,   0  },
    {vt100_keypad_is_f5_to_f10, in_ss3, 'u', -1, vk_f1 + 5,   0  },
    {vt100_keypad_is_f5_to_f10, in_ss3, 'v', -1, vk_f1 + 6,   0  },
    {vt100_keypad_is_f5_to_f10, in_ss3, 'l', -1, vk_f1 + 7,   0  },
    {vt100_keypad_is_f5_to_f10, in_ss3, 'w', -1, vk_f1 + 8,   0  },
    {vt100_keypad_is_f5_to_f10, in_ss3, 'x', -1, vk_f1 + 9,   0  },
};
// clang-format on

// --- Shapes keys give sequences, beyond the standard ones -----------------

// What framing.cpp must know of keys: where a terminal's key (or the X10
// mouse report) gives a sequence a shape that ECMA-48's framing of CSI and
// SS3 does not have, each kind read at one point of the framing.
enum class quirk : unsigned char {
    ends_one_number, // ends a CSI of at most one number, no marker and no
                     // intermediate, though it is an intermediate byte
    ends_alone,      // right after `ESC [` and nothing after it: the final byte
    linux_keys,      // right after `ESC [` with more after it: a second introducer,
                     // then one final byte, no parameters (introducer::linux_console)
    three_bytes,     // the final of a bare CSI after which three bytes of 0x20 or
                     // more (an X10 mouse report's) may follow
    ss3_inside,      // right after `ESC [` with a digit after it: an SS3's
                     // introducer, its parameters and final byte following
};

struct framing_quirk {
    quirk kind;
    unsigned char byte;
};

// Columns: kind, the byte it is about; each row names the keys it serves.
// clang-format off
inline constexpr framing_quirk framing_quirks[] = {
    {quirk::ends_one_number, '$'}, // rxvt's Shift forms, `CSI 2 $`
    {quirk::ends_alone,      '['}, // SCO's Ctrl+Shift+F6, `CSI [`
    {quirk::linux_keys,      '['}, // the Linux console's F1 to F5, `CSI [ A`
    {quirk::three_bytes,     'M'}, // SCO's F1 and st's Ctrl+Delete, `CSI M`, or a mouse report
    {quirk::ss3_inside,      'O'}, // terminology's Alt+F1 to F4, `CSI O 3 P`; alone SCO's F3
};
// clang-format on

// --- The kitty keyboard protocol --------------------------------------------

// The kitty protocol's functional keys, by their code.
struct kitty_key {
    long code;
    std::uint16_t vk;
    char ch; // what the key types
};

// Columns: kitty code, virtual key, character. The keypad's digits are
// digits whatever the Num Lock bit says (terminals that do not report lock
// state leave it out): without Num Lock kitty sends the keypad's own
// cursor keys, 57417 on, instead.
// clang-format off
inline constexpr kitty_key kitty_keys[] = {
    {27,    vk_escape,      27  },
    {13,    vk_return,      13  },
    {9,     vk_tab,         9   },
    {127,   vk_back,        8   },
    {57358, vk_capital,     0   },
    {57359, vk_scroll,      0   },
    {57360, vk_numlock,     0   },
    {57361, vk_snapshot,    0   },
    {57362, vk_pause,       0   },
    {57363, vk_apps,        0   },
    {57399, vk_numpad0,     '0' },
    {57400, vk_numpad0 + 1, '1' },
    {57401, vk_numpad0 + 2, '2' },
    {57402, vk_numpad0 + 3, '3' },
    {57403, vk_numpad0 + 4, '4' },
    {57404, vk_numpad0 + 5, '5' },
    {57405, vk_numpad0 + 6, '6' },
    {57406, vk_numpad0 + 7, '7' },
    {57407, vk_numpad0 + 8, '8' },
    {57408, vk_numpad0 + 9, '9' },
    {57409, vk_decimal,     '.' },
    {57410, vk_divide,      '/' },
    {57411, vk_multiply,    '*' },
    {57412, vk_subtract,    '-' },
    {57413, vk_add,         '+' },
    {57414, vk_return,      13  },
    {57415, 0,              '=' },
    {57416, vk_separator,   ',' },
    {57417, vk_left,        0   },
    {57418, vk_right,       0   },
    {57419, vk_up,          0   },
    {57420, vk_down,        0   },
    {57421, vk_prior,       0   },
    {57422, vk_next,        0   },
    {57423, vk_home,        0   },
    {57424, vk_end,         0   },
    {57425, vk_insert,      0   },
    {57426, vk_delete,      0   },
    {57427, vk_clear,       0   },
    {57441, vk_shift,       0   }, // the modifier keys themselves
    {57442, vk_control,     0   },
    {57443, vk_menu,        0   },
    {57444, vk_lwin,        0   },
    {57447, vk_shift,       0   },
    {57448, vk_control,     0   },
    {57449, vk_menu,        0   },
    {57450, vk_lwin,        0   },
};
// clang-format on

// kitty's F13 to F35 (F13 to F24 have virtual keys), the codes it keeps for
// keys of its own (Hyper, Meta, ISO level shifts, media keys among them).
inline constexpr long kitty_f13 = 57376, kitty_f24 = 57387, kitty_f35 = 57398,
                      kitty_private_use = 57344;

// --- One row per key form ---------------------------------------------------

// Whether no two rows of a table share what a lookup matches on, so that the
// lookup finds the only row, whatever the order.
template <class Row, std::size_t N, class Same>
consteval bool one_row_each(const Row (&rows)[N], Same same) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (same(rows[i], rows[j]))
                return false;
    return true;
}

static_assert(one_row_each(final_keys, [](const final_key &a, const final_key &b) {
    bool same_parameters = a.with == b.with || a.with == mods || b.with == mods;
    return a.final == b.final && (a.intros & b.intros) && same_parameters;
}));
static_assert(one_row_each(csi_finals, [](const csi_final &a, const csi_final &b) {
    return a.final == b.final;
}));
static_assert(one_row_each(numbered_keys, [](const numbered_key &a, const numbered_key &b) {
    return a.number == b.number;
}));
static_assert(one_row_each(number_keys, [](const number_key &a, const number_key &b) {
    return a.final == b.final && a.number == b.number;
}));
// No two traits give the same bytes a key, so that any set of them can be a
// terminal's.
static_assert(one_row_each(trait_keys, [](const trait_key &a, const trait_key &b) {
    return a.intro == b.intro && a.final == b.final && a.number == b.number;
}));
static_assert(one_row_each(kitty_keys, [](const kitty_key &a, const kitty_key &b) {
    return a.code == b.code;
}));
static_assert(one_row_each(framing_quirks, [](const framing_quirk &a, const framing_quirk &b) {
    return a.kind == b.kind && a.byte == b.byte;
}));
static_assert(one_row_each(control_keys, [](const control_key &a, const control_key &b) {
    return a.byte == b.byte;
}));

} // namespace decode::tables
