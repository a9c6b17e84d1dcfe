// Standard output as a text-mode stream: every line feed leaves as CR LF,
// and output is either unbuffered (a character device: one write per call)
// or kept in a 512-byte buffer that is written only when the next piece does
// not fit, and at exit.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <type_traits>

namespace out {

// The buffer's size, counted in bytes as formatted (a line feed is one).
inline constexpr std::size_t buffer_size = 512;

// Fixes the buffering once, before anything is written.
void start(bool unbuffered);

// Writes whatever is still buffered; the bytes are gone whether or not the
// write succeeded.
void finish();

namespace detail {

// The longest format, in characters, and the most one of them adds to a
// piece once line feeds are translated: %d of INT_MIN.
inline constexpr std::size_t format_max = 16;
inline constexpr std::size_t piece_max  = format_max * 11;
static_assert(piece_max < buffer_size, "a piece alone always fits into the buffer");

// Not constexpr: reaching one while a format is checked stops the
// compilation with its name as the message.
void format_has_an_unknown_conversion();
void format_is_too_long();
void format_needs_one_argument_per_conversion();

// The buffered bytes as they will be written, [buffer, end), with room after
// them for one more piece, and the room left of the 512 bytes, counted as
// formatted. An unbuffered stream has no room: every piece goes to put_now.
inline bool unbuffered = false;
inline char buffer[2 * buffer_size + piece_max];
inline char *end        = buffer;
inline std::size_t room = buffer_size;

// A piece's length as written (line feeds as CR LF) and as formatted.
struct piece_size {
    std::size_t written, formatted;
};

// Takes the piece just formatted at `end` where it cannot simply stay there:
// written at once when unbuffered, or, when it does not fit into the room
// left, sent after the buffer and made the start of a fresh one. Returns its
// formatted length, or -1 when a write failed.
int put_now(piece_size piece);

} // namespace detail

// A format for out::printf, checked when the program is compiled as
// compilers check the standard printf's: the conversions are %d, %c and %%,
// one argument each for the first two. It is read then into its steps, so
// that printf's loop over them has a known length and unrolls into the
// stores of the piece's bytes.
enum class step : char { byte, decimal, character };
template <class... Args> struct format_string {
    step steps[detail::format_max]{};
    char bytes[detail::format_max]{};
    std::size_t count = 0;
    consteval format_string(const char *f) {
        std::size_t conversions = 0;
        for (; *f != '\0'; ++f, ++count) {
            if (count == detail::format_max)
                detail::format_is_too_long();
            steps[count] = step::byte;
            bytes[count] = *f;
            if (*f != '%')
                continue;
            if (*++f == 'd' || *f == 'c') {
                steps[count] = *f == 'd' ? step::decimal : step::character;
                ++conversions;
            } else if (*f != '%') {
                detail::format_has_an_unknown_conversion();
            }
        }
        if (conversions != sizeof...(Args))
            detail::format_needs_one_argument_per_conversion();
    }
};

namespace detail {

// Formats the steps at `to`, taking one value per conversion, each line feed
// stored as CR LF. Inlined and unrolled, a literal format's steps are known
// at each call and only the stores of its bytes are left.
template <class... Args>
[[gnu::always_inline]] inline piece_size
format_piece(char *to, const format_string<Args...> &format, const int *values) {
    char *const start     = to;
    std::size_t formatted = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < format.count; ++i) {
        if (format.steps[i] == step::decimal) {
            char *digits_end = std::to_chars(to, to + 11, *values++).ptr;
            formatted += static_cast<std::size_t>(digits_end - to);
            to = digits_end;
            continue;
        }
        char c = format.steps[i] == step::byte ? format.bytes[i] : static_cast<char>(*values++);
        if (c == '\n')
            *to++ = '\r';
        *to++ = c;
        ++formatted;
    }
    return {static_cast<std::size_t>(to - start), formatted};
}

} // namespace detail

// Formats like the standard printf and hands the result to the stream as one
// piece, which is never split. Returns the number of bytes formatted, or -1
// when a write failed. Inlined, so that a call becomes the stores of its
// bytes into the buffer.
template <std::convertible_to<int>... Args>
[[gnu::always_inline]] inline int printf(format_string<std::type_identity_t<Args>...> format,
                                         Args... args) {
    using namespace detail;
    const int values[] = {static_cast<int>(args)..., 0}; // the 0 is never read
    // Read before the bytes are stored, which may alias anything, so that
    // the compiler need not read it again after each byte.
    const std::size_t room_left = room;
    char *const start           = end;
    piece_size piece            = format_piece(start, format, values);
    if (piece.formatted > room_left)
        return put_now(piece);
    end  = start + piece.written;
    room = room_left - piece.formatted;
    return static_cast<int>(piece.formatted);
}

} // namespace out
