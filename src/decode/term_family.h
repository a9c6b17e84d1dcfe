// The terminal families whose keys give a byte string another meaning than
// most terminals do, told by the terminal's name (TERM).
#pragma once

enum class term_family : unsigned char {
    other,         // TERM names none of these: the meaning most terminals give
    linux_console, // the Linux console and Cygwin: `CSI G` is keypad 5
    dec_vt,        // the DEC VT220 to VT520: `CSI 25 ~`.. are F13 to F20
    vt100,         // the DEC VT100 and its kin: the keypad's `SS3 t`.. serve as F5 to F10
    putty,         // PuTTY: `CSI G` is keypad 5, `SS3 Q R S` are the keypad's `/ * -`
    putty_sco,     // PuTTY's SCO keys: `SS3 Q R S` the keypad's, `CSI G` Page Down
    putty_vt100,   // PuTTY's VT100 keys: `CSI G` keypad 5, `SS3 Q R S` F2 to F4
};
inline constexpr term_family last_family = term_family::putty_vt100;

// The family a terminal name belongs to; `other` for none or a null name.
term_family family_of_term(const char *term);
