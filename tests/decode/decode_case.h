// The terminal decoder as data: byte strings as terminals send them, and
// the key events (and so the key codes) they give. The cases are grouped by
// behaviour, one file each, each table beside its instantiation.
#pragma once

#include "decode/decoder.h"
#include "key_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

inline constexpr decode_options utf8_del{0x7F, true};
inline constexpr decode_options latin_del{0x7F, false};
inline constexpr decode_options utf8_bs{0x08, true};
inline constexpr decode_options linux_del{0x7F, true, term_family::linux_console};
inline constexpr decode_options dec_del{0x7F, true, term_family::dec_vt};
inline constexpr decode_options vt100_bs{0x08, true, term_family::vt100};
inline constexpr decode_options putty_del{0x7F, true, term_family::putty};

struct decode_case {
    const char *name;
    std::string bytes;
    decode_options options;
    bool complete; // no more bytes will come
    decoded status;
    std::size_t used; // with `more`: 0
    int code;         // key_code of the event, with `key`
    std::uint16_t vk; // with `key`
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
