// TERM names by their traits. A name has the traits of the longest prefix
// below that it starts with, so that no meaning rests on the order of rows;
// adding a terminal is naming its traits here.
#include "term_traits.h"

#include <cstddef>
#include <cstring>

namespace decode {

namespace {

struct term_prefix {
    const char *prefix;
    term_traits traits;
};

// Columns: the start of the terminal's name, its traits.
// clang-format off
constexpr term_prefix term_prefixes[] = {
    {"linux",       csi_g_is_keypad_5},                      // the Linux console
    {"cygwin",      csi_g_is_keypad_5},
    {"vt100",       vt100_keypad_is_f5_to_f10},              // the DEC VT100 and its kin
    {"vt102",       vt100_keypad_is_f5_to_f10},
    {"vt125",       vt100_keypad_is_f5_to_f10},
    {"vt132",       vt100_keypad_is_f5_to_f10},
    {"vt220",       dec_f13_to_f20},                         // the DEC VT220 to VT520
    {"vt220-old",   no_traits},                              // F10 is `CSI 29 ~` there
    {"vt320",       dec_f13_to_f20},
    {"vt420f",      dec_f13_to_f20},
    {"vt520ansi",   dec_f13_to_f20},
    {"putty",       csi_g_is_keypad_5 | ss3_qrs_are_keypad},
    {"putty-sco",   ss3_qrs_are_keypad},                     // `CSI G` Page Down, as SCO's
    {"putty-vt100", csi_g_is_keypad_5},                      // `SS3 Q R S` F2 to F4
};
// clang-format on

// The length of prefix when term begins with it, else 0.
std::size_t prefix_length(const char *term, const char *prefix) {
    std::size_t n = std::strlen(prefix);
    return std::strncmp(term, prefix, n) == 0 ? n : 0;
}

} // namespace

term_traits traits_of_term(const char *term) {
    term_traits traits = no_traits;
    std::size_t best   = 0;
    if (!term)
        return traits;
    for (const term_prefix &p : term_prefixes) {
        std::size_t n = prefix_length(term, p.prefix);
        if (n > best) {
            best   = n;
            traits = p.traits;
        }
    }
    return traits;
}

} // namespace decode
