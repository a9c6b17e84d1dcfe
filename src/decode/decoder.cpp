// The terminal decoder: single bytes, UTF-8 and Esc as Alt here; escape
// sequences first framed (framing.h), then sorted out as replies
// (replies.h), then looked up in the key tables (sequence_keys.h).
#include "decoder.h"

#include "characters.h"
#include "framing.h"
#include "replies.h"
#include "sequence_keys.h"

#include <cstdint>

namespace decode {

namespace {

constexpr unsigned char esc = 0x1B;

decode_result key(std::size_t used, key_event e) {
    return {decoded::key, used, e, 0};
}

decode_result nothing(std::size_t used) {
    return {decoded::nothing, used, {}, 0};
}

decode_result more(int wait_ms) {
    return {decoded::more, 0, {}, wait_ms};
}

// --- Single characters ------------------------------------------------------

// The length a UTF-8 lead byte announces, 0 when it cannot lead.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether byte i (1-based within the character) may follow the lead: the
// second byte is narrowed so that overlong forms and surrogates are refused.
bool utf8_follows(unsigned char lead, std::size_t i, unsigned char b) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1) {
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
        else if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    }
    return b >= lo && b <= hi;
}

decode_result plain_key(const unsigned char *bytes, std::size_t len, bool complete,
                        const decode_options &options);

// A byte of a terminal that marks Alt by the eighth bit: Alt with the key
// of the byte without that bit. `n` is how many bytes carried it.
decode_result eighth_bit_alt(unsigned char byte, std::size_t n, const decode_options &options) {
    unsigned char c0 = static_cast<unsigned char>(byte - 0x80);
    decode_result r  = plain_key(&c0, 1, true, options);
    r.used           = n;
    r.event.state |= left_alt;
    return r;
}

// One character of a UTF-8 terminal. Characters up to U+00FF have a one-byte
// code; the others type no byte, like a letter key with no character. No
// keyboard layout types a C1 control (U+0080 to U+009F), and a byte that
// cannot lead a character is no text at all: both come from a terminal that
// marks Alt by the eighth bit (xterm, and screen after it, encode the byte;
// terminology sends it raw). Other broken input gives its first byte.
decode_result utf8_char(const unsigned char *bytes, std::size_t len, bool complete,
                        const decode_options &options) {
    unsigned char lead = bytes[0];
    std::size_t n      = utf8_length(lead);
    if (n == 0)
        return eighth_bit_alt(lead, 1, options);
    std::uint32_t cp = lead & (0xFFu >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= len)
            return complete ? key(1, {true, 0, lead, 0}) : more(sequence_wait_ms);
        if (!utf8_follows(lead, i, bytes[i]))
            return key(1, {true, 0, lead, 0});
        cp = (cp << 6) | (bytes[i] & 0x3Fu);
    }
    if (cp >= 0x80 && cp <= 0x9F) // a C1 control
        return eighth_bit_alt(static_cast<unsigned char>(cp), n, options);
    if (cp <= 0xFF)
        return key(n, {true, 0, static_cast<std::uint8_t>(cp), 0});
    return key(n, {true, vk_a, 0, 0});
}

// A key that does not begin with Esc. DEL where the erase byte is ^H is
// Delete, as the BSD, SCO and Sun consoles send it.
decode_result plain_key(const unsigned char *bytes, std::size_t len, bool complete,
                        const decode_options &options) {
    unsigned char c = bytes[0];
    if (c == static_cast<unsigned char>(options.erase))
        return key(1, {true, vk_back, 8, 0});
    if (c == 0x7F)
        return key(1, {true, vk_delete, 0, 0});
    if (c < 0x20)
        return key(1, characters::control(c));
    if (c < 0x80)
        return key(1, characters::printable(c));
    if (options.utf8)
        return utf8_char(bytes, len, complete, options);
    return key(1, {true, 0, c, 0});
}

// --- Esc, Alt and sequences -------------------------------------------------

// The key that Esc and the byte after it give when no sequence follows:
// Alt with that byte's key.
decode_result with_alt(decode_result inner) {
    if (inner.status == decoded::more)
        return inner;
    inner.used += 1;
    inner.event.state |= left_alt;
    return inner;
}

decode_result alt_plain(const unsigned char *bytes, std::size_t len, bool complete,
                        const decode_options &options) {
    return with_alt(plain_key(bytes + 1, len - 1, complete, options));
}

// The key of a complete sequence, or nothing for a reply or a sequence that
// names no key.
decode_result sequence_result(const sequence &s, term_traits traits) {
    key_event e{};
    if (is_reply(s) || !sequence_key(s, traits, e))
        return nothing(s.length);
    return key(s.length, e);
}

// A sequence after `ESC [`, `ESC O` or a control string's introducer. With
// nothing after the introducer it is the Alt key of that byte: a terminal
// sends a sequence in one piece, so what follows comes at once.
decode_result escape_sequence(const unsigned char *bytes, std::size_t len, bool complete,
                              const decode_options &options) {
    bool control_string = bytes[1] != '[' && bytes[1] != 'O';
    if (len == 2) {
        if (complete)
            return alt_plain(bytes, len, complete, options);
        return more(control_string ? string_introducer_wait_ms : sequence_wait_ms);
    }
    frame_result f = frame_sequence(bytes, len, complete);
    if (f.status == framing::complete)
        return sequence_result(f.seq, options.traits);
    if (f.status == framing::unfinished && !complete)
        return more(f.seq.mouse        ? mouse_report_wait_ms
                    : f.seq.before_ss3 ? csi_o_digit_wait_ms
                                       : sequence_wait_ms);
    // Broken off, or cut short: the bytes after it begin the next key.
    if (f.seq.length == 2)
        return alt_plain(bytes, len, complete, options);
    return nothing(f.seq.length);
}

decode_result escape(const unsigned char *bytes, std::size_t len, bool complete,
                     const decode_options &options, bool prefix_allowed) {
    if (len == 1)
        return complete ? key(1, {true, vk_escape, esc, 0}) : more(lone_esc_wait_ms);
    if (introduces_sequence(bytes[1]))
        return escape_sequence(bytes, len, complete, options);
    if (bytes[1] != esc)
        return alt_plain(bytes, len, complete, options);
    if (!prefix_allowed) // a third Esc starts the next key
        return key(1, {true, vk_escape, esc, 0});
    return with_alt(escape(bytes + 1, len - 1, complete, options, false));
}

} // namespace

decode_result decode_key(const unsigned char *bytes, std::size_t len, bool complete,
                         const decode_options &options) {
    if (bytes[0] == esc)
        return escape(bytes, len, complete, options, true);
    return plain_key(bytes, len, complete, options);
}

} // namespace decode
