#include "term_decode.h"

#include <array>
#include <cstdint>

namespace {

constexpr unsigned char esc = 0x1B;

decode_result key(std::size_t used, std::uint16_t vk, std::uint8_t ch, std::uint32_t state = 0) {
    return {decoded::key, used, {true, vk, ch, state}, 0};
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
constexpr std::array<us_key, 12> us_punctuation{{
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
}};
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

// A control byte as the Ctrl combination (or named key) that sends it.
// clang-format off
key_event control(unsigned char c) {
    switch (c) {
    case 0x00: return {true, vk_space, 0, left_ctrl}; // also Ctrl+2: both give 0
    case 0x09: return {true, vk_tab, c, 0};
    case 0x0D: return {true, vk_return, c, 0};
    case 0x1B: return {true, vk_escape, c, 0};
    case 0x1C: return {true, vk_backslash, c, left_ctrl};
    case 0x1D: return {true, vk_rbracket, c, left_ctrl};
    case 0x1E: return {true, static_cast<std::uint16_t>(vk_0 + 6), c, left_ctrl};
    case 0x1F: return {true, vk_minus, c, left_ctrl};
    default:   return {true, static_cast<std::uint16_t>(vk_a + (c - 1)), c, left_ctrl};
    }
}

// clang-format on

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
        return key(1, 0, lead);
    std::uint32_t cp = lead & (0xFFu >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= len)
            return complete ? key(1, 0, lead) : more(sequence_wait_ms);
        if (!utf8_follows(lead, i, bytes[i]))
            return key(1, 0, lead);
        cp = (cp << 6) | (bytes[i] & 0x3Fu);
    }
    if (cp <= 0xFF)
        return key(n, 0, static_cast<std::uint8_t>(cp));
    return key(n, vk_a, 0);
}

// A key that does not begin with Esc.
decode_result plain_key(const unsigned char *bytes, std::size_t len, bool complete,
                        const decode_options &options) {
    unsigned char c = bytes[0];
    if (options.erase != 0 && c == options.erase)
        return key(1, vk_back, 8);
    if (c == 0x7F) // DEL when the erase byte is ^H: Ctrl+Backspace
        return key(1, vk_back, c, left_ctrl);
    if (c < 0x20) {
        key_event e = control(c);
        return key(1, e.vk, e.ch, e.state);
    }
    if (c < 0x80) {
        key_event e = printable(c);
        return key(1, e.vk, e.ch, e.state);
    }
    if (options.utf8)
        return utf8_char(bytes, len, complete);
    return key(1, 0, c);
}

// --- Escape sequences -------------------------------------------------------

// Modifier bits of an xterm-style parameter (1 + Shift 1, Alt 2, Ctrl 4, ...).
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
    return state;
}

// The virtual key of a letter final byte shared by CSI and SS3 forms.
std::uint16_t letter_key(unsigned char final) {
    switch (final) {
    case 'A':
        return vk_up;
    case 'B':
        return vk_down;
    case 'C':
        return vk_right;
    case 'D':
        return vk_left;
    case 'E':
        return vk_clear; // keypad 5 without NumLock
    case 'F':
        return vk_end;
    case 'H':
        return vk_home;
    case 'P':
        return vk_f1;
    case 'Q':
        return vk_f1 + 1;
    case 'R':
        return vk_f1 + 2;
    case 'S':
        return vk_f1 + 3;
    default:
        return 0;
    }
}

// The key of `CSI n ~`, and the Shift that rxvt folds into some numbers.
struct tilde_key {
    int number;
    std::uint16_t vk;
    std::uint32_t state;
};

