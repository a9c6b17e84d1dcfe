#include "out_stream.h"

#include "sys.h"

namespace out {
namespace detail {

int flush_text() {
    const char *begin = text_begin;
    const char *end   = text_end;
    text_begin = text_end = nullptr;
    return begin == end ? 0 : sys::out_write(begin, static_cast<std::size_t>(end - begin));
}

int flush() {
    int result = wire_used == 0 ? 0 : sys::out_write(wire, wire_used);
    wire_used  = 0;
    held       = 0;
    return result;
}

} // namespace detail

namespace {

// Where piece i of a text begins in its bytes.
const char *piece_start(const text_view &text, std::size_t i) {
    return text.bytes + (i == 0 ? 0 : text.ends[i - 1]);
}

// Writes pieces [from, to) of a text in one write; 0 or -1.
int send(const text_view &text, std::size_t from, std::size_t to) {
    const char *begin = piece_start(text, from);
    return sys::out_write(begin, static_cast<std::size_t>(piece_start(text, to) - begin));
}

} // namespace

void put(const text_view &text) {
    using namespace detail;
    if (unbuffered) {
        sys::out_write_pieces(text.bytes, text.ends, text.pieces);
        return;
    }
    flush_text();
    flush();
    // The flush points worked out when compiled hold for as long as every
    // write succeeds. A failed write takes the piece after it with it, as
    // printf's does, and the buffer starts empty after that piece: from
    // there the flush points are worked out here.
    const std::uint16_t *planned = text.flushes;
    const std::uint16_t *end     = text.flushes + text.flush_count;
    bool as_planned              = true;
    std::size_t from             = 0;
    for (;;) {
        std::size_t to = as_planned ? (planned != end ? *planned++ : text.pieces)
                                    : next_flush(text.bytes, text.ends, text.pieces, from);
        if (to == text.pieces)
            break;
        if (send(text, from, to) == 0) {
            from = to;
            continue;
        }
        as_planned = false;
        from       = to + 1;
    }
    text_begin = piece_start(text, from);
    text_end   = piece_start(text, text.pieces);
}

void start(bool unbuffered) {
    detail::unbuffered = unbuffered;
}

void finish() {
    detail::flush_text();
    detail::flush();
}

} // namespace out
