/* The file run's limit: the chart, its bytes laid out beforehand, in the
   same four writes as a buffered standard output makes of it, and nothing
   else. Built with the program's own linking and hardening. */
#include "chart_data.h"

#include <unistd.h>

int main(void) {
    const char *at = chart_bytes;
    for (unsigned i = 0; i < sizeof chart_flush_sizes / sizeof *chart_flush_sizes; ++i) {
        if (write(1, at, chart_flush_sizes[i]) < 0)
            return 1;
        at += chart_flush_sizes[i];
    }
    return 0;
}
