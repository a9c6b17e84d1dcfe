#include "out_stream.h"

#include "sys.h"

namespace out {

namespace detail {

int send_buffer() {
    std::size_t n = static_cast<std::size_t>(end - buffer);
    end           = buffer;
    room          = unbuffered ? 0 : buffer_size;
    return n == 0 ? 0 : sys::out_write(buffer, n);
}

int take_fresh(piece_size piece) {
    int n = static_cast<int>(piece.formatted);
    if (unbuffered)
        return piece.written == 0 || sys::out_write(buffer, piece.written) == 0 ? n : -1;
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
