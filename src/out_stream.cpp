#include "out_stream.h"

#include "sys.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

namespace out {

namespace {

// A piece's bytes as they are written take at most twice its formatted
// length, every byte being a line feed.
constexpr std::size_t wire_max = 2 * buffer_size;

bool unbuffered = false;
// The buffered bytes as they will be written, and how many bytes they were
// as formatted, which is what the 512-byte limit is about.
char buffer[wire_max];
std::size_t used = 0;
std::size_t held = 0;

// Formats one piece into `to`, each line feed stored as CR LF, and tells its
// length as written; returns its length as formatted, or -1.
int format_piece(char *to, std::size_t &written, const char *format, va_list args) {
    char *const start     = to;
    char *const end       = to + wire_max;
    std::size_t formatted = 0;
    for (const char *f = format; *f != '\0'; ++f) {
        char digits[16];
        char c           = *f;
        const char *from = &c;
        std::size_t n    = 1;
        if (*f == '%') {
            switch (*++f) {
            case 'd':
                from = digits;
                n    = static_cast<std::size_t>(
                    std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr - digits);
                break;
            case 'c':
                c = static_cast<char>(va_arg(args, int));
                break;
            case '%':
                break;
            default:
                return -1;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (end - to < 2)
                return -1;
            if (from[i] == '\n')
                *to++ = '\r';
            *to++ = from[i];
        }
        formatted += n;
    }
    written = static_cast<std::size_t>(to - start);
    return formatted > buffer_size ? -1 : static_cast<int>(formatted);
}

// Writes the buffer and empties it; 0 or -1.
int flush() {
    int result = used == 0 ? 0 : sys::out_write(buffer, used);
    used = held = 0;
    return result;
}

} // namespace

void start(bool unbuffered_stream) {
    unbuffered = unbuffered_stream;
}

int printf(const char *format, ...) {
    char piece[wire_max];
    std::size_t written = 0;
    va_list args;
    va_start(args, format);
    int n = format_piece(piece, written, format, args);
    va_end(args);
    if (n < 0)
        return -1;
    if (unbuffered)
        return written == 0 || sys::out_write(piece, written) == 0 ? n : -1;
    // A piece that does not fit into what is left sends the buffer first and
    // starts a fresh one; a failed write takes the piece with it.
    if (static_cast<std::size_t>(n) > buffer_size - held && flush() != 0)
        return -1;
    std::memcpy(buffer + used, piece, written);
    used += written;
    held += static_cast<std::size_t>(n);
    return n;
}

void finish() {
    flush();
}

} // namespace out
