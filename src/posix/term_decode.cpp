#include "term_decode.h"

#include <array>
#include <cstdint>

namespace {

constexpr unsigned char esc = 0x1B;

decode_result key(std::size_t used, std::uint16_t vk, std::uint8_t ch, std::uint32_t state = 0,
                  bool down = true) {
    return {decoded::key, used, {down, vk, ch, state}, 0};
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

// The numeric parameters of a CSI sequence: fields split by `;`, each with
// sub-fields split by `:`. Missing ones read as -1.
struct csi_params {
    static constexpr int fields = 4, subs = 3;
    long value[fields][subs];
    int count           = 0;
    bool private_marker = false; // < = > ? first: a report, never a key

    long at(int field, int sub = 0) const {
        return value[field][sub];
    }
};

csi_params parse_params(const unsigned char *p, std::size_t n) {
    csi_params out;
    for (auto &field : out.value)
        for (long &v : field)
            v = -1;
    if (n > 0 && p[0] >= 0x3C && p[0] <= 0x3F) {
        out.private_marker = true;
        return out;
    }
    out.count = n > 0 ? 1 : 0;
    int sub   = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == ';') {
            ++out.count;
            sub = 0;
        } else if (c == ':') {
            ++sub;
        } else if (c >= '0' && c <= '9' && out.count <= csi_params::fields &&
                   sub < csi_params::subs) {
            long &v = out.value[out.count - 1][sub];
            v       = (v < 0 ? 0 : v) * 10 + (c - '0');
            if (v > 0xFFFFFF)
                v = 0xFFFFFF; // no key number is this large; keep it bounded
        }
    }
    return out;
}

// The one-byte code of a Unicode character, 0 where it has none.
std::uint8_t byte_of(long cp) {
    return cp > 0 && cp <= 0xFF ? static_cast<std::uint8_t>(cp) : 0;
}

// The key event of a character code from a key report: the US-layout key
// that types it, as for a single byte.
key_event character_key(long cp) {
    if (cp == 0x7F)
        return {true, vk_back, 8, 0};
    if (cp >= 0 && cp < 0x20)
        return control(static_cast<unsigned char>(cp));
    if (cp >= 0x20 && cp < 0x7F)
        return printable(static_cast<unsigned char>(cp));
    return {true, 0, byte_of(cp), 0};
}

// xterm's modifyOtherKeys: `CSI 27 ; mods ; code ~`, code being the
// character the key would type with Shift but without Ctrl or Alt.
decode_result other_key(std::size_t used, const csi_params &p) {
    key_event e        = character_key(p.at(2));
    std::uint32_t mods = modifier_state(p.at(1));
    e.state |= mods;
    if (mods & (any_ctrl | any_alt))
        e.ch = 0; // the console types no character for such a combination
    return key(used, e.vk, e.ch, e.state);
}

// The kitty protocol's functional keys, by their code.
struct kitty_key {
    long code;
    std::uint16_t vk;         // with Num Lock on, for the keypad
    std::uint16_t vk_no_lock; // the keypad without Num Lock
    char ch;                  // what the key types (with Num Lock)
};

