// The terminal decoder in two steps that never mix: first the bytes are
// split into one parsed sequence (introducer, parameters, intermediates,
// final byte, length), then the parsed sequence is looked up in the tables
// below to find the key it names.
#include "term_decode.h"

#include <cstdint>

namespace {

constexpr unsigned char esc = 0x1B;
constexpr unsigned char bel = 0x07;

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

// A printable ASCII character as the US-layout key and Shift that type it, so
// that the table's plain and Shift columns give the character back.
struct us_key {
    std::uint16_t vk;
    char plain, shifted;
};

// Columns: virtual key, character without Shift, character with Shift.
// clang-format off
constexpr us_key us_punctuation[] = {
    {vk_space,     ' ',  ' '},
    {vk_minus,     '-',  '_'},
    {vk_equals,    '=',  '+'},
    {vk_lbracket,  '[',  '{'},
    {vk_rbracket,  ']',  '}'},
    {vk_backslash, '\\', '|'},
    {vk_semicolon, ';',  ':'},
    {vk_quote,     '\'', '"'},
    {vk_comma,     ',',  '<'},
    {vk_period,    '.',  '>'},
    {vk_slash,     '/',  '?'},
    {vk_grave,     '`',  '~'},
};
// clang-format on

// The shifted symbols of the top-row digit keys 0 to 9.
constexpr char us_digit_symbols[] = ")!@#$%^&*(";

key_event printable(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return {true, static_cast<std::uint16_t>(vk_a + (c - 'a')), c, 0};
    if (c >= 'A' && c <= 'Z')
        return {true, static_cast<std::uint16_t>(vk_a + (c - 'A')), c, shift_held};
    if (c >= '0' && c <= '9')
        return {true, static_cast<std::uint16_t>(vk_0 + (c - '0')), c, 0};
    for (int d = 0; d < 10; ++d)
        if (us_digit_symbols[d] == c)
            return {true, static_cast<std::uint16_t>(vk_0 + d), c, shift_held};
    for (const us_key &k : us_punctuation) {
        if (k.plain == c)
            return {true, k.vk, c, 0};
        if (k.shifted == c)
            return {true, k.vk, c, shift_held};
    }
    return {true, 0, c, 0};
}

// The control bytes that are not Ctrl with a letter: the named keys and the
// Ctrl combinations of punctuation.
struct control_key {
    unsigned char byte;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: byte, virtual key, modifiers that send it.
// clang-format off
constexpr control_key control_keys[] = {
    {0x00, vk_space,     left_ctrl}, // also Ctrl+2: both give 0
    {0x08, vk_back,      left_ctrl}, // where DEL is the erase byte; also Ctrl+H in
                                     // terminals without modifyOtherKeys
    {0x09, vk_tab,       0},
    {0x0D, vk_return,    0},
    {0x1B, vk_escape,    0},
    {0x1C, vk_backslash, left_ctrl},
    {0x1D, vk_rbracket,  left_ctrl},
    {0x1E, vk_0 + 6,     left_ctrl},
    {0x1F, vk_minus,     left_ctrl},
};
// clang-format on

// A control byte as the Ctrl combination (or named key) that sends it; the
// rest are Ctrl with a letter.
key_event control(unsigned char c) {
    for (const control_key &k : control_keys)
        if (k.byte == c)
            return {true, k.vk, c, k.state};
    return {true, static_cast<std::uint16_t>(vk_a + (c - 1)), c, left_ctrl};
}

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

// One character of a UTF-8 terminal. Characters up to U+00FF have a one-byte
// code; the others type no byte, like a letter key with no character; broken
// input gives its first byte.
decode_result utf8_char(const unsigned char *bytes, std::size_t len, bool complete) {
    unsigned char lead = bytes[0];
    std::size_t n      = utf8_length(lead);
    if (n == 0)
        return key(1, {true, 0, lead, 0});
    std::uint32_t cp = lead & (0xFFu >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= len)
            return complete ? key(1, {true, 0, lead, 0}) : more(sequence_wait_ms);
        if (!utf8_follows(lead, i, bytes[i]))
            return key(1, {true, 0, lead, 0});
        cp = (cp << 6) | (bytes[i] & 0x3Fu);
    }
    if (cp <= 0xFF)
        return key(n, {true, 0, static_cast<std::uint8_t>(cp), 0});
    return key(n, {true, vk_a, 0, 0});
}

// A key that does not begin with Esc.
decode_result plain_key(const unsigned char *bytes, std::size_t len, bool complete,
                        const decode_options &options) {
    unsigned char c = bytes[0];
    if (options.erase != 0 && c == options.erase)
        return key(1, {true, vk_back, 8, 0});
    if (c ==
        0x7F) // DEL when the erase byte is ^H: Delete, as the BSD, SCO and Sun consoles send it
        return key(1, {true, vk_delete, 0, 0});
    if (c < 0x20)
        return key(1, control(c));
    if (c < 0x80)
        return key(1, printable(c));
    if (options.utf8)
        return utf8_char(bytes, len, complete);
    return key(1, {true, 0, c, 0});
}

// --- Parsing a sequence -----------------------------------------------------

// How a sequence is introduced after its Esc.
enum class intro : unsigned char {
    csi,           // ESC [
    ss3,           // ESC O
    linux_console, // ESC [ [: the Linux console's F1 to F5
    string,        // ESC ] P _ ^ X: a control string up to ST or BEL
};

// One escape sequence split into its parts. Missing parameters read as -1.
struct sequence {
    static constexpr int fields = 4, subs = 3;
    intro kind;
    unsigned char marker;       // a private marker (< = > ?) before the parameters, or 0
    unsigned char intermediate; // the last intermediate byte (0x20-0x2F), or 0
    bool mouse;                 // an X10 mouse report, the three bytes after `CSI M`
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

enum class parsed {
    done,   // `seq` is complete
    more,   // the sequence has not ended yet
    broken, // a byte that cannot belong to it came at `seq.length`
};

struct parse_result {
    parsed status;
    sequence seq;
};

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

// A control string's body: anything up to BEL or ST (ESC \). Any other
// control byte, or an Esc that does not begin ST, breaks it off.
parse_result parse_string(sequence seq, const unsigned char *bytes, std::size_t len) {
    for (std::size_t i = 2; i < len; ++i) {
        unsigned char c = bytes[i];
        if (c == bel) {
            seq.length = i + 1;
            return {parsed::done, seq};
        }
        if (c == esc) {
            if (i + 1 == len) { // ST may be on its way; without it the Esc is the next key's
                seq.length = i;
                return {parsed::more, seq};
            }
            seq.length = bytes[i + 1] == '\\' ? i + 2 : i;
            return {bytes[i + 1] == '\\' ? parsed::done : parsed::broken, seq};
        }
        if (c < 0x20 || c == 0x7F) {
            seq.length = i;
            return {parsed::broken, seq};
        }
    }
    seq.length = len;
    return {parsed::more, seq};
}

// Splits the sequence at the start of bytes (bytes[0] is Esc, len >= 2, and
// bytes[1] one of `[ O ] P _ ^ X`) into its parts. With `complete` no more
// bytes come: a terminal sends a key whole, so a sequence cut short right
// after a byte that can end a CSI ends there (`CSI M` without a mouse
// report's three bytes, `CSI [` without the Linux console's letter: both
// SCO keys).
parse_result parse_sequence(const unsigned char *bytes, std::size_t len, bool complete) {
    sequence seq{};
    for (auto &field : seq.value)
        for (long &v : field)
            v = -1;
    unsigned char c1 = bytes[1];
    seq.kind         = c1 == '[' ? intro::csi : c1 == 'O' ? intro::ss3 : intro::string;
    if (seq.kind == intro::string)
        return parse_string(seq, bytes, len);
    std::size_t i = 2;
    if (seq.kind == intro::csi && i < len && bytes[i] == '[') {
        if (complete && len == i + 1) {
            seq.final  = '[';
            seq.length = len;
            return {parsed::done, seq};
        }
        seq.kind = intro::linux_console;
        ++i;
    } else if (seq.kind == intro::csi && i < len && bytes[i] >= 0x3C && bytes[i] <= 0x3F) {
        seq.marker = bytes[i++];
    }
    int sub = 0;
    for (; i < len; ++i) {
        unsigned char c = bytes[i];
        // rxvt ends its Shift forms, `CSI n $`, with what is otherwise an
        // intermediate byte; a reply's `$` comes after two parameters or a marker.
        bool rxvt_dollar = c == '$' && seq.kind == intro::csi && !seq.marker && !seq.intermediate &&
                           seq.count <= 1;
        if (is_final(c) || rxvt_dollar) {
            seq.final  = c;
            seq.length = i + 1;
            if (seq.kind == intro::csi && c == 'M' && !seq.marker && seq.count == 0 &&
                !seq.intermediate) {
                seq.mouse = true;
                seq.length += 3; // an X10 mouse report: three bytes follow
                if (len < seq.length) {
                    seq.length = len;
                    seq.mouse  = !(complete && len == i + 1);
                    return {seq.mouse ? parsed::more : parsed::done, seq};
                }
            }
            return {parsed::done, seq};
        }
        bool parameter    = c >= 0x30 && c <= 0x3F && seq.kind != intro::linux_console;
        bool intermediate = c >= 0x20 && c <= 0x2F && seq.kind == intro::csi;
        if (parameter && !seq.intermediate)
            add_parameter_byte(seq, c, sub);
        else if (intermediate || parameter)
            seq.intermediate = intermediate ? c : seq.intermediate;
        else {
            seq.length = i;
            return {parsed::broken, seq};
        }
    }
    seq.length = len;
    return {parsed::more, seq};
}

// --- Mapping a parsed sequence to a key -------------------------------------

// Modifier bits of an xterm-style parameter: 1 + Shift 1, Alt 2, Ctrl 4,
// (Super 8, Hyper 16, Meta 32: no console counterpart), Caps Lock 64 and
// Num Lock 128, the lock bits only from the kitty protocol.
std::uint32_t modifier_state(long m) {
    if (m < 1)
        return 0;
    unsigned long bits  = static_cast<unsigned long>(m - 1);
    std::uint32_t state = 0;
    if (bits & 1)
        state |= shift_held;
    if (bits & 2)
        state |= left_alt;
    if (bits & 4)
        state |= left_ctrl;
    if (bits & 64)
        state |= capslock_on;
    if (bits & 128)
        state |= numlock_on;
    return state;
}

// Where a final byte names a key.
constexpr unsigned char in_csi = 1, in_ss3 = 2, in_linux = 4;
// Also with modifier parameters, `CSI 1 ; m X` (and older `CSI m X`). A CSI
// with parameters and any other final byte is a reply (a device status or
// window size report, a mouse report): no key has that form.
constexpr unsigned char modified = 8, in_xterm = in_csi | in_ss3 | modified;

// The keys named by a final byte alone: `CSI X`, `CSI 1 ; m X`, `SS3 X`,
// `SS3 m X` and the Linux console's `CSI [ X`.
struct final_key {
    unsigned char final;
    unsigned char where;
    std::uint16_t vk;
    char ch;             // what the key types (the keypad)
    std::uint32_t state; // modifiers implied
};

// Columns: final byte, introducers it follows, virtual key, character,
// modifiers implied. The first row that matches wins. `CSI` with a letter
// alone is also how the SCO and FreeBSD consoles send their F-keys (`CSI M`
// to `CSI X` F1 to F12, then Shift, Ctrl and Ctrl+Shift with the next
// twelve); where another family uses the same byte its key comes first
// (kitty's `CSI P` is F1, SCO's F4: both give 0).
// clang-format off
constexpr final_key final_keys[] = {
    {'A', in_xterm,        vk_up,          0,    0},
    {'B', in_xterm,        vk_down,        0,    0},
    {'C', in_xterm,        vk_right,       0,    0},
    {'D', in_xterm,        vk_left,        0,    0},
    {'E', in_xterm,        vk_clear,       0,    0}, // keypad 5 without Num Lock
    {'F', in_xterm,        vk_end,         0,    0},
    {'G', in_csi,          vk_next,        0,    0}, // SCO; the Linux console's keypad 5
    {'H', in_xterm,        vk_home,        0,    0},
    {'I', in_csi,          vk_prior,       0,    0}, // SCO
    {'L', in_csi,          vk_insert,      0,    0}, // SCO
    {'P', in_xterm,        vk_f1,          0,    0},
    {'Q', in_xterm,        vk_f1 + 1,      0,    0},
    {'R', in_xterm,        vk_f1 + 2,      0,    0},
    {'S', in_xterm,        vk_f1 + 3,      0,    0},
    {'Z', in_csi | modified, vk_tab,         0,    shift_held},
    {'a', in_csi,          vk_up,          0,    shift_held}, // rxvt Shift+arrows
    {'b', in_csi,          vk_down,        0,    shift_held},
    {'c', in_csi,          vk_right,       0,    shift_held},
    {'d', in_csi,          vk_left,        0,    shift_held},
    {'M', in_csi,          vk_f1,          0,    0},          // SCO F1 to F12
    {'N', in_csi,          vk_f1 + 1,      0,    0},
    {'O', in_csi,          vk_f1 + 2,      0,    0},
    {'T', in_csi,          vk_f1 + 7,      0,    0},
    {'U', in_csi,          vk_f1 + 8,      0,    0},
    {'V', in_csi,          vk_f1 + 9,      0,    0},
    {'W', in_csi,          vk_f1 + 10,     0,    0},
    {'X', in_csi,          vk_f1 + 11,     0,    0},
    {'Y', in_csi,          vk_f1,          0,    shift_held}, // SCO Shift+F1 to F12
    {'e', in_csi,          vk_f1 + 6,      0,    shift_held},
    {'f', in_csi,          vk_f1 + 7,      0,    shift_held},
    {'g', in_csi,          vk_f1 + 8,      0,    shift_held},
    {'h', in_csi,          vk_f1 + 9,      0,    shift_held},
    {'i', in_csi,          vk_f1 + 10,     0,    shift_held},
    {'j', in_csi,          vk_f1 + 11,     0,    shift_held},
    {'k', in_csi,          vk_f1,          0,    left_ctrl},  // SCO Ctrl+F1 to F12
    {'l', in_csi,          vk_f1 + 1,      0,    left_ctrl},
    {'m', in_csi,          vk_f1 + 2,      0,    left_ctrl},
    {'n', in_csi,          vk_f1 + 3,      0,    left_ctrl},
    {'o', in_csi,          vk_f1 + 4,      0,    left_ctrl},
    {'p', in_csi,          vk_f1 + 5,      0,    left_ctrl},
    {'q', in_csi,          vk_f1 + 6,      0,    left_ctrl},
    {'r', in_csi,          vk_f1 + 7,      0,    left_ctrl},
    {'s', in_csi,          vk_f1 + 8,      0,    left_ctrl},
    {'t', in_csi,          vk_f1 + 9,      0,    left_ctrl},
    {'u', in_csi,          vk_f1 + 10,     0,    left_ctrl},
    {'v', in_csi,          vk_f1 + 11,     0,    left_ctrl},
    {'w', in_csi,          vk_f1,          0,    left_ctrl | shift_held}, // SCO Ctrl+Shift+F1 to F12
    {'x', in_csi,          vk_f1 + 1,      0,    left_ctrl | shift_held},
    {'y', in_csi,          vk_f1 + 2,      0,    left_ctrl | shift_held},
    {'z', in_csi,          vk_f1 + 3,      0,    left_ctrl | shift_held},
    {'@', in_csi,          vk_f1 + 4,      0,    left_ctrl | shift_held},
    {'[', in_csi,          vk_f1 + 5,      0,    left_ctrl | shift_held},
    {'\\', in_csi,         vk_f1 + 6,      0,    left_ctrl | shift_held},
    {']', in_csi,          vk_f1 + 7,      0,    left_ctrl | shift_held},
    {'^', in_csi,          vk_f1 + 8,      0,    left_ctrl | shift_held},
    {'_', in_csi,          vk_f1 + 9,      0,    left_ctrl | shift_held},
    {'`', in_csi,          vk_f1 + 10,     0,    left_ctrl | shift_held},
    {'{', in_csi,          vk_f1 + 11,     0,    left_ctrl | shift_held},
    {'a', in_ss3,          vk_up,          0,    left_ctrl},  // rxvt Ctrl+arrows
    {'b', in_ss3,          vk_down,        0,    left_ctrl},
    {'c', in_ss3,          vk_right,       0,    left_ctrl},
    {'d', in_ss3,          vk_left,        0,    left_ctrl},
    {'T', in_ss3,          vk_f1 + 4,      0,    0},          // PuTTY's VT100+ F5 to F12
    {'U', in_ss3,          vk_f1 + 5,      0,    0},
    {'V', in_ss3,          vk_f1 + 6,      0,    0},
    {'W', in_ss3,          vk_f1 + 7,      0,    0},
    {'X', in_ss3,          vk_f1 + 8,      0,    0},          // also xterm's keypad =: F9 is more common
    {'Y', in_ss3,          vk_f1 + 9,      0,    0},
    {'Z', in_ss3,          vk_f1 + 10,     0,    0},
    {'[', in_ss3,          vk_f1 + 11,     0,    0},
    {'p', in_ss3,          vk_numpad0,     '0',  0},          // keypad in application mode
    {'q', in_ss3,          vk_numpad0 + 1, '1',  0},
    {'r', in_ss3,          vk_numpad0 + 2, '2',  0},
    {'s', in_ss3,          vk_numpad0 + 3, '3',  0},
    {'t', in_ss3,          vk_numpad0 + 4, '4',  0},
    {'u', in_ss3,          vk_numpad0 + 5, '5',  0},
    {'v', in_ss3,          vk_numpad0 + 6, '6',  0},
    {'w', in_ss3,          vk_numpad0 + 7, '7',  0},
    {'x', in_ss3,          vk_numpad0 + 8, '8',  0},
    {'y', in_ss3,          vk_numpad0 + 9, '9',  0},
    {'j', in_ss3,          vk_multiply,    '*',  0},
    {'k', in_ss3,          vk_add,         '+',  0},
    {'l', in_ss3,          vk_separator,   ',',  0},
    {'m', in_ss3,          vk_subtract,    '-',  0},
    {'n', in_ss3,          vk_decimal,     '.',  0},
    {'o', in_ss3,          vk_divide,      '/',  0},
    {'M', in_ss3,          vk_return,      '\r', 0},
    {'A', in_linux,        vk_f1,          0,    0},
    {'B', in_linux,        vk_f1 + 1,      0,    0},
    {'C', in_linux,        vk_f1 + 2,      0,    0},
    {'D', in_linux,        vk_f1 + 3,      0,    0},
    {'E', in_linux,        vk_f1 + 4,      0,    0},
};
// clang-format on

// The keys of `CSI n ~`, and the Shift that rxvt folds into some numbers.
struct numbered_key {
    int number;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: the number before the final byte, virtual key, modifiers implied.
// clang-format off
constexpr numbered_key numbered_keys[] = {
    {1,  vk_home,    0},
    {2,  vk_insert,  0},
    {3,  vk_delete,  0},
    {4,  vk_end,     0},
    {5,  vk_prior,   0},
    {6,  vk_next,    0},
    {7,  vk_home,    0},          // rxvt
    {8,  vk_end,     0},          // rxvt
    {11, vk_f1,      0},
    {12, vk_f1 + 1,  0},
    {13, vk_f1 + 2,  0},
    {14, vk_f1 + 3,  0},
    {15, vk_f1 + 4,  0},
    {17, vk_f1 + 5,  0},
    {18, vk_f1 + 6,  0},
    {19, vk_f1 + 7,  0},
    {20, vk_f1 + 8,  0},
    {21, vk_f1 + 9,  0},
    {23, vk_f1 + 10, 0},          // F11, or rxvt's Shift+F1: both give 0
    {24, vk_f1 + 11, 0},
    {25, vk_f1 + 2,  shift_held}, // rxvt Shift+F3 to Shift+F10
    {26, vk_f1 + 3,  shift_held},
    {28, vk_f1 + 4,  shift_held},
    {29, vk_f1 + 5,  shift_held},
    {31, vk_f1 + 6,  shift_held},
    {32, vk_f1 + 7,  shift_held},
    {33, vk_f1 + 8,  shift_held},
    {34, vk_f1 + 9,  shift_held},
    {22, vk_f1 + 7,  shift_held}, // F18 in older Terminal.app descriptions
    {35, vk_f1 + 10, shift_held}, // F21 to F24 of pccon and the VT420 PC keyboard
    {36, vk_f1 + 11, shift_held},
    {37, vk_f1 + 10, left_ctrl},
    {38, vk_f1 + 11, left_ctrl},
    {192, vk_f1 + 10, 0},         // Sun `CSI n z`: F11 and F12 as xterm sends them
    {193, vk_f1 + 11, 0},
    {214, vk_home,    0},         // Sun R7 to R15, the keypad's cursor keys
    {215, vk_up,      0},
    {216, vk_prior,   0},
    {217, vk_left,    0},
    {218, vk_clear,   0},
    {219, vk_right,   0},
    {220, vk_end,     0},
    {221, vk_down,    0},
    {222, vk_next,    0},
    {224, vk_f1,      0},         // Sun F1 to F12
    {225, vk_f1 + 1,  0},
    {226, vk_f1 + 2,  0},
    {227, vk_f1 + 3,  0},
    {228, vk_f1 + 4,  0},
    {229, vk_f1 + 5,  0},
    {230, vk_f1 + 6,  0},
    {231, vk_f1 + 7,  0},
    {232, vk_f1 + 8,  0},
    {233, vk_f1 + 9,  0},
    {234, vk_f1 + 10, 0},
    {235, vk_f1 + 11, 0},
    {247, vk_insert,  0},
};
// clang-format on

// The final bytes of the numbered keys: `~` with an xterm modifier
// parameter, and rxvt's suffixes that name the modifiers themselves.
struct numbered_final {
    unsigned char final;
    bool modifier_parameter; // the modifiers come from the second parameter
    std::uint32_t state;
};

// Columns: final byte, modifiers from the parameter, modifiers implied.
// clang-format off
constexpr numbered_final numbered_finals[] = {
    {'~', true,  0},
    {'$', false, shift_held},             // rxvt
    {'^', false, left_ctrl},              // rxvt
    {'@', false, left_ctrl | shift_held}, // rxvt
    {'z', true,  0},                      // Sun
};
// clang-format on

// Keys named by a number and a final byte other than the numbered keys'
// `~`: st's Insert sets and resets insert mode.
struct mode_key {
    unsigned char final;
    int number;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: final byte, the number before it, virtual key, modifiers implied.
// clang-format off
constexpr mode_key mode_keys[] = {
    {'h', 4, vk_insert, 0},          // st: Insert
    {'l', 4, vk_insert, shift_held}, // st: Shift+Insert
};
// clang-format on

// The one-byte code of a Unicode character, 0 where it has none.
std::uint8_t byte_of(long cp) {
    return cp > 0 && cp <= 0xFF ? static_cast<std::uint8_t>(cp) : 0;
}

// The key event of a character code from a key report: the US-layout key
// that types it, as for a single byte.
key_event character_key(long cp) {
    if (cp == 0x08 || cp == 0x7F) // Backspace by its byte: Ctrl+H reports the letter (104)
        return {true, vk_back, 8, 0};
    if (cp >= 0 && cp < 0x20)
        return control(static_cast<unsigned char>(cp));
    if (cp >= 0x20 && cp < 0x7F)
        return printable(static_cast<unsigned char>(cp));
    return {true, 0, byte_of(cp), 0};
}

// Whether the event type of a kitty modifier field (1 press, 2 repeat, 3
// release; missing is a press) counts as a press: a repeat does, as the
// console delivers an autorepeat as another key-down.
bool pressed(long event_type) {
    return event_type != 3;
}

// A key whose character is beyond U+00FF, with whatever modifiers: it has
// no one-byte code, like a letter key of a layout whose letter has none.
key_event beyond_latin1(bool down) {
    return {down, vk_a, 0, 0};
}

// xterm's modifyOtherKeys: `CSI 27 ; mods ; code ~`, code being the
// character the key would type with Shift but without Ctrl or Alt.
decode_result other_key(const sequence &s) {
    if (s.at(2) > 0xFF)
        return key(s.length, beyond_latin1(true));
    key_event e        = character_key(s.at(2));
    std::uint32_t mods = modifier_state(s.at(1));
    e.state |= mods;
    if (mods & (any_ctrl | any_alt))
        e.ch = 0; // the console types no character for such a combination
    return key(s.length, e);
}

// The kitty protocol's functional keys, by their code.
struct kitty_key {
    long code;
    std::uint16_t vk;
    char ch; // what the key types
};

// Columns: kitty code, virtual key, character. The keypad's digits are
// digits whatever the Num Lock bit says (terminals that do not report lock
// state leave it out): without Num Lock kitty sends the keypad's own
// cursor keys, 57417 on, instead.
// clang-format off
constexpr kitty_key kitty_keys[] = {
    {27,    vk_escape,      27  },
    {13,    vk_return,      13  },
    {9,     vk_tab,         9   },
    {127,   vk_back,        8   },
    {57358, vk_capital,     0   },
    {57359, vk_scroll,      0   },
    {57360, vk_numlock,     0   },
    {57361, vk_snapshot,    0   },
    {57362, vk_pause,       0   },
    {57363, vk_apps,        0   },
    {57399, vk_numpad0,     '0' },
    {57400, vk_numpad0 + 1, '1' },
    {57401, vk_numpad0 + 2, '2' },
    {57402, vk_numpad0 + 3, '3' },
    {57403, vk_numpad0 + 4, '4' },
    {57404, vk_numpad0 + 5, '5' },
    {57405, vk_numpad0 + 6, '6' },
    {57406, vk_numpad0 + 7, '7' },
    {57407, vk_numpad0 + 8, '8' },
    {57408, vk_numpad0 + 9, '9' },
    {57409, vk_decimal,     '.' },
    {57410, vk_divide,      '/' },
    {57411, vk_multiply,    '*' },
    {57412, vk_subtract,    '-' },
    {57413, vk_add,         '+' },
    {57414, vk_return,      13  },
    {57415, 0,              '=' },
    {57416, vk_separator,   ',' },
    {57417, vk_left,        0   },
    {57418, vk_right,       0   },
    {57419, vk_up,          0   },
    {57420, vk_down,        0   },
    {57421, vk_prior,       0   },
    {57422, vk_next,        0   },
    {57423, vk_home,        0   },
    {57424, vk_end,         0   },
    {57425, vk_insert,      0   },
    {57426, vk_delete,      0   },
    {57427, vk_clear,       0   },
    {57441, vk_shift,       0   }, // the modifier keys themselves
    {57442, vk_control,     0   },
    {57443, vk_menu,        0   },
    {57444, vk_lwin,        0   },
    {57447, vk_shift,       0   },
    {57448, vk_control,     0   },
    {57449, vk_menu,        0   },
    {57450, vk_lwin,        0   },
};
// clang-format on

// kitty's F13 to F35 (F13 to F24 have virtual keys), the codes it keeps for
// keys of its own (Hyper, Meta, ISO level shifts, media keys among them).
constexpr long kitty_f13 = 57376, kitty_f24 = 57387, kitty_f35 = 57398, kitty_private_use = 57344;

// The kitty protocol's `CSI code[:shifted[:base]] [; mods[:event] [; text]] u`.
decode_result kitty_report(const sequence &s) {
    long code = s.at(0), shifted = s.at(0, 1), base = s.at(0, 2), text = s.at(2);
    if (code < 0)
        return nothing(s.length);
    std::uint32_t state = modifier_state(s.at(1));
    bool down           = pressed(s.at(1, 1));
    bool typing         = !(state & (any_ctrl | any_alt));
    for (const kitty_key &k : kitty_keys)
        if (k.code == code) {
            std::uint8_t ch = 0;
            if (typing)
                ch = text >= 0 ? byte_of(text) : static_cast<std::uint8_t>(k.ch);
            return key(s.length, {down, k.vk, ch, state});
        }
    if (code >= kitty_f13 && code <= kitty_f35) {
        long vk = code <= kitty_f24 ? vk_f13 + (code - kitty_f13) : 0;
        return key(s.length, {down, static_cast<std::uint16_t>(vk), 0, state});
    }
    if (code >= kitty_private_use)
        return nothing(s.length); // keys the console has no code for
    if (base < 0 && code > 0xFF)
        return key(s.length, beyond_latin1(down));
    // A key that types text: the physical key is the US-layout key (base),
    // the character what it typed; without the text, the shifted key with
    // Shift and the capital with Caps Lock.
    key_event e     = character_key(base >= 0 ? base : code);
    std::uint8_t ch = 0;
    if (text >= 0)
        ch = byte_of(text);
    else if (typing) {
        long typed = (state & shift_held) && shifted >= 0 ? shifted : code;
        if ((state & capslock_on) && typed >= 'a' && typed <= 'z')
            typed -= 'a' - 'A';
        ch = byte_of(typed);
    }
    return key(s.length, {down, e.vk, ch, state});
}

// A key named by its final byte. The modifiers are the second parameter of
// a CSI (`CSI 1 ; 5 A`) and the last one of an SS3 (konsole's `SS3 5 P`).
decode_result final_key_of(const sequence &s) {
    unsigned char where = s.kind == intro::csi ? in_csi : s.kind == intro::ss3 ? in_ss3 : in_linux;
    int modifier_field  = s.kind == intro::ss3 && s.count > 0 ? s.count - 1 : 1;
    bool parameters     = s.kind == intro::csi && s.count > 0;
    if (parameters && s.final == 'R' && s.at(0) > 1)
        return nothing(s.length); // a cursor position report, `CSI 20 ; 10 R`: F3 has 1
    for (const final_key &k : final_keys)
        if (k.final == s.final && (k.where & where) && (!parameters || (k.where & modified))) {
            std::uint32_t state = k.state | modifier_state(s.at(modifier_field));
            return key(s.length, {pressed(s.at(modifier_field, 1)), k.vk,
                                  static_cast<std::uint8_t>(k.ch), state});
        }
    return nothing(s.length);
}

// `CSI n ~`, rxvt's `CSI n $`, `CSI n ^`, `CSI n @` and Sun's `CSI n z`; the
// final byte without a number is a key of its own (SCO's `CSI @`).
decode_result numbered_key_of(const sequence &s, const numbered_final &f) {
    if (s.count == 0)
        return final_key_of(s);
    std::uint32_t mods = f.modifier_parameter ? modifier_state(s.at(1)) : f.state;
    bool down          = f.modifier_parameter ? pressed(s.at(1, 1)) : true;
    for (const numbered_key &k : numbered_keys)
        if (k.number == s.at(0))
            return key(s.length, {down, k.vk, 0, k.state | mods});
    return nothing(s.length);
}

// The key that a complete sequence names, or nothing: control strings,
// reports with a private marker, sequences with intermediate bytes and
// mouse reports are replies, never keys.
decode_result key_of(const sequence &s) {
    if (s.kind == intro::string || s.marker || s.intermediate || s.mouse)
        return nothing(s.length);
    if (s.kind == intro::csi) {
        if (s.final == 'u' && s.count > 0) // alone, SCO's Ctrl+F11
            return kitty_report(s);
        if (s.final == '~' && s.at(0) == 27 && s.count >= 3)
            return other_key(s);
        for (const numbered_final &f : numbered_finals)
            if (f.final == s.final)
                return numbered_key_of(s, f);
        for (const mode_key &k : mode_keys)
            if (k.final == s.final && k.number == s.at(0) && s.count == 1)
                return key(s.length, {true, k.vk, 0, k.state});
    }
    return final_key_of(s);
}

// --- Putting it together ----------------------------------------------------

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

// Whether the byte after an Esc introduces a sequence.
bool introduces(unsigned char c) {
    return c == '[' || c == 'O' || c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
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
        return more(control_string ? esc_wait_ms : sequence_wait_ms);
    }
    parse_result p = parse_sequence(bytes, len, complete);
    if (p.status == parsed::done)
        return key_of(p.seq);
    if (p.status == parsed::more && !complete)
        return more(sequence_wait_ms);
    // Broken off, or cut short: the bytes after it begin the next key.
    if (p.seq.length == 2)
        return alt_plain(bytes, len, complete, options);
    return nothing(p.seq.length);
}

decode_result escape(const unsigned char *bytes, std::size_t len, bool complete,
                     const decode_options &options, bool prefix_allowed) {
    if (len == 1)
        return complete ? key(1, {true, vk_escape, esc, 0}) : more(esc_wait_ms);
    if (introduces(bytes[1]))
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
