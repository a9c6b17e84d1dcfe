// The chart of character codes 0 to 254, then one key press whose code
// becomes the exit status.
#include "out_stream.h"
#include "sys.h"

namespace {

// The chart: a row per code, in three pieces by the three row formats.
// Laid out when the program is compiled, so that the run only writes its
// bytes, in the pieces and writes that printf would give them.
constexpr out::draft chart() {
    out::draft rows;
    for (int n = 0; n < 255; ++n) {
        rows.printf("%d ", n);
        rows.printf("= %c", n);
        rows.printf("\n");
    }
    return rows;
}

constexpr auto laid_out_chart = out::lay_out<chart>();

} // namespace

int main(int, char **, char **) {
    out::put(laid_out_chart.view());
    return sys::wait_key();
}
