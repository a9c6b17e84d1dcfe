#include "out_stream.h"

#include "sys.h"

#include <cstring>

namespace out {
namespace detail {
namespace {

// Writes the buffer; its bytes are gone whether or not the write succeeded.
int flush() {
    int result = wire_used == 0 ? 0 : sys::out_write(wire, wire_used);
    wire_used  = 0;
    held       = 0;
    return result;
}

} // namespace

int put_now(const char *at, piece_size piece) {
    int n = static_cast<int>(piece.formatted);
    if (unbuffered)
        return piece.written == 0 || sys::out_write(at, piece.written) == 0 ? n : -1;
    if (flush() != 0)
        return -1; // the failed write takes this piece with it
    std::memmove(wire, at, piece.written);
    wire_used = piece.written;
    held      = piece.formatted;
    return n;
}

} // namespace detail

void start(bool unbuffered) {
    detail::unbuffered = unbuffered;
}

void finish() {
    detail::flush();
}

} // namespace out