// Columns: kitty code, virtual key, virtual key without Num Lock, character.
// clang-format off
constexpr std::array<kitty_key, 39> kitty_keys{{
    {27,    vk_escape,      vk_escape,   27  },
    {13,    vk_return,      vk_return,   13  },
    {9,     vk_tab,         vk_tab,      9   },
    {127,   vk_back,        vk_back,     8   },
    {57358, vk_capital,     vk_capital,  0   },
    {57359, vk_scroll,      vk_scroll,   0   },
    {57360, vk_numlock,     vk_numlock,  0   },
    {57361, vk_snapshot,    vk_snapshot, 0   },
    {57362, vk_pause,       vk_pause,    0   },
    {57363, vk_apps,        vk_apps,     0   },
    {57399, vk_numpad0,     vk_insert,   '0' },
    {57400, vk_numpad0 + 1, vk_end,      '1' },
    {57401, vk_numpad0 + 2, vk_down,     '2' },
    {57402, vk_numpad0 + 3, vk_next,     '3' },
    {57403, vk_numpad0 + 4, vk_left,     '4' },
    {57404, vk_numpad0 + 5, vk_clear,    '5' },
    {57405, vk_numpad0 + 6, vk_right,    '6' },
    {57406, vk_numpad0 + 7, vk_home,     '7' },
    {57407, vk_numpad0 + 8, vk_up,       '8' },
    {57408, vk_numpad0 + 9, vk_prior,    '9' },
    {57409, vk_decimal,     vk_delete,   '.' },
    {57410, vk_divide,      vk_divide,   '/' },
    {57411, vk_multiply,    vk_multiply, '*' },
    {57412, vk_subtract,    vk_subtract, '-' },
    {57413, vk_add,         vk_add,      '+' },
    {57414, vk_return,      vk_return,   13  },
    {57415, 0,              0,           '=' },
    {57416, vk_separator,   vk_separator, ',' },
    {57417, vk_left,        vk_left,     0   },
    {57418, vk_right,       vk_right,    0   },
    {57419, vk_up,          vk_up,       0   },
    {57420, vk_down,        vk_down,     0   },
    {57421, vk_prior,       vk_prior,    0   },
    {57422, vk_next,        vk_next,     0   },
    {57423, vk_home,        vk_home,     0   },
    {57424, vk_end,         vk_end,      0   },
    {57425, vk_insert,      vk_insert,   0   },
    {57426, vk_delete,      vk_delete,   0   },
    {57427, vk_clear,       vk_clear,    0   },
}};
// clang-format on

// The modifier keys themselves, 57441 (left Shift) to 57454 (ISO level 5).
constexpr std::uint16_t kitty_modifier_keys[] = {vk_shift, vk_control, vk_menu,    vk_lwin, 0,
                                                 0,        vk_shift,   vk_control, vk_menu, vk_lwin,
                                                 0,        0,          0,          0};

constexpr long kitty_f13 = 57376, kitty_f35 = 57398, kitty_left_shift = 57441,
               kitty_private_use = 57344;

// The kitty protocol's `CSI code[:shifted[:base]] [; mods[:event] [; text]] u`.
decode_result kitty_report(std::size_t used, const csi_params &p) {
    long code = p.at(0), shifted = p.at(0, 1), base = p.at(0, 2), text = p.at(2);
    if (code < 0)
        return nothing(used);
    std::uint32_t state = modifier_state(p.at(1));
    long event_type     = p.at(1, 1);
    bool down           = event_type < 0 || event_type == 1; // repeats and releases do not count
    bool typing         = !(state & (any_ctrl | any_alt));
    for (const kitty_key &k : kitty_keys)
        if (k.code == code) {
            bool lock       = state & numlock_on;
            std::uint8_t ch = 0; // the keypad without Num Lock types nothing
            if (typing && (lock || k.vk == k.vk_no_lock))
                ch = text >= 0 ? byte_of(text) : static_cast<std::uint8_t>(k.ch);
            return key(used, lock ? k.vk : k.vk_no_lock, ch, state, down);
        }
    if (code >= kitty_f13 && code <= kitty_f35) {
        long vk = vk_f13 + (code - kitty_f13);
        return key(used, vk <= vk_f13 + 11 ? static_cast<std::uint16_t>(vk) : 0, 0, state, down);
    }
    if (code >= kitty_left_shift && code < kitty_left_shift + 14)
        return key(used, kitty_modifier_keys[code - kitty_left_shift], 0, state, down);
    if (code >= kitty_private_use)
        return nothing(used); // media keys and others the console has no code for
    // A key that types text: the physical key is the US-layout key (base),
    // the character what it typed.
    key_event e     = character_key(base >= 0 ? base : code);
    std::uint8_t ch = 0;
    if (text >= 0)
        ch = byte_of(text);
    else if (typing)
        ch = byte_of((state & shift_held) && shifted >= 0 ? shifted : code);
    return key(used, e.vk, ch, state, down);
}

// The key that a complete CSI sequence names, or nothing.
decode_result csi_key(std::size_t used, const unsigned char *params, std::size_t n,
                      unsigned char final) {
    csi_params p = parse_params(params, n);
    if (p.private_marker)
        return nothing(used);
    std::uint32_t mods = p.count >= 2 ? modifier_state(p.at(1)) : 0;
    switch (final) {
    case 'u':
        return kitty_report(used, p);
    case '~':
        if (p.at(0) == 27 && p.count >= 3)
            return other_key(used, p);
        [[fallthrough]];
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
            if (t.number == p.at(0))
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
