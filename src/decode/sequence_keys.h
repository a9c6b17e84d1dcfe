// The key that a complete escape sequence names, looked up in the key tables.
#pragma once

#include "../key_event.h"
#include "framing.h"
#include "term_traits.h"

namespace decode {

// The key a sequence that is not a reply names, in `key`, as a terminal of
// those traits reads it; false when no key form matches it (an unknown
// number, a media key, numbers on a final byte whose keys take none).
bool sequence_key(const sequence &s, term_traits traits, key_event &key);

} // namespace decode
