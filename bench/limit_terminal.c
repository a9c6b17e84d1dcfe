/* The terminal run's limit: what the run must do and nothing else. The
   chart's 765 pieces, laid out beforehand, each in its own write as to a
   character device; the terminal opened, made raw, asked for key reports
   and for modified keys; one poll and one read of the key; both requests
   taken back and the settings put back. Built with the program's own
   linking and hardening. Its exit status is the key's byte. */
#include "chart_data.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

static const char requests[]   = "\33[>29u\33[>4;2m";
static const char take_backs[] = "\33[<u\33[>4m";

int main(void) {
    const char *at = chart_bytes;
    for (unsigned i = 0; i < sizeof chart_piece_sizes / sizeof *chart_piece_sizes; ++i) {
        if (write(1, at, chart_piece_sizes[i]) < 0)
            return 1;
        at += chart_piece_sizes[i];
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios saved, raw;
    if (tty < 0 || tcgetattr(tty, &saved) != 0)
        return 255;
    raw = saved;
    raw.c_iflag = 0;
    raw.c_lflag &= (tcflag_t) ~(ISIG | ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN]  = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &raw);
    unsigned char key = 0;
    struct pollfd p   = {tty, POLLIN, 0};
    if (write(tty, requests, sizeof requests - 1) < 0 || poll(&p, 1, -1) != 1 ||
        read(tty, &key, 1) != 1)
        key = 255;
    if (write(tty, take_backs, sizeof take_backs - 1) < 0)
        key = 255;
    tcsetattr(tty, TCSANOW, &saved);
    close(tty);
    return key;
}
