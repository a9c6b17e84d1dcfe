// Replies, reports and control strings: the well-formed sequences that a
// terminal sends for anything but a key.
#pragma once

#include "framing.h"

// Whether a complete sequence is a reply, a report or a string rather than a
// key. Decided before any key lookup, so no key table needs to know.
bool is_reply(const sequence &s);
