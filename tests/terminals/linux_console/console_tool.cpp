// The Linux console side of the console test, run inside the virtual machine
// by the agent on the kernel's own virtual terminal (tty1, its controlling
// terminal). Every result is one line "NAME WHAT VALUE" on standard output,
// which the agent sends to the host over the serial line.
//
//   console_tool keymap [VT]            our spare keys: the end mark, é, €
//   console_tool read NAME MODE         the bytes of one key, up to the end mark;
//                                       MODE push, plain, or push:REQUESTS:TAKE_BACK
//                                       (hex, no spaces: what the program sends)
//   console_tool run NAME PROGRAM       the program on the terminal, and what it
//                                       left: settings, screen, status
//   console_tool leds NAME              the console's Num Lock
//
// Under a console of its own (kmscon, fbterm) on another virtual terminal,
// the agent runs in that console's pseudo-terminal; the environment then
// names what differs: CODECHART_END_MARK the end mark's bytes in hex, where
// the console makes its keys with its own keymap (xkbcommon's) rather than
// the kernel's, and CODECHART_LEDS where the Num Lock state is, a virtual
// terminal or the keyboard's event device.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
// After sys/wait.h, whose P_ALL the keyboard header defines as a macro.
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/vt.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// What the host types after every key it captures: a key of our own keymap
// that sends this string, so that a capture ends as soon as the key's bytes
// are in, and a key that sends nothing costs no waiting.
constexpr char end_mark[]       = "\x1b[9999~";
constexpr unsigned char end_key = 86; // the 102nd key (< > on European boards)
constexpr unsigned char end_fn  = 200;

// Keys of the 40-key list that the US map lacks, put on spare physical keys
// as a national keymap would: keycode, character. (The kernel's own value
// for a Unicode character is the character with 0xf000 flipped.)
struct spare_key {
    unsigned char keycode;
    unsigned short character;
};
constexpr spare_key spare_keys[] = {
    {89, 0x00e9},  // KEY_RO: é
    {124, 0x20ac}, // KEY_YEN: €
};

constexpr char push[]  = "\x1b[>29u\x1b[>4;2m";
constexpr char pop[]   = "\x1b[<u\x1b[>4m";
constexpr int limit_ms = 8000; // a capture whose end mark has not come by then failed

// The elapsed milliseconds of the monotonic clock.
long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes a whole string, as one line of the report reaches the host whole.
void put(int fd, const std::string &s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// One line of the report.
void report(const char *name, const char *what, const std::string &value) {
    put(1, std::string(name) + " " + what + " " + value + "\n");
}

// Bytes as lowercase hex separated by spaces, "none" for no bytes.
std::string hex(const std::string &bytes) {
    if (bytes.empty())
        return "none";
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        if (!out.empty())
            out += ' ';
        out += b;
    }
    return out;
}

