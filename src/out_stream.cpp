#include "out_stream.h"

#include "sys.h"

#include <cstdarg>
#include <cstdio>

namespace out {
namespace {

bool unbuffered_stream = false;
char buffer[buffer_size];
std::size_t buffered = 0;

// Writes n bytes with each line feed turned into CR LF, in one system write.
int write_translated(const char *bytes, std::size_t n) {
    char wire[2 * buffer_size];
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n')
            wire[w++] = '\r';
        wire[w++] = bytes[i];
    }
    return w == 0 ? 0 : sys::out_write(wire, w);
}

// Empties the buffer; its bytes are gone whether or not the write succeeded.
int flush() {
    int result = write_translated(buffer, buffered);
    buffered   = 0;
    return result;
}

// Hands one formatted piece to the stream; the piece is never split.
int put(const char *piece, std::size_t n) {
    if (unbuffered_stream)
        return write_translated(piece, n);
    if (n > buffer_size - buffered && flush() != 0)
        return -1; // the failed write takes this piece with it
    for (std::size_t i = 0; i < n; ++i)
        buffer[buffered++] = piece[i];
    return 0;
}

} // namespace

void start(bool unbuffered) {
    unbuffered_stream = unbuffered;
}

int printf(const char *format, ...) {
    // One piece is at most one buffer's worth; the chart's are 4 bytes at most.
    char piece[buffer_size + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n < 0)
        return -1;
    std::size_t len = static_cast<std::size_t>(n) < buffer_size ? static_cast<std::size_t>(n)
                                                                  : buffer_size;
    return put(piece, len) == 0 ? n : -1;
}

void finish() {
    flush();
}

} // namespace out
