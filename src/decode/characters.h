// Characters as the keys that type them on a US layout, for single bytes and
// for the characters that key reports name.
#pragma once

#include "../key_event.h"

#include <cstdint>

namespace decode::characters {

// A printable ASCII character (0x20-0x7E) as its key, with Shift where the
// US layout needs it.
key_event printable(unsigned char c);

// A control byte (0x00-0x1F) as the Ctrl combination or named key that
// sends it.
key_event control(unsigned char c);

// The one-byte code of a Unicode character, 0 where it has none.
std::uint8_t byte_of(long cp);

// The key event of a character code from a key report: the US-layout key
// that types it, as for a single byte.
key_event character_key(long cp);

} // namespace decode::characters
