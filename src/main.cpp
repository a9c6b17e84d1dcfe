// The chart of character codes 0 to 254, then one key press whose code
// becomes the exit status.
#include "out_stream.h"
#include "sys.h"

int main(int, char **, char **) {
    // Fix the stream's buffering before anything is written to it, by what
    // standard output is.
    bool char_device = sys::out_is_char_device();
    sys::out_open(char_device);
    out::start(char_device);
    sys::console_open(out::finish);

    for (int n = 0; n < 255; ++n) {
        out::printf("%d ", n);
        out::printf("= %c", n);
        out::printf("\n");
    }
    int key = sys::wait_key();

    // Write the chart's tail last, as it has been held for the exit.
    sys::console_close();
    out::finish();
    return key;
}