// Hex digits without spaces as bytes; an odd digit left over is dropped.
std::string unhex(const std::string &digits) {
    std::string out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// The settings the key wait uses: no line editing, no signals, 8 bits.
termios raw_mode(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INPCK | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag     = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN]  = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// The virtual terminal on the screen now.
int active_vt(int tty) {
    vt_stat s{};
    return ioctl(tty, VT_GETSTATE, &s) == 0 ? s.v_active : -1;
}

// Puts the end mark and the spare characters in the keymap's plain table.
int set_keymap(const char *vt) {
    int tty = open(vt, O_RDWR | O_NOCTTY);
    kbsentry s{};
    s.kb_func = end_fn;
    std::memcpy(s.kb_string, end_mark, sizeof end_mark);
    kbentry e{0, end_key, K(KT_FN, end_fn)};
    if (tty < 0 || ioctl(tty, KDSKBSENT, &s) != 0 || ioctl(tty, KDSKBENT, &e) != 0) {
        std::perror("console_tool: end mark");
        return 1;
    }
    for (const spare_key &k : spare_keys) {
        kbentry c{0, k.keycode, static_cast<unsigned short>(k.character ^ 0xf000)};
        if (ioctl(tty, KDSKBENT, &c) != 0) {
            std::perror("console_tool: spare key");
            return 1;
        }
    }
    report("keymap", "ok", "1");
    return 0;
}

// The end mark as this console sends it: the kernel keymap's string, or the
// bytes the environment gives in hex.
std::string end_mark_bytes() {
    const char *given = std::getenv("CODECHART_END_MARK");
    if (!given)
        return end_mark;
    std::string out;
    for (const char *p = given; *p;) {
        char *next = nullptr;
        long b     = std::strtol(p, &next, 16);
        if (next == p)
            break;
        out += static_cast<char>(b);
        p = next;
    }
    return out;
}

// Reads what the console sends for one key, up to the end mark, with the
// terminal raw and (push) the program's requests written first: those given
// in the mode, or the ones this tool knows. A key that switches to another
// virtual terminal is seen in the console's state: the screen is switched
// back, and the capture says where it went.
int read_key(const char *name, const std::string &mode) {
    const bool with_requests = mode.rfind("push", 0) == 0;
    std::string requests = push, take_back = pop;
    if (mode.rfind("push:", 0) == 0) {
        const std::size_t second = mode.find(':', 5);
        requests                 = unhex(mode.substr(5, second - 5));
        take_back = second == std::string::npos ? "" : unhex(mode.substr(second + 1));
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    termios saved{};
    if (tty < 0 || tcgetattr(tty, &saved) != 0) {
        std::perror("console_tool: /dev/tty");
        return 1;
    }
    int pending = 0;
    ioctl(tty, FIONREAD, &pending);
    termios raw = raw_mode(saved);
    tcsetattr(tty, TCSANOW, &raw);
    if (with_requests)
        put(tty, requests);
    // The virtual terminals' state, from the first one: the controlling
    // terminal may be a console's pseudo-terminal.
    const int vts  = open("/dev/tty1", O_RDWR | O_NOCTTY);
    const int home = active_vt(vts);
    report(name, "ready", "1");
    std::string data;
    const std::string mark = end_mark_bytes();
    int switched           = 0;
    long long end          = now_ms() + limit_ms;
    bool marked            = false;
    while (!marked && now_ms() < end) {
        pollfd p{tty, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[256];
            ssize_t n = read(tty, buf, sizeof buf);
            if (n > 0)
                data.append(buf, static_cast<std::size_t>(n));
            marked = data.size() >= mark.size() &&
                     data.compare(data.size() - mark.size(), mark.size(), mark) == 0;
        }
        int vt = active_vt(vts);
        if (vt != home && vt > 0) {
            // The end mark typed after the key may go to the other terminal:
            // wait for it a short while only.
            switched = vt;
            ioctl(vts, VT_ACTIVATE, home);
            ioctl(vts, VT_WAITACTIVE, home);
            end = now_ms() + 500;
        }
    }
    if (with_requests)
        put(tty, take_back);
    tcsetattr(tty, TCSANOW, &saved);
    if (marked)
        data.resize(data.size() - mark.size());
    if (vts >= 0)
        close(vts);
    report(name, "pending", std::to_string(pending));
    report(name, "erase", hex(std::string(1, static_cast<char>(saved.c_cc[VERASE]))));
    report(name, "bytes", hex(data));
    report(name, "marked", marked ? "1" : "0");
    report(name, "switched", std::to_string(switched));
    return 0;
}

// The settings of the terminal as bytes, to compare before and after.
std::string settings(int tty) {
    termios t{};
    tcgetattr(tty, &t);
    return std::string(reinterpret_cast<const char *>(&t), sizeof t);
}

// The whole screen, its attributes and the cursor, as the console keeps it.
std::string screen() {
    int fd = open("/dev/vcsa1", O_RDONLY);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0)
        close(fd);
    return out;
}

// How the screen after differs from the one before: "same", or the cursor
// and the number of bytes that changed.
std::string screen_change(const std::string &before, const std::string &after) {
    if (before == after)
        return "same";
    std::size_t changed = before.size() == after.size() ? 0 : 1;
    for (std::size_t i = 4; i < before.size() && i < after.size(); ++i)
        changed += before[i] != after[i];
    auto at = [](const std::string &s) {
        return s.size() < 4 ? std::string("?")
                            : std::to_string(static_cast<unsigned char>(s[2])) + "," +
                                  std::to_string(static_cast<unsigned char>(s[3]));
    };
    return "cursor " + at(before) + " to " + at(after) + ", " + std::to_string(changed) +
           " bytes changed";
}

// Whether the process is blocked waiting for the terminal, in raw mode.
bool waiting(pid_t pid, int tty) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
    FILE *f   = std::fopen(path, "r");
    long call = -1;
    if (!f)
        return false;
    if (std::fscanf(f, "%ld", &call) != 1)
        call = -1;
    std::fclose(f);
    termios t{};
    tcgetattr(tty, &t);
    // read, poll, ppoll
    return (call == 0 || call == 7 || call == 271) && !(t.c_lflag & ICANON);
}

