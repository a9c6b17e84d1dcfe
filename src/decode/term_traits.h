// What a terminal's keys mean where it differs from most terminals, told by
// the terminal's name (TERM): a set of traits, each the meaning of a few
// byte strings (the rows of tables::trait_keys).
#pragma once

namespace decode {

using term_traits = unsigned char;

// One bit each, with what the bytes are without it. A terminal with none
// reads every byte string as most do.
// clang-format off
inline constexpr term_traits no_traits                 = 0;
inline constexpr term_traits csi_g_is_keypad_5         = 1; // `CSI G`: else SCO's Page Down
inline constexpr term_traits ss3_qrs_are_keypad        = 2; // `SS3 Q R S` the keypad's / * -: else F2 to F4
inline constexpr term_traits dec_f13_to_f20            = 4; // `CSI 25 ~`..: else rxvt's Shift+F3 to F10
inline constexpr term_traits vt100_keypad_is_f5_to_f10 = 8; // `SS3 t`..: else the keypad's 4 to 9 and ,
// clang-format on

// The traits of a terminal name; none for an unknown or a null name.
term_traits traits_of_term(const char *term);

} // namespace decode
