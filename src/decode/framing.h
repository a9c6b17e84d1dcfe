// Splits an escape sequence into its parts: what introduced it, its
// parameters, intermediate and final bytes, and its length. Of keys it knows
// only the shapes they give sequences beyond the standard ones, as the table
// tables::framing_quirks lists them; the reply rules and the key tables read
// the parts.
#pragma once

#include <cstddef>

namespace decode {

// How a sequence is introduced after its Esc.
enum class introducer : unsigned char {
    csi,           // ESC [
    ss3,           // ESC O
    linux_console, // ESC [ [: the Linux console's F1 to F5
    string,        // ESC ] P _ ^ X: a control string up to ST or BEL
};

// One escape sequence split into its parts. Missing parameters read as -1.
struct sequence {
    static constexpr int fields = 4, subs = 3;
    introducer intro;
    unsigned char marker;       // a private marker (< = > ?) before the parameters, or 0
    unsigned char intermediate; // the last intermediate byte (0x20-0x2F), or 0
    bool mouse;      // an X10 mouse report: `CSI M` and the three bytes after it, or their start
    bool before_ss3; // `CSI O` alone so far: a digit after it makes the rest an SS3
    unsigned char final;
    int count; // parameter fields present
    long value[fields][subs];
    std::size_t length; // bytes of the whole sequence, its Esc included

    // Fields past the kept ones read as missing too: a sequence may carry
    // more fields than any key has.
    long at(int field, int sub = 0) const {
        return field < fields && sub < subs ? value[field][sub] : -1;
    }
};

enum class framing {
    complete,   // `seq` is the whole sequence
    unfinished, // its end has not arrived yet
    broken,     // a byte that cannot belong to it came at `seq.length`
};

struct frame_result {
    framing status;
    sequence seq;
};

// Whether the byte after an Esc introduces a sequence.
bool introduces_sequence(unsigned char c);

// Splits the sequence at the start of bytes (bytes[0] is Esc, len >= 3, and
// bytes[1] introduces a sequence). With `complete` no more bytes come.
frame_result frame_sequence(const unsigned char *bytes, std::size_t len, bool complete);

} // namespace decode
