// The chart as it must reach standard output, shared by the POSIX and the
// Windows tests: each row is the code, " = ", the code as one byte, and a
// line end; every line feed leaves as CR LF.
#pragma once

#include <string>

inline std::string expected_chart() {
    std::string s;
    for (int n = 0; n <= 254; ++n) {
        s += std::to_string(n) + " = ";
        s += n == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(n));
        s += "\r\n";
    }
    return s;
}
