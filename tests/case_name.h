// Parameterised tests are named by their case: a table row's `name`.
#pragma once

#include <ostream>
#include <string>

inline constexpr auto case_name = [](const auto &info) { return std::string(info.param.name); };

// GoogleTest shows a case's value where the test is listed and where it
// fails: a row with a name shows as its name, not as its raw bytes. The
// tables are in each test file's unnamed namespace, which is this one, so
// that GoogleTest finds this printer beside them.
namespace {
template <typename row>
requires requires(const row &r, std::ostream &os) {
    os << r.name;
}
void PrintTo(const row &r, std::ostream *os) {
    *os << r.name;
}
} // namespace
