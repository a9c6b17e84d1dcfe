// Prints the figures that the doc pages and the man page quote, from where
// they are decided: the decoder's waits, and the writes a buffered standard
// output makes of the chart by its rule. tests/docs/facts checks the
// documents against them.
#include "../chart_bytes.h"
#include "decode/decoder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A number as the documents write it: 2,186.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

} // namespace

int main() {
    using namespace decode;
    std::printf("lone_esc_wait_ms %d\n", lone_esc_wait_ms);
    std::printf("string_introducer_wait_ms %d\n", string_introducer_wait_ms);
    std::printf("sequence_wait_ms %d\n", sequence_wait_ms);
    std::printf("mouse_report_wait_ms %d\n", mouse_report_wait_ms);
    std::vector<std::size_t> writes = buffered_chart_writes();
    std::string during;
    for (std::size_t i = 0; i + 1 < writes.size(); ++i)
        during += (i == 0                   ? ""
                   : i + 2 == writes.size() ? " and "
                                            : ", ") +
                  std::to_string(writes[i]);
    std::printf("writes_during_the_chart %s\n", during.c_str());
    std::printf("write_at_exit %zu\n", writes.back());
    std::printf("chart_bytes %s\n", grouped(expected_chart().size()).c_str());
    return 0;
}
