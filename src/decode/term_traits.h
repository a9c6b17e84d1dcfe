// What a terminal's keys mean where it differs from most terminals, told by
// the terminal's name (TERM): a set of traits, each the meaning of a few
// byte strings (the rows of tables::trait_keys).
#pragma once

namespace decode {

using term_traits = unsigned char;

// One bit each. A terminal with none reads every byte string as most do.
inline constexpr term_traits no_traits         = 0,
                             csi_g_is_keypad_5 = 1, // `CSI G`: else SCO's Page Down
    ss3_qrs_are_keypad        = 2, // `SS3 Q R S`: the keypad's / * -, else F2 to F4
    dec_f13_to_f20            = 4, // `CSI 25 ~`..: else rxvt's Shift+F3 to F10
    vt100_keypad_is_f5_to_f10 = 8; // `SS3 t`..: else the keypad's 4 to 9 and ,

// The traits of a terminal name; none for an unknown or a null name.
term_traits traits_of_term(const char *term);

} // namespace decode