// Runs the program on the terminal as a shell would (its output to
// /dev/null), says when it waits for a key, and reports its exit and what it
// left behind.
int run_program(const char *name, const char *program) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) {
        std::perror("console_tool: /dev/tty");
        return 1;
    }
    int pending = 0;
    ioctl(tty, FIONREAD, &pending);
    const std::string before = settings(tty), screen_before = screen();
    pid_t pid = fork();
    if (pid == 0) {
        // As a login shell starts it: no signal ignored or held back.
        for (int sig = 1; sig < NSIG; ++sig)
            std::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(tty);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    // The key is typed once the program waits for it; one that never waits
    // is a failure of its own, and the key then goes to whatever reads.
    long long end = now_ms() + 10000;
    bool ready    = false;
    while (!(ready = waiting(pid, tty)) && now_ms() < end && waitpid(pid, nullptr, WNOHANG) == 0)
        usleep(2000);
    report(name, "waiting", ready ? "1" : "0");
    int status = 0;
    end        = now_ms() + 4000;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < end)
        usleep(2000);
    std::string result;
    if (done == pid && WIFEXITED(status)) {
        result = std::to_string(WEXITSTATUS(status));
    } else {
        result = done == pid ? "signal" : "none";
        if (done != pid) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
    }
    const std::string after = settings(tty), screen_after = screen();
    report(name, "pending", std::to_string(pending));
    report(name, "before", hex(before));
    report(name, "after", hex(after));
    report(name, "screen", screen_change(screen_before, screen_after));
    report(name, "status", result);
    return 0;
}

// The console's Num Lock state: the kernel's keyboard flags of a virtual
// terminal, or the lamp of the keyboard's event device, which a console
// that reads the keyboard itself lights.
int leds(const char *name) {
    const char *where = std::getenv("CODECHART_LEDS");
    if (!where)
        where = "/dev/tty";
    int fd  = open(where, O_RDONLY | O_NOCTTY);
    bool on = false;
    if (std::strncmp(where, "/dev/input/", 11) == 0) {
        unsigned char lamps[(LED_MAX + 8) / 8] = {};
        if (fd < 0 || ioctl(fd, EVIOCGLED(sizeof lamps), lamps) < 0) {
            std::perror("console_tool: EVIOCGLED");
            return 1;
        }
        on = lamps[LED_NUML / 8] & (1 << (LED_NUML % 8));
    } else {
        unsigned char f = 0;
        if (fd < 0 || ioctl(fd, KDGKBLED, &f) != 0) {
            std::perror("console_tool: KDGKBLED");
            return 1;
        }
        on = f & LED_NUM;
    }
    report(name, "numlock", on ? "on" : "off");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keymap")
        return set_keymap(argc > 2 ? argv[2] : "/dev/tty");
    if (command == "read" && argc == 4)
        return read_key(argv[2], argv[3]);
    if (command == "run" && argc == 4)
        return run_program(argv[2], argv[3]);
    if (command == "leds" && argc == 3)
        return leds(argv[2]);
    std::fputs("usage: console_tool keymap [VT] | read NAME MODE | run NAME PROGRAM | leds NAME\n",
               stderr);
    return 2;
}