// Columns: the number before `~`, virtual key, modifier implied.
// clang-format off
constexpr std::array<tilde_key, 28> tilde_keys{{
    {1,  vk_home,       0},
    {2,  vk_insert,     0},
    {3,  vk_delete,     0},
    {4,  vk_end,        0},
    {5,  vk_prior,      0},
    {6,  vk_next,       0},
    {7,  vk_home,       0},          // rxvt
    {8,  vk_end,        0},          // rxvt
    {11, vk_f1,         0},
    {12, vk_f1 + 1,     0},
    {13, vk_f1 + 2,     0},
    {14, vk_f1 + 3,     0},
    {15, vk_f1 + 4,     0},
    {17, vk_f1 + 5,     0},
    {18, vk_f1 + 6,     0},
    {19, vk_f1 + 7,     0},
    {20, vk_f1 + 8,     0},
    {21, vk_f1 + 9,     0},
    {23, vk_f1 + 10,    0},          // F11, or rxvt's Shift+F1: both give 0
    {24, vk_f1 + 11,    0},
    {25, vk_f1 + 2,     shift_held}, // rxvt Shift+F3 to Shift+F10
    {26, vk_f1 + 3,     shift_held},
    {28, vk_f1 + 4,     shift_held},
    {29, vk_f1 + 5,     shift_held},
    {31, vk_f1 + 6,     shift_held},
    {32, vk_f1 + 7,     shift_held},
    {33, vk_f1 + 8,     shift_held},
    {34, vk_f1 + 9,     shift_held},
}};
// clang-format on

// The numeric parameters of a CSI sequence; missing ones read as -1.
struct csi_params {
    static constexpr int max = 4;
    long value[max]{-1, -1, -1, -1};
    int count           = 0;
    bool private_marker = false; // < = > ? first: a report, never a key
};

csi_params parse_params(const unsigned char *p, std::size_t n) {
    csi_params out;
    if (n > 0 && p[0] >= 0x3C && p[0] <= 0x3F) {
        out.private_marker = true;
        return out;
    }
    out.count = n > 0 ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == ';') {
            ++out.count;
        } else if (c >= '0' && c <= '9' && out.count <= csi_params::max) {
            long &v = out.value[out.count - 1];
            v       = (v < 0 ? 0 : v) * 10 + (c - '0');
            if (v > 0xFFFFFF)
                v = 0xFFFFFF; // no key number is this large; keep it bounded
        }
    }
    return out;
}

// The key that a complete CSI sequence names, or nothing.
decode_result csi_key(std::size_t used, const unsigned char *params, std::size_t n,
                      unsigned char final) {
    csi_params p = parse_params(params, n);
    if (p.private_marker)
        return nothing(used);
    std::uint32_t mods = p.count >= 2 ? modifier_state(p.value[1]) : 0;
    switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
        if (final == '$')
            mods = shift_held;
        else if (final == '^')
            mods = left_ctrl;
        else if (final == '@')
            mods = left_ctrl | shift_held;
        for (const tilde_key &t : tilde_keys)
            if (t.number == p.value[0])
                return key(used, t.vk, 0, t.state | mods);
        return nothing(used);
    }
    case 'Z':
        return key(used, vk_tab, 0, shift_held | mods);
    case 'a':
    case 'b':
    case 'c':
    case 'd': // rxvt Shift+arrows
        return key(used, letter_key(static_cast<unsigned char>(final - 'a' + 'A')), 0,
                   shift_held | mods);
    default:
        if (std::uint16_t vk = letter_key(final))
            return key(used, vk, 0, mods);
        return nothing(used);
    }
}

// The key after `ESC [`. A CSI is always read through its final byte.
decode_result csi(const unsigned char *bytes, std::size_t len, bool complete) {
    if (len == 2)
        return complete ? key(2, vk_lbracket, '[', left_alt) : more(sequence_wait_ms);
    if (bytes[2] == '[') { // the Linux console's F1 to F5: ESC [ [ A..E
        if (len == 3)
            return complete ? nothing(3) : more(sequence_wait_ms);
        unsigned char f = bytes[3];
        if (f >= 'A' && f <= 'E')
            return key(4, static_cast<std::uint16_t>(vk_f1 + (f - 'A')), 0);
        return nothing(4);
    }
    for (std::size_t i = 2; i < len; ++i) {
        unsigned char c = bytes[i];
        // rxvt ends its Shift forms with `$`, otherwise an intermediate byte.
        if ((c >= 0x40 && c <= 0x7E) || c == '$')
            return csi_key(i + 1, bytes + 2, i - 2, c);
        if (c < 0x20 || c > 0x3F) // broken off: the byte begins the next key
            return i == 2 ? key(2, vk_lbracket, '[', left_alt) : nothing(i);
    }
    return complete ? nothing(len) : more(sequence_wait_ms);
}

