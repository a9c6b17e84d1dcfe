#include "out_stream.h"

#include "sys.h"

#include <cstdarg>
#include <cstring>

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
    std::memcpy(buffer + buffered, piece, n);
    buffered += n;
    return 0;
}

// Formats into piece[0..cap) the conversions the program uses: %d, %c and
// %%. The C library's printf machinery costs more than the whole chart
// needs, and nothing else is ever formatted here.
std::size_t format_piece(char *piece, std::size_t cap, const char *format, va_list args) {
    std::size_t n = 0;
    auto emit     = [&](char c) {
        if (n < cap)
            piece[n++] = c;
    };
    for (const char *f = format; *f; ++f) {
        if (*f != '%' || f[1] == '\0') {
            emit(*f);
            continue;
        }
        switch (*++f) {
        case 'd': {
            int v = va_arg(args, int);
            unsigned int u =
                v < 0 ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v);
            char digits[10];
            std::size_t k = 0;
            do {
                digits[k++] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u != 0);
            if (v < 0)
                emit('-');
            while (k > 0)
                emit(digits[--k]);
            break;
        }
        case 'c':
            emit(static_cast<char>(static_cast<unsigned char>(va_arg(args, int))));
            break;
        default: // %% and anything unknown: the character itself
            emit(*f);
            break;
        }
    }
    return n;
}

} // namespace

void start(bool unbuffered) {
    unbuffered_stream = unbuffered;
}

int printf(const char *format, ...) {
    char piece[buffer_size]; // the chart's pieces are 4 bytes at most
    va_list args;
    va_start(args, format);
    std::size_t n = format_piece(piece, sizeof piece, format, args);
    va_end(args);
    return put(piece, n) == 0 ? static_cast<int>(n) : -1;
}

void finish() {
    flush();
}

} // namespace out
