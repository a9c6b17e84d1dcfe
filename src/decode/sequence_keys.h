// The key that a complete escape sequence names, looked up in the key tables.
#pragma once

#include "../key_event.h"
#include "framing.h"

// The key a sequence that is not a reply names, in `key`; false when it
// names none (an unknown number, a media key).
bool sequence_key(const sequence &s, key_event &key);
