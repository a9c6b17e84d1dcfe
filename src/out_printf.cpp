// printf's way into the stream when a piece cannot simply stay where it was
// formatted; apart from put's file, so that a program that only puts
// laid-out text links none of it.
#include "out_stream.h"

#include "sys.h"

#include <cstring>

namespace out {
namespace detail {

int put_now(const char *at, piece_size piece) {
    int n = static_cast<int>(piece.formatted);
    if (unbuffered)
        return piece.written == 0 || sys::out_write(at, piece.written) == 0 ? n : -1;
    if (text_begin != text_end) {
        // The text's rest goes first, and this piece, formatted at the start
        // of the buffer (put sent printf's bytes), begins a fresh one.
        if (flush_text() != 0)
            return -1;
        wire_used = piece.written;
        held      = piece.formatted;
        return n;
    }
    if (flush() != 0)
        return -1; // the failed write takes this piece with it
    std::memmove(wire, at, piece.written);
    wire_used = piece.written;
    held      = piece.formatted;
    return n;
}

} // namespace detail
} // namespace out
