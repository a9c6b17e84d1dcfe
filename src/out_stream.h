// Standard output as a text-mode stream: every line feed leaves as CR LF,
// and output is either unbuffered (a character device: one write per call)
// or kept in a 512-byte buffer that is written only when the next piece does
// not fit, and at exit.
#pragma once

#include <cstddef>

namespace out {

// The buffer's size, counted in bytes as formatted (a line feed is one).
inline constexpr std::size_t buffer_size = 512;

// Fixes the buffering once, before anything is written.
void start(bool unbuffered);

// Formats like the standard printf, with the conversions %d, %c and %%, and
// hands the result to the stream as one piece, which is never split.
// Returns the number of bytes formatted, or -1 when a write failed, the
// format has another conversion, or the piece is longer than the buffer.
[[gnu::format(printf, 1, 2)]] int printf(const char *format, ...);

// Writes whatever is still buffered; the bytes are gone whether or not the
// write succeeded.
void finish();

} // namespace out
