// Standard output as a text-mode stream: every line feed leaves as CR LF, and
// output is either unbuffered (character devices) or kept in a 512-byte buffer
// that is written only when the next piece does not fit, and at exit.
#pragma once

#include <cstddef>

namespace out {

inline constexpr std::size_t buffer_size = 512;

// Fixes the buffering once, before anything is written.
void start(bool unbuffered);

// Formats like the standard printf (for the conversions %d, %c and %%) and
// hands the result to the stream as one piece. Returns the number of bytes
// formatted, or -1 when a write failed.
[[gnu::format(printf, 1, 2)]] int printf(const char *format, ...);

// Writes whatever is still buffered; called once at exit.
void finish();

} // namespace out
