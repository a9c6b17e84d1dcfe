// The key that a complete escape sequence names, looked up in the key tables.
#pragma once

#include "../key_event.h"
#include "framing.h"
#include "term_family.h"

// The key a sequence that is not a reply names, in `key`, as a terminal of
// the family reads it; false when it names none (an unknown number, a media
// key).
bool sequence_key(const sequence &s, term_family family, key_event &key);
