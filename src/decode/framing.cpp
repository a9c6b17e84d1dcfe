// The framing of escape sequences: ECMA-48's CSI and control strings, DEC's
// SS3, and the few shapes terminals' keys add to them (tables::framing_quirks:
// the Linux console's `CSI [ X`, rxvt's `$` ending, the X10 mouse report's
// three raw bytes, terminology's SS3 inside a CSI).
#include "framing.h"

#include "key_tables.h"

namespace decode {

namespace {

using tables::quirk;

// Whether a key shape of the kind is about the byte.
bool has_quirk(quirk kind, unsigned char byte) {
    for (const tables::framing_quirk &q : tables::framing_quirks)
        if (q.kind == kind && q.byte == byte)
            return true;
    return false;
}

constexpr unsigned char esc = 0x1B;
constexpr unsigned char bel = 0x07;

bool is_final(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

// Reads parameter bytes (digits, `;` between fields, `:` between sub-fields)
// into seq; numbers are kept bounded, fields past the last are dropped.
void add_parameter_byte(sequence &seq, unsigned char c, int &sub) {
    if (seq.count == 0)
        seq.count = 1;
    if (c == ';') {
        ++seq.count;
        sub = 0;
    } else if (c == ':') {
        ++sub;
    } else if (c >= '0' && c <= '9' && seq.count <= sequence::fields && sub < sequence::subs) {
        long &v = seq.value[seq.count - 1][sub];
        v       = (v < 0 ? 0 : v) * 10 + (c - '0');
        if (v > 0xFFFFFF)
            v = 0xFFFFFF; // no key number is this large
    }
}

frame_result with_status(framing status, sequence seq, std::size_t length) {
    seq.length = length;
    return {status, seq};
}

// A control string's body: anything up to BEL or ST (ESC \). Any other
// control byte, or an Esc that does not begin ST, breaks it off.
frame_result frame_string(const sequence &seq, const unsigned char *bytes, std::size_t len) {
    for (std::size_t i = 2; i < len; ++i) {
        unsigned char c = bytes[i];
        if (c == bel)
            return with_status(framing::complete, seq, i + 1);
        if (c == esc) {
            if (i + 1 == len) // ST may be on its way; without it the Esc is the next key's
                return with_status(framing::unfinished, seq, i);
            if (bytes[i + 1] == '\\')
                return with_status(framing::complete, seq, i + 2);
            return with_status(framing::broken, seq, i);
        }
        if (c < 0x20 || c == 0x7F)
            return with_status(framing::broken, seq, i);
    }
    return with_status(framing::unfinished, seq, len);
}

// `CSI M` and what follows it from `body` on: an X10 mouse report carries
// three bytes, each a value plus 32, so never a control byte; a terminal
// writes one whole. Anything else (a control byte among the three, or fewer
// than three when no more come) makes `CSI M` the key of that name, and the
// bytes after it begin the next key.
frame_result frame_x10_mouse(sequence seq, const unsigned char *bytes, std::size_t len,
                             std::size_t body, bool complete) {
    for (std::size_t i = body; i < len && i < body + 3; ++i)
        if (bytes[i] < 0x20)
            return with_status(framing::complete, seq, body);
    if (len >= body + 3) {
        seq.mouse = true;
        return with_status(framing::complete, seq, body + 3);
    }
    if (complete)
        return with_status(framing::complete, seq, body);
    seq.mouse = true; // the rest of a report may be on its way
    return with_status(framing::unfinished, seq, len);
}

// A CSI or SS3 from its first parameter byte at `i` to its final byte.
frame_result frame_control(sequence seq, const unsigned char *bytes, std::size_t len, std::size_t i,
                           bool complete) {
    int sub = 0;
    for (; i < len; ++i) {
        unsigned char c = bytes[i];
        // A reply's intermediate byte comes after two parameters or a marker.
        bool ends_key = has_quirk(quirk::ends_one_number, c) && seq.intro == introducer::csi &&
                        !seq.marker && !seq.intermediate && seq.count <= 1;
        if (is_final(c) || ends_key) {
            seq.final = c;
            if (seq.intro == introducer::csi && has_quirk(quirk::three_bytes, c) && !seq.marker &&
                seq.count == 0 && !seq.intermediate)
                return frame_x10_mouse(seq, bytes, len, i + 1, complete);
            return with_status(framing::complete, seq, i + 1);
        }
        bool parameter    = c >= 0x30 && c <= 0x3F && seq.intro != introducer::linux_console;
        bool intermediate = c >= 0x20 && c <= 0x2F && seq.intro == introducer::csi;
        if (parameter && !seq.intermediate)
            add_parameter_byte(seq, c, sub);
        else if (intermediate)
            seq.intermediate = c;
        else if (!parameter) // a parameter byte after an intermediate is kept out
            return with_status(framing::broken, seq, i);
    }
    return with_status(framing::unfinished, seq, len);
}

} // namespace

bool introduces_sequence(unsigned char c) {
    return c == '[' || c == 'O' || c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// A sequence cut short right after a byte that can end it alone ends there
// when no more bytes come (`CSI [` without the Linux console's letter is a
// key of its own), since a terminal sends a key whole.
frame_result frame_sequence(const unsigned char *bytes, std::size_t len, bool complete) {
    sequence seq{};
    for (auto &field : seq.value)
        for (long &v : field)
            v = -1;
    unsigned char c1 = bytes[1];
    seq.intro = c1 == '[' ? introducer::csi : c1 == 'O' ? introducer::ss3 : introducer::string;
    if (seq.intro == introducer::string)
        return frame_string(seq, bytes, len);
    std::size_t i = 2;
    if (seq.intro == introducer::csi && complete && len == i + 1 &&
        has_quirk(quirk::ends_alone, bytes[i])) {
        seq.final = bytes[i];
        return with_status(framing::complete, seq, len);
    }
    if (seq.intro == introducer::csi && has_quirk(quirk::ss3_inside, bytes[i])) {
        // Alone the byte is a final; the digit that tells it apart may be on
        // its way, and a key typed after it is no digit.
        if (len == i + 1 && !complete) {
            seq.before_ss3 = true;
            return with_status(framing::unfinished, seq, len);
        }
        if (len > i + 1 && bytes[i + 1] >= '0' && bytes[i + 1] <= '9') {
            seq.intro = introducer::ss3;
            ++i;
        }
    } else if (seq.intro == introducer::csi && has_quirk(quirk::linux_keys, bytes[i])) {
        seq.intro = introducer::linux_console;
        ++i;
    } else if (seq.intro == introducer::csi && bytes[i] >= 0x3C && bytes[i] <= 0x3F) {
        seq.marker = bytes[i++];
    }
    return frame_control(seq, bytes, len, i, complete);
}

} // namespace decode
