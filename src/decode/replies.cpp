// What an earlier program's query left queued, or what the terminal sends
// unasked, must never end the wait as a key: each rule below names a shape
// that only replies have. Replies with parameters on a final byte whose keys
// take none (`CSI 0 n`, `CSI 8 ; 24 ; 80 t`) need no rule: no key form in
// the tables matches them.
#include "replies.h"

namespace decode {

namespace {

bool is_csi(const sequence &s) {
    return s.intro == introducer::csi;
}

struct reply_rule {
    const char *what;
    bool (*applies)(const sequence &);
};

// Columns: what the terminal sent, the shape that shows it. A sequence that
// has any of these shapes is a reply; the order does not matter.
// clang-format off
constexpr reply_rule reply_rules[] = {
    {"a control string: OSC, DCS, APC, PM or SOS",
     [](const sequence &s) { return s.intro == introducer::string; }},
    {"a report with a private marker, `CSI ? 1 ; 2 c`",
     [](const sequence &s) { return s.marker != 0; }},
    {"a report with an intermediate byte, `CSI ? 2026 ; 2 $ y`",
     [](const sequence &s) { return s.intermediate != 0; }},
    {"an X10 mouse report, `CSI M` and three bytes",
     [](const sequence &s) { return s.mouse; }},
    {"a cursor position report below the first row, `CSI 20 ; 10 R`: F3 has 1",
     [](const sequence &s) { return is_csi(s) && s.final == 'R' && s.count > 0 && s.at(0) > 1; }},
};
// clang-format on

} // namespace

bool is_reply(const sequence &s) {
    for (const reply_rule &rule : reply_rules)
        if (rule.applies(s))
            return true;
    return false;
}

} // namespace decode
