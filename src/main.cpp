// The chart of character codes 0 to 254, then one key press whose code
// becomes the exit status.
#include "out_stream.h"
#include "sys.h"

int main(int, char **, char **) {
    for (int n = 0; n < 255; ++n) {
        out::printf("%d ", n);
        out::printf("= %c", n);
        out::printf("\n");
    }
    return sys::wait_key();
}