// The keypad in application mode, `ESC O p` to `ESC O y` and the operators.
struct ss3_keypad {
    unsigned char final;
    std::uint16_t vk;
    char ch;
};

// Columns: final byte, virtual key, character the key types.
// clang-format off
constexpr std::array<ss3_keypad, 18> keypad_keys{{
    {'p', vk_numpad0,     '0'},
    {'q', vk_numpad0 + 1, '1'},
    {'r', vk_numpad0 + 2, '2'},
    {'s', vk_numpad0 + 3, '3'},
    {'t', vk_numpad0 + 4, '4'},
    {'u', vk_numpad0 + 5, '5'},
    {'v', vk_numpad0 + 6, '6'},
    {'w', vk_numpad0 + 7, '7'},
    {'x', vk_numpad0 + 8, '8'},
    {'y', vk_numpad0 + 9, '9'},
    {'j', vk_multiply,    '*'},
    {'k', vk_add,         '+'},
    {'l', vk_separator,   ','},
    {'m', vk_subtract,    '-'},
    {'n', vk_decimal,     '.'},
    {'o', vk_divide,      '/'},
    {'M', vk_return,      '\r'},
    {'X', 0,              '='},
}};
// clang-format on

// The key after `ESC O`: F1-F4, arrows, Home/End, the keypad.
decode_result ss3(const unsigned char *bytes, std::size_t len, bool complete) {
    const decode_result alt_shift_o = key(2, vk_a + ('O' - 'A'), 'O', left_alt | shift_held);
    std::size_t i                   = 2;
    long m                          = -1;
    for (; i < len && bytes[i] >= '0' && bytes[i] <= '9' && i < 4; ++i)
        m = (m < 0 ? 0 : m) * 10 + (bytes[i] - '0'); // konsole's modified F1-F4
    if (i >= len)
        return complete ? (i == 2 ? alt_shift_o : nothing(len)) : more(sequence_wait_ms);
    unsigned char f = bytes[i];
    if (f < 0x40 || f > 0x7E)
        return i == 2 ? alt_shift_o : nothing(i);
    std::uint32_t mods = modifier_state(m);
    for (const ss3_keypad &k : keypad_keys)
        if (k.final == f)
            return key(i + 1, k.vk, static_cast<std::uint8_t>(k.ch), mods);
    if (f >= 'a' && f <= 'd') // rxvt Ctrl+arrows
        return key(i + 1, letter_key(static_cast<unsigned char>(f - 'a' + 'A')), 0,
                   left_ctrl | mods);
    if (std::uint16_t vk = letter_key(f))
        return key(i + 1, vk, 0, mods);
    return nothing(i + 1);
}

// Adds Alt to the key that follows an Esc prefix.
decode_result with_alt(decode_result inner) {
    if (inner.status == decoded::more)
        return inner;
    inner.used += 1;
    inner.event.state |= left_alt;
    return inner;
}

decode_result escape(const unsigned char *bytes, std::size_t len, bool complete,
                     const decode_options &options, bool prefix_allowed) {
    if (len == 1)
        return complete ? key(1, vk_escape, esc) : more(esc_wait_ms);
    switch (bytes[1]) {
    case '[':
        return csi(bytes, len, complete);
    case 'O':
        return ss3(bytes, len, complete);
    case esc:
        if (!prefix_allowed) // a third Esc starts the next key
            return key(1, vk_escape, esc);
        return with_alt(escape(bytes + 1, len - 1, complete, options, false));
    default:
        return with_alt(plain_key(bytes + 1, len - 1, complete, options));
    }
}

} // namespace

decode_result decode_key(const unsigned char *bytes, std::size_t len, bool complete,
                         const decode_options &options) {
    if (bytes[0] == esc)
        return escape(bytes, len, complete, options, true);
    return plain_key(bytes, len, complete, options);
}
