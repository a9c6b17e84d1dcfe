// Standard output as a text-mode stream: every line feed leaves as CR LF, and
// output is either unbuffered (character devices) or kept in a 512-byte buffer
// that is written only when the next piece does not fit, and at exit. Pieces
// come from printf, formatted at run time, or from a text laid out when the
// program is compiled (lay_out and put), which the run only writes.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace out {

inline constexpr std::size_t buffer_size = 512;

// Fixes the buffering once, before anything is written.
void start(bool unbuffered);

// Writes whatever is still buffered; called once at exit.
void finish();

// A format is parsed when the program is compiled, and the stream's state
// lives here in the header, so that each printf call becomes a few stores
// straight into the buffer: pieces of a few bytes cost less than walking a
// format string at run time would.
namespace detail {

// One step of a parsed format: a byte as it is, or a conversion of the next
// argument (%d its decimal digits, %c its low 8 bits as one byte).
enum class step_kind : unsigned char { byte, decimal, character };
struct step {
    step_kind kind;
    char byte;
};

// The longest format, in steps; a longer one does not compile.
inline constexpr std::size_t steps_max = 16;
// The most one step adds to a piece, line feeds translated: %d of INT_MIN.
inline constexpr std::size_t step_bytes_max = 11;
inline constexpr std::size_t piece_max      = steps_max * step_bytes_max;
static_assert(piece_max <= buffer_size, "a piece always fits into an empty buffer");

struct parsed_format {
    step steps[steps_max];
    std::size_t count;
    std::size_t conversions;
};

// Not constexpr: reaching it while a format is parsed stops the compilation
// with its name as the message.
void format_has_an_unknown_conversion();
void format_is_too_long();
void format_needs_one_argument_per_conversion();

// The conversions are %d, %c and %% (a percent sign).
consteval parsed_format parse_format(const char *f) {
    parsed_format p{};
    for (; *f != '\0'; ++f) {
        step s{step_kind::byte, *f};
        if (*f == '%') {
            switch (*++f) {
            case 'd':
                s.kind = step_kind::decimal;
                break;
            case 'c':
                s.kind = step_kind::character;
                break;
            case '%':
                break;
            default:
                format_has_an_unknown_conversion();
            }
            if (s.kind != step_kind::byte)
                ++p.conversions;
        }
        if (p.count == steps_max)
            format_is_too_long();
        p.steps[p.count++] = s;
    }
    return p;
}

// The bytes as they will be written, line feeds already turned into CR LF:
// what the buffer holds, then room for one more piece. `held` counts the
// buffered bytes as formatted, which is what the 512-byte limit is about.
inline bool unbuffered = false;
inline char wire[2 * buffer_size + piece_max];
inline std::size_t wire_used = 0;
inline std::size_t held      = 0;
// What the buffer holds of a laid-out text instead: its bytes stay where
// they were laid out, and this is the part still to be written.
inline const char *text_begin = nullptr;
inline const char *text_end   = nullptr;

// A formatted piece's length before and after the line-feed translation.
struct piece_size {
    std::size_t formatted;
    std::size_t written;
};

// Stores one byte at `to`, a line feed as CR LF; returns the end.
inline char *put_byte(char *to, char c) {
    if (c == '\n')
        *to++ = '\r';
    *to++ = c;
    return to;
}

// Formats the steps at `to`, taking one value per conversion, each line feed
// stored as CR LF. Inlined and unrolled (16 is steps_max), a literal
// format's steps are known at each call and only the stores of its bytes are
// left.
[[gnu::always_inline]] inline piece_size format_piece(char *to, const parsed_format &format,
                                                      const int *values) {
    char *const start = to;
    std::size_t n     = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < format.count; ++i) {
        const step s = format.steps[i];
        if (s.kind == step_kind::decimal) {
            char *end = std::to_chars(to, to + step_bytes_max, *values++).ptr;
            n += static_cast<std::size_t>(end - to);
            to = end;
            continue;
        }
        to = put_byte(to, s.kind == step_kind::byte ? s.byte : static_cast<char>(*values++));
        ++n;
    }
    return {n, static_cast<std::size_t>(to - start)};
}

// Takes a piece that cannot simply stay where it was formatted: written at
// once when unbuffered, or, when it does not fit into what is left of the
// 512 bytes, sent after the buffer and made the start of a fresh one; the
// rest of a laid-out text is sent before it.
// Returns the piece's formatted length, or -1 when a write failed.
int put_now(const char *at, piece_size piece);

// Write the buffer, or what is left of a laid-out text; those bytes are
// gone whether or not the write succeeded. 0 or -1.
int flush();
int flush_text();

} // namespace detail

// A format string for out::printf, parsed and checked against the arguments
// when the program is compiled, as compilers check the standard printf's.
template <class... Args> struct format_string {
    detail::parsed_format parsed;
    consteval format_string(const char *format) : parsed(detail::parse_format(format)) {
        if (parsed.conversions != sizeof...(Args))
            detail::format_needs_one_argument_per_conversion();
    }
};

// Formats like the standard printf and hands the result to the stream as
// one piece, which is never split. Returns the number of bytes formatted,
// or -1 when a write failed. Inlined, so that the piece is formatted
// straight into the buffer and only a full buffer (or the rest of a text
// that put left buffered) costs a call.
template <std::convertible_to<int>... Args>
[[gnu::always_inline]] inline int printf(format_string<std::type_identity_t<Args>...> format,
                                         Args... args) {
    using namespace detail;
    const int values[] = {static_cast<int>(args)..., 0}; // the 0 is never read
    char *at           = unbuffered ? wire : wire + wire_used;
    piece_size piece   = format_piece(at, format.parsed, values);
    if (unbuffered || piece.formatted > buffer_size - held || text_begin != text_end)
        return put_now(at, piece);
    wire_used += piece.written;
    held += piece.formatted;
    return static_cast<int>(piece.formatted);
}

