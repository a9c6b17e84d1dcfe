// The key decision shared by every platform: one console key event in, the
// key code out (or "keep waiting").
#pragma once

#include "key_event.h"

// Returned by key_code for an event that does not end the wait.
inline constexpr int key_skip = -2;

// The key code of one event: 0 for a key that types no character, 1-255 for
// a character, key_skip for a release or a key that gives nothing.
int key_code(const key_event &event);
