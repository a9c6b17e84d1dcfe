// out::printf and the stream under it, on a real file as standard output:
// the conversions beyond the chart's own values, the line-feed translation
// inside a piece, the return values, and a failing write.
#include "case_name.h"
#include "out_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

struct captured {
    std::string bytes;
    int result;
};

// Runs `call` with standard output on a fresh file and returns what reached
// the file and what the call returned; descriptor 1 is put back before
// anything is checked, so that the test's own report is not captured.
captured on_a_file(bool unbuffered, int (*call)()) {
    char path[] = "/tmp/out-stream-XXXXXX";
    int file    = mkstemp(path);
    unlink(path);
    int saved = dup(STDOUT_FILENO);
    std::fflush(stdout);
    dup2(file, STDOUT_FILENO);
    out::start(unbuffered);
    captured c{"", call()};
    out::finish();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    char buf[4096];
    ssize_t n;
    lseek(file, 0, SEEK_SET);
    while ((n = read(file, buf, sizeof buf)) > 0)
        c.bytes.append(buf, static_cast<std::size_t>(n));
    close(file);
    return c;
}

struct format_case {
    const char *name;
    int (*call)();
    std::string written;
    int result; // bytes formatted, line feeds counted once
};

// clang-format off
const format_case format_cases[] = {
    {"zero",               [] { return out::printf("%d", 0); },           "0",                 1},
    {"negative",           [] { return out::printf("%d", -42); },         "-42",               3},
    {"int_min",            [] { return out::printf("%d", INT_MIN); },     "-2147483648",       11},
    {"int_max",            [] { return out::printf("%d", INT_MAX); },     "2147483647",        10},
    {"char_low_8_bits",    [] { return out::printf("%c", 256 + 'A'); },   "A",                 1},
    {"char_nul",           [] { return out::printf("%c", 0); },           std::string(1, '\0'), 1},
    {"char_line_feed",     [] { return out::printf("%c", '\n'); },        "\r\n",              1},
    {"literal_line_feeds", [] { return out::printf("a\nb\n"); },          "a\r\nb\r\n",        4},
    {"lone_cr_kept",       [] { return out::printf("\r"); },              "\r",                1},
    {"percent",            [] { return out::printf("100%%"); },           "100%",              4},
    {"mixed",              [] { return out::printf("%d%%%c\n", 7, 'x'); }, "7%x\r\n",          4},
    {"empty",              [] { return out::printf(""); },                "",                  0},
    {"longest_format",     [] { return out::printf("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
                                                   INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                                                   INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                                                   INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                                                   INT_MIN, INT_MIN, INT_MIN, INT_MIN); },
     [] { std::string s; for (int i = 0; i < 16; ++i) s += "-2147483648"; return s; }(), 176},
};
// clang-format on

class format : public testing::TestWithParam<format_case> {};

TEST_P(format, writes_the_piece_and_returns_its_formatted_length) {
    for (bool unbuffered : {true, false}) {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        captured c = on_a_file(unbuffered, GetParam().call);
        EXPECT_EQ(c.bytes, GetParam().written);
        EXPECT_EQ(c.result, GetParam().result);
    }
}

INSTANTIATE_TEST_SUITE_P(conversions, format, testing::ValuesIn(format_cases), case_name);

// The 512 bytes are counted as formatted: 512 line feeds fill the buffer
// (1,024 bytes once translated) and are written together only when the next
// piece does not fit.
TEST(stream, buffer_counts_bytes_before_translation) {
    static std::string during;
    captured c = on_a_file(false, [] {
        for (int i = 0; i < 512; ++i)
            out::printf("\n");
        off_t before = lseek(STDOUT_FILENO, 0, SEEK_CUR);
        int r        = out::printf("x");
        during = std::to_string(before) + " " + std::to_string(lseek(STDOUT_FILENO, 0, SEEK_CUR));
        return r;
    });
    EXPECT_EQ(during, "0 1024") << "nothing written while the 512 fit, all of it at the 513th";
    EXPECT_EQ(c.bytes.size(), 1025u);
    EXPECT_EQ(c.bytes.back(), 'x');
    EXPECT_EQ(c.result, 1);
}

// A piece that exactly fills what is left of the buffer stays in it; the
// next one sends the buffer first.
TEST(stream, a_piece_that_fills_the_buffer_stays_in_it) {
    static std::string during;
    captured c = on_a_file(false, [] {
        for (std::size_t i = 0; i < out::buffer_size / 16; ++i)
            out::printf("abcdefghijklmnop");
        off_t full = lseek(STDOUT_FILENO, 0, SEEK_CUR);
        int r      = out::printf("%c", 'z');
        during     = std::to_string(full) + " " + std::to_string(lseek(STDOUT_FILENO, 0, SEEK_CUR));
        return r;
    });
    EXPECT_EQ(during, "0 512") << "nothing written while the 512 fit, all of it at the next piece";
    EXPECT_EQ(c.bytes.size(), 513u);
    EXPECT_EQ(c.bytes.back(), 'z');
    EXPECT_EQ(c.result, 1);
}

// A write that fails makes that call return -1, in either mode; the calls
// after it go on.
TEST(stream, failed_write_returns_minus_one) {
    std::signal(SIGPIPE, SIG_IGN);
    for (bool unbuffered : {true, false}) {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]); // no reader: every write fails
        int saved = dup(STDOUT_FILENO);
        std::fflush(stdout);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        out::start(unbuffered);
        int first = out::printf("%d ", 1);
        int fill  = 0;
        for (int i = 0; i < 200 && fill >= 0; ++i)
            fill = out::printf("abc");
        int after = out::printf("%c", 'z');
        out::finish();
        dup2(saved, STDOUT_FILENO);
        close(saved);
        EXPECT_EQ(first, unbuffered ? -1 : 2) << "buffered, nothing is written yet";
        EXPECT_EQ(fill, -1) << "the piece that sends the buffer fails with it";
        EXPECT_EQ(after, unbuffered ? -1 : 1);
    }
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace
