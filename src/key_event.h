// One key press as a console reports it: the common currency between the
// platform layers (which produce events) and the key table (which turns an
// event into a key code). The virtual-key codes and state bits are the
// Windows console's, so that layer passes its records through unchanged and
// the terminal decoder produces the same values.
#pragma once

#include <cstdint>

struct key_event {
    bool key_down;       // false for a release
    std::uint16_t vk;    // virtual-key code of the physical key
    std::uint8_t ch;     // character byte the key types, 0 when it types none
    std::uint32_t state; // control-key state bits below
};

// Control-key state bits.
inline constexpr std::uint32_t right_alt   = 0x0001;
inline constexpr std::uint32_t left_alt    = 0x0002;
inline constexpr std::uint32_t right_ctrl  = 0x0004;
inline constexpr std::uint32_t left_ctrl   = 0x0008;
inline constexpr std::uint32_t shift_held  = 0x0010;
inline constexpr std::uint32_t numlock_on  = 0x0020;
inline constexpr std::uint32_t capslock_on = 0x0080;

inline constexpr std::uint32_t any_alt  = right_alt | left_alt;
inline constexpr std::uint32_t any_ctrl = right_ctrl | left_ctrl;

// Virtual-key codes that the decoder and the table name.
inline constexpr std::uint16_t vk_back      = 0x08;
inline constexpr std::uint16_t vk_tab       = 0x09;
inline constexpr std::uint16_t vk_clear     = 0x0C; // keypad 5 without NumLock
inline constexpr std::uint16_t vk_return    = 0x0D;
inline constexpr std::uint16_t vk_shift     = 0x10;
inline constexpr std::uint16_t vk_control   = 0x11;
inline constexpr std::uint16_t vk_menu      = 0x12; // Alt
inline constexpr std::uint16_t vk_pause     = 0x13;
inline constexpr std::uint16_t vk_capital   = 0x14; // Caps Lock
inline constexpr std::uint16_t vk_escape    = 0x1B;
inline constexpr std::uint16_t vk_space     = 0x20;
inline constexpr std::uint16_t vk_prior     = 0x21; // Page Up
inline constexpr std::uint16_t vk_next      = 0x22; // Page Down
inline constexpr std::uint16_t vk_end       = 0x23;
inline constexpr std::uint16_t vk_home      = 0x24;
inline constexpr std::uint16_t vk_left      = 0x25;
inline constexpr std::uint16_t vk_up        = 0x26;
inline constexpr std::uint16_t vk_right     = 0x27;
inline constexpr std::uint16_t vk_down      = 0x28;
inline constexpr std::uint16_t vk_snapshot  = 0x2C; // Print Screen
inline constexpr std::uint16_t vk_insert    = 0x2D;
inline constexpr std::uint16_t vk_delete    = 0x2E;
inline constexpr std::uint16_t vk_0         = 0x30; // top-row digits 0x30-0x39
inline constexpr std::uint16_t vk_a         = 0x41; // letters 0x41-0x5A
inline constexpr std::uint16_t vk_lwin      = 0x5B;
inline constexpr std::uint16_t vk_apps      = 0x5D; // Menu
inline constexpr std::uint16_t vk_numpad0   = 0x60; // keypad digits 0x60-0x69
inline constexpr std::uint16_t vk_multiply  = 0x6A;
inline constexpr std::uint16_t vk_add       = 0x6B;
inline constexpr std::uint16_t vk_separator = 0x6C;
inline constexpr std::uint16_t vk_subtract  = 0x6D;
inline constexpr std::uint16_t vk_decimal   = 0x6E;
inline constexpr std::uint16_t vk_divide    = 0x6F;
inline constexpr std::uint16_t vk_f1        = 0x70; // F1-F24 0x70-0x87
inline constexpr std::uint16_t vk_f13       = 0x7C;
inline constexpr std::uint16_t vk_numlock   = 0x90;
inline constexpr std::uint16_t vk_scroll    = 0x91;
inline constexpr std::uint16_t vk_semicolon = 0xBA;
inline constexpr std::uint16_t vk_equals    = 0xBB;
inline constexpr std::uint16_t vk_comma     = 0xBC;
inline constexpr std::uint16_t vk_minus     = 0xBD;
inline constexpr std::uint16_t vk_period    = 0xBE;
inline constexpr std::uint16_t vk_slash     = 0xBF;
inline constexpr std::uint16_t vk_grave     = 0xC0;
inline constexpr std::uint16_t vk_lbracket  = 0xDB;
inline constexpr std::uint16_t vk_backslash = 0xDC;
inline constexpr std::uint16_t vk_rbracket  = 0xDD;
inline constexpr std::uint16_t vk_quote     = 0xDE;
