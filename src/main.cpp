// The chart of character codes 0 to 254, then one key press whose code
// becomes the exit status.
#include "out_stream.h"
#include "sys.h"

namespace {

// The chart: a row per code, in three pieces as printf("%d ", n),
// printf("= %c", n) and printf("\n") would give them. Laid out when the
// program is compiled, so that the run only writes its bytes.
constexpr out::draft chart() {
    out::draft rows;
    for (int n = 0; n < 255; ++n) {
        rows.piece().decimal(n).text(" ");
        rows.piece().text("= ").byte(n);
        rows.piece().text("\n");
    }
    return rows;
}

constexpr auto laid_out_chart = out::lay_out<chart>();

} // namespace

int main(int, char **, char **) {
    out::put(laid_out_chart.view());
    return sys::wait_key();
}
