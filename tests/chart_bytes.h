// The chart as it must reach standard output, shared by the POSIX and the
// Windows tests: each row is the code, " = ", the code as one byte, and a
// line end; every line feed leaves as CR LF.
#pragma once

#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

// The chart's pieces as the program formats them, three per row: "N ",
// "= c" and the line end, before line feeds become CR LF.
inline std::vector<std::string> chart_pieces() {
    std::vector<std::string> pieces;
    for (int n = 0; n <= 254; ++n) {
        pieces.push_back(std::to_string(n) + " ");
        pieces.push_back(std::string("= ") + static_cast<char>(n));
        pieces.push_back("\n");
    }
    return pieces;
}

// A piece as written: every line feed as CR LF.
inline std::string as_written(const std::string &piece) {
    std::string out;
    for (char c : piece)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

inline std::string expected_chart() {
    std::string s;
    for (const std::string &piece : chart_pieces())
        s += as_written(piece);
    return s;
}

// The sizes of the writes that a buffered standard output makes of the
// chart, by the rule doc/chart.md gives: a piece that does not fit into what
// is left of the 512 bytes (counted as formatted) sends the buffer first,
// and what is left at the end goes at exit. Sizes as written, CR LF and all.
inline std::vector<std::size_t> buffered_chart_writes() {
    constexpr std::size_t buffer = 512;
    std::vector<std::size_t> writes;
    std::size_t held = 0, written = 0;
    for (const std::string &piece : chart_pieces()) {
        if (piece.size() > buffer - held) {
            writes.push_back(written);
            held = written = 0;
        }
        held += piece.size();
        written += as_written(piece).size();
    }
    writes.push_back(written);
    return writes;
}

// The results of the writes that a buffered standard output makes of the
// chart when its write number `failing` (from 1) fails, as strace shows
// them: the size of each write that succeeds, -1 for the one that fails.
// The failed write takes the piece that sent the buffer with it, and the
// buffer starts empty after that piece, so the later writes move.
inline std::vector<int> buffered_chart_writes_failing(std::size_t failing) {
    constexpr std::size_t buffer = 512;
    std::vector<int> results;
    std::size_t held = 0, written = 0;
    for (const std::string &piece : chart_pieces()) {
        if (piece.size() > buffer - held) {
            bool fails = results.size() + 1 == failing;
            results.push_back(fails ? -1 : static_cast<int>(written));
            held = written = 0;
            if (fails)
                continue;
        }
        held += piece.size();
        written += as_written(piece).size();
    }
    if (written > 0)
        results.push_back(static_cast<int>(written));
    return results;
}

// How much of the chart a buffered standard output holds while the program
// waits for its key: all but the last write.
inline std::size_t chart_written_before_the_wait() {
    std::vector<std::size_t> w = buffered_chart_writes();
    return std::accumulate(w.begin(), w.end() - 1, std::size_t{0});
}
