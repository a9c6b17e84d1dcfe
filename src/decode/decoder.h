// Turns the bytes that a terminal sends for one key into the console key
// event that the key table understands. Pure: no I/O, so every sequence can
// be tested as data.
#pragma once

#include "../key_event.h"
#include "term_traits.h"

#include <cstddef>

namespace decode {

// The byte Backspace sends: the other of the two is Ctrl+Backspace's ^H, or
// the Delete key's DEL.
enum class erase_byte : unsigned char {
    bs  = 0x08,
    del = 0x7F,
};

struct decode_options {
    erase_byte erase;               // by the terminal's erase character
    bool utf8;                      // characters arrive UTF-8 encoded
    term_traits traits = no_traits; // by the terminal's name: bytes it reads its own way
};

enum class decoded {
    more,    // the bytes so far may be the start of a longer key: read more
    key,     // one key: `event`, from the first `used` bytes
    nothing, // the first `used` bytes name no key: drop them and go on
};

struct decode_result {
    decoded status;
    std::size_t used;
    key_event event;
    int wait_ms; // with `more`: how long to wait for the next byte
};

// How long a lone Esc waits to be told from the start of a sequence: a
// terminal sends a key's bytes in one piece, a person types Esc alone.
inline constexpr int lone_esc_wait_ms = 40;
// How long a control string's introducer alone (`ESC ]`, `ESC P`, ...) waits
// to be told from the start of a reply, which also comes in one piece:
// alone, it is the Alt key that sends it.
inline constexpr int string_introducer_wait_ms = 40;
// How long a sequence that has begun waits for each of its next bytes.
inline constexpr int sequence_wait_ms = 250;
// How long `CSI M` waits for the three bytes of an X10 mouse report, which
// comes in one piece: alone, it is a key (SCO's F1, st's Ctrl+Delete), and a
// key typed after it must not be taken for part of a report.
inline constexpr int mouse_report_wait_ms = 40;
// How long `CSI O` waits for a digit, with which it begins terminology's
// Alt+F1 to F4 (`CSI O 3 P`), sent in one piece: alone, it is SCO's F3, and
// a key typed after it must not be taken for that digit.
inline constexpr int csi_o_digit_wait_ms = 40;

// Decodes the key at the start of bytes[0..len), len >= 1. With `complete`
// no more bytes will come, and the answer is never `more`.
decode_result decode_key(const unsigned char *bytes, std::size_t len, bool complete,
                         const decode_options &options);

} // namespace decode
