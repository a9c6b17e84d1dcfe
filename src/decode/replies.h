// Replies, reports and control strings: the well-formed sequences that a
// terminal sends for anything but a key.
#pragma once

#include "framing.h"

namespace decode {

// Whether a complete sequence is a reply, a report or a string rather than a
// key, by its shape alone. Decided before any key lookup, so no key table
// needs to know; a reply of a key's shape but with numbers no key takes
// (`CSI 0 n`) names no key in the tables instead.
bool is_reply(const sequence &s);

} // namespace decode
