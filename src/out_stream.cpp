#include "out_stream.h"

#include "sys.h"

#include <algorithm>

namespace out {

namespace detail {

// Empties the buffer; its bytes are gone whether or not the write succeeded.
int send_buffer() {
    std::size_t n = static_cast<std::size_t>(end - buffer);
    end           = buffer;
    room          = unbuffered ? 0 : buffer_size;
    return n == 0 ? 0 : sys::out_write(buffer, n);
}

// A piece never fills the buffer alone (piece_max is below 512), so one that
// does not fit into a buffered stream always has buffered bytes before it.
int put_now(piece_size piece) {
    int n = static_cast<int>(piece.formatted);
    if (unbuffered)
        return piece.written == 0 || sys::out_write(buffer, piece.written) == 0 ? n : -1;
    const char *at = end;
    if (send_buffer() != 0)
        return -1; // the failed write takes this piece with it
    std::copy(at, at + piece.written, buffer);
    end  = buffer + piece.written;
    room = buffer_size - piece.formatted;
    return n;
}

} // namespace detail

void start(bool unbuffered) {
    detail::unbuffered = unbuffered;
    detail::room       = unbuffered ? 0 : buffer_size;
}

void finish() {
    detail::send_buffer();
}

} // namespace out
