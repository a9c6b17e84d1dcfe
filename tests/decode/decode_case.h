// The terminal decoder as data: byte strings as terminals send them, and
// the key events (and so the key codes) they give. The cases are grouped by
// behaviour, one file each, each table beside its instantiation.
#pragma once

#include "decode/decoder.h"
#include "key_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace decode;

// The options of the cases: the erase byte, UTF-8 or single bytes, and the
// traits of the terminal families whose keys the cases are about.
inline constexpr decode_options utf8_del{erase_byte::del, true};
inline constexpr decode_options latin_del{erase_byte::del, false};
inline constexpr decode_options utf8_bs{erase_byte::bs, true};
inline constexpr decode_options linux_del{erase_byte::del, true, csi_g_is_keypad_5};
inline constexpr decode_options dec_del{erase_byte::del, true, dec_f13_to_f20};
inline constexpr decode_options vt100_bs{erase_byte::bs, true, vt100_keypad_is_f5_to_f10};
inline constexpr decode_options putty_del{erase_byte::del, true,
                                          csi_g_is_keypad_5 | ss3_qrs_are_keypad};

// The waits of `more`, by what waits: a lone Esc, a control string's
// introducer alone, `CSI M` for a mouse report's bytes, `CSI O` for a
// digit, any other sequence.
inline constexpr int esc_wait = lone_esc_wait_ms, string_wait = string_introducer_wait_ms,
                     mouse_wait = mouse_report_wait_ms, digit_wait = csi_o_digit_wait_ms,
                     seq_wait = sequence_wait_ms;

struct decode_case {
    const char *name;
    std::string bytes;
    decode_options options;
    bool complete; // no more bytes will come
    decoded status;
    std::size_t used; // with `more`: 0
    int code;         // key_code of the event, with `key`
    std::uint16_t vk; // with `key`
    int wait_ms = 0;  // with `more`: how long the decoder waits for the next byte
};

// A failure names the case.
inline void PrintTo(const decode_case &c, std::ostream *os) {
    *os << c.name;
}

// Every table runs through the one check, in decode_case.cpp.
class decoder : public testing::TestWithParam<decode_case> {};

inline const std::string esc = "\x1b";
inline constexpr auto K      = decoded::key;
inline constexpr auto M      = decoded::more;
inline constexpr auto N      = decoded::nothing;
inline constexpr int S       = key_skip;
