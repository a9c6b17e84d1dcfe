// TERM names by family. A name belongs to the family of the longest prefix
// below that it starts with, so that no meaning rests on the order of rows.
#include "term_family.h"

#include <cstddef>

namespace {

struct term_prefix {
    const char *prefix;
    term_family family;
};

// Columns: the start of the terminal's name, its family.
// clang-format off
constexpr term_prefix term_prefixes[] = {
    {"linux",       term_family::linux_console},
    {"cygwin",      term_family::linux_console},
    {"vt100",       term_family::vt100},
    {"vt102",       term_family::vt100},
    {"vt125",       term_family::vt100},
    {"vt132",       term_family::vt100},
    {"vt220",       term_family::dec_vt},
    {"vt220-old",   term_family::other},         // F10 is `CSI 29 ~` there
    {"vt320",       term_family::dec_vt},
    {"vt420f",      term_family::dec_vt},
    {"vt520ansi",   term_family::dec_vt},
    {"putty",       term_family::putty},
    {"putty-sco",   term_family::putty_sco},
    {"putty-vt100", term_family::putty_vt100},
};
// clang-format on

// The length of prefix when term begins with it, else 0: one walk of both,
// with no string helpers for the dynamic loader to bind.
std::size_t prefix_length(const char *term, const char *prefix) {
    std::size_t n = 0;
    for (; prefix[n] != '\0'; ++n)
        if (term[n] != prefix[n])
            return 0;
    return n;
}

} // namespace

term_family family_of_term(const char *term) {
    term_family family = term_family::other;
    std::size_t best   = 0;
    if (!term)
        return family;
    for (const term_prefix &p : term_prefixes) {
        std::size_t n = prefix_length(term, p.prefix);
        if (n > best) {
            best   = n;
            family = p.family;
        }
    }
    return family;
}