// A text laid out when the program is compiled, as put takes it: its bytes
// as written (each line feed as CR LF), where each piece ends in them, and
// the pieces before which a buffered stream that starts empty sends its
// buffer, by the rule that printf's pieces follow.
struct text_view {
    const char *bytes;
    const std::uint16_t *ends;
    std::size_t pieces;
    const std::uint16_t *flushes;
    std::size_t flush_count;
};

// Hands a laid-out text to the stream, piece by piece as printf would hand
// the same pieces over: one write per piece when unbuffered, else the
// buffer's writes at their flush points, the rest held for the next write
// or the exit. What printf left buffered is sent first, so that a text's
// flush points are those worked out for it.
void put(const text_view &text);

// The piece after `first` before which a buffer that is empty before
// `first` is sent, or `pieces` when the rest fits: a piece that does not fit
// into what is left of the 512 bytes, counted as formatted (each CR LF of a
// line feed is one byte), sends the buffer first. Worked out when compiled
// for the flush points, and at run time after a failed write.
constexpr std::size_t next_flush(const char *bytes, const std::uint16_t *ends, std::size_t pieces,
                                 std::size_t first) {
    std::size_t held = 0;
    for (std::size_t i = first; i < pieces; ++i) {
        std::size_t begin     = i == 0 ? 0 : ends[i - 1];
        std::size_t formatted = ends[i] - begin;
        for (std::size_t b = begin; b < ends[i]; ++b)
            formatted -= bytes[b] == '\n';
        if (formatted > buffer_size - held && i != first)
            return i;
        held += formatted;
    }
    return pieces;
}

// A text being laid out by a constexpr function: its pieces, each as
// printf would format it, stored as written (each line feed as CR LF).
struct draft {
    static constexpr std::size_t bytes_max  = 8192;
    static constexpr std::size_t pieces_max = 2048;
    char bytes[bytes_max]{};
    std::uint16_t ends[pieces_max]{};
    std::size_t used   = 0;
    std::size_t pieces = 0;

    // One piece as printf(format, args...) would format it: the same
    // formats, parsed and checked against the arguments when compiled.
    template <std::convertible_to<int>... Args>
    constexpr draft &printf(format_string<std::type_identity_t<Args>...> format, Args... args) {
        const int values[] = {static_cast<int>(args)..., 0}; // the 0 is never read
        const int *value   = values;
        piece();
        for (std::size_t i = 0; i < format.parsed.count; ++i) {
            const detail::step s = format.parsed.steps[i];
            if (s.kind == detail::step_kind::decimal)
                decimal(*value++);
            else
                byte(s.kind == detail::step_kind::byte ? s.byte : *value++);
        }
        return *this;
    }
    // Starts the next piece; what follows is added to it.
    constexpr draft &piece() {
        if (pieces == pieces_max)
            text_is_too_long();
        ends[pieces++] = static_cast<std::uint16_t>(used);
        return *this;
    }
    // One byte, as %c gives it: the low 8 bits of c.
    constexpr draft &byte(int c) {
        if (static_cast<char>(c) == '\n')
            store('\r');
        store(static_cast<char>(c));
        return *this;
    }
    // The bytes of a string, as they are.
    constexpr draft &text(const char *s) {
        while (*s != '\0')
            byte(*s++);
        return *this;
    }
    // The decimal digits of n, as %d gives them.
    constexpr draft &decimal(int n) {
        if (n < 0)
            byte('-');
        // Negated as unsigned, so that INT_MIN has its digits too.
        unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
        char digits[detail::step_bytes_max];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count > 0)
            byte(digits[--count]);
        return *this;
    }

    // Not constexpr: reaching it stops the compilation with its name.
    static void text_is_too_long();

  private:
    constexpr void store(char c) {
        if (pieces == 0 || used == bytes_max)
            text_is_too_long();
        bytes[used++]    = c;
        ends[pieces - 1] = static_cast<std::uint16_t>(used);
    }
};

// A laid-out text, its arrays exactly as long as it needs.
template <std::size_t Bytes, std::size_t Pieces, std::size_t Flushes> struct laid_out {
    char bytes[Bytes];
    std::uint16_t ends[Pieces];
    std::uint16_t flushes[Flushes + 1]; // one more, as no array may be empty

    constexpr text_view view() const {
        return {bytes, ends, Pieces, flushes, Flushes};
    }
};

// How many times a buffered stream sends its buffer before the text's end.
constexpr std::size_t count_flushes(const draft &d) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = next_flush(d.bytes, d.ends, d.pieces, at)) < d.pieces;)
        ++n;
    return n;
}

// Lays out the text that the constexpr function `make` drafts, when the
// program is compiled.
template <auto make> consteval auto lay_out() {
    constexpr draft d             = make();
    constexpr std::size_t flushes = count_flushes(d);
    laid_out<d.used, d.pieces, flushes> t{};
    for (std::size_t i = 0; i < d.used; ++i)
        t.bytes[i] = d.bytes[i];
    for (std::size_t i = 0; i < d.pieces; ++i)
        t.ends[i] = d.ends[i];
    std::size_t at = 0;
    for (std::size_t i = 0; i < flushes; ++i)
        t.flushes[i] = static_cast<std::uint16_t>(at = next_flush(d.bytes, d.ends, d.pieces, at));
    return t;
}

} // namespace out
