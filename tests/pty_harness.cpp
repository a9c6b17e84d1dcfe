#include "pty_harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

[[noreturn]] void fail(const char *what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Replaces the child with the command; never returns.
[[noreturn]] void exec_command(const std::vector<std::string> &command, const run_options &o) {
    std::vector<char *> argv;
    for (const std::string &s : command)
        argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", o.lang.c_str(), 1);
    for (const std::string &e : o.env) {
        std::size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::signal(SIGHUP, o.ignore_sighup ? SIG_IGN : SIG_DFL);
    for (int sig : o.ignored)
        std::signal(sig, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : o.blocked)
        sigaddset(&mask, sig);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    rlimit no_core{0, 0}; // SIGQUIT would otherwise leave core files behind
    setrlimit(RLIMIT_CORE, &no_core);
    if (o.open_files > 0) { // the limit counts from the standard descriptors alone
        rlimit files{static_cast<rlim_t>(o.open_files), static_cast<rlim_t>(o.open_files)};
        setrlimit(RLIMIT_NOFILE, &files);
        close_range(STDERR_FILENO + 1, ~0U, 0);
    }
    for (int fd : o.closed)
        close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
}

void redirect(int fd, int target) {
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}

void write_all(int fd, const void *data, std::size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            fail("write");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The stand-in shell's terminal and job, for its `fg` and for taking the
// terminal back.
int shell_tty   = -1;
pid_t shell_job = -1;

// The stand-in shell's `fg`, on SIGUSR1 from the test: the job gets the
// terminal and is continued.
void foreground_job(int) {
    if (shell_job > 0 && tcsetpgrp(shell_tty, shell_job) == 0)
        kill(-shell_job, SIGCONT);
}

// The stand-in shell taking the terminal back, on SIGUSR2 from the test.
void take_back_terminal(int) {
    tcsetpgrp(shell_tty, getpgrp());
}

// Reports a job's pid, then each change of its status, on `events`.
[[noreturn]] void report_job(pid_t job, int events) {
    write_all(events, &job, sizeof job);
    for (;;) {
        int st;
        if (waitpid(job, &st, WUNTRACED | WCONTINUED) < 0)
            _exit(1);
        write_all(events, &st, sizeof st);
        if (WIFEXITED(st) || WIFSIGNALED(st))
            _exit(0);
    }
}

// In the session leader: runs the command in a background process group
// whose parent has exited, so that no member has a parent elsewhere in the
// session (an orphaned group, where stop signals are discarded). A member of
// the group reports the command's statuses; the leader stays until it ends.
[[noreturn]] void run_orphaned(const std::vector<std::string> &command, const run_options &o,
                               int tty, const int events[2]) {
    close(tty);
    close(events[0]);
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        _exit(1);
    pid_t parent = fork();
    if (parent == 0) {
        setpgid(0, 0);
        pid_t self = getpid();
        if (fork() == 0) {
            close(alive[0]);
            while (getppid() == self) // until the parent has gone
                usleep(1000);
            pid_t job = fork();
            if (job == 0)
                exec_command(command, o);
            report_job(job, events[1]);
        }
        _exit(0);
    }
    close(alive[1]);
    close(events[1]);
    waitpid(parent, nullptr, 0);
    char c;
    while (read(alive[0], &c, 1) != 0 && errno == EINTR) {
    }
    _exit(0);
}

// The terminal side's path, to open it with other flags.
std::string ptsname_of(int master) {
    char name[128];
    return ptsname_r(master, name, sizeof name) == 0 ? name : "";
}

} // namespace

int exit_code(const pty_run &run) {
    return WIFEXITED(run.status()) ? WEXITSTATUS(run.status()) : -1000 - WTERMSIG(run.status());
}

bool same_settings(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string program_path() {
    const char *other = std::getenv("CODECHART_PROGRAM"); // to try another build
    return other && *other ? other : CODECHART_PATH;
}

bool have_tool(const std::string &name) {
    std::string cmd = "command -v " + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool tools_required() {
    const char *v = std::getenv("CODECHART_REQUIRE_TOOLS");
    return v && std::strcmp(v, "1") == 0;
}

pty_run::pty_run(const run_options &o) {
    termios t{};
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    tcgetattr(slave_, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST); // the master sees the bytes as written
    t.c_cc[VERASE] = o.erase;
    tcsetattr(slave_, TCSANOW, &t);
    tcgetattr(slave_, &initial_);
    fcntl(master_, F_SETFD, FD_CLOEXEC);

    int out_fd = -1;
    if (o.out == out_to::file) {
        char path[] = "/tmp/chart-out-XXXXXX";
        out_fd      = mkstemp(path);
        out_path_   = path;
    } else if (o.out == out_to::given) {
        out_fd = dup(o.out_fd); // the same open file, flags and all
    } else if (o.out == out_to::pipe || o.out == out_to::closed_pipe) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            fail("pipe");
        out_fd = p[1];
        if (o.out == out_to::pipe)
            out_read_ = p[0];
        else
            close(p[0]); // no reader from the start
    }
    if (!o.type_ahead.empty()) {
        type(o.type_ahead);
        // A pty hands typed bytes to the line discipline later, from a
        // kernel worker; a poll on the terminal side waits for that, so the
        // bytes go through the cooked settings before the program starts.
        pollfd p{slave_, POLLIN, 0};
        poll(&p, 1, 0);
    }

    if (o.output_stopped && tcflow(slave_, TCOOFF) != 0)
        fail("tcflow");

    std::vector<std::string> command = o.command;
    if (command.empty()) {
        command = o.prefix;
        command.push_back(program_path());
        command.insert(command.end(), o.args.begin(), o.args.end());
    }

    int events[2] = {-1, -1};
    if ((o.job_control || o.orphaned) && pipe2(events, O_CLOEXEC) != 0)
        fail("pipe");

    pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        setsid();
        if (o.controlling_tty)
            ioctl(slave_, TIOCSCTTY, 0);
        // The wait must never read standard input; a shell reads its commands there.
        int in_fd = o.terminal_input ? dup(slave_) : open("/dev/null", O_RDWR);
        redirect(in_fd, STDIN_FILENO);
        int err = dup(o.controlling_tty ? slave_ : STDIN_FILENO);
        redirect(err, STDERR_FILENO);
        redirect(out_fd >= 0 ? out_fd : dup(o.controlling_tty ? slave_ : STDIN_FILENO),
                 STDOUT_FILENO);
        int tty = slave_;
        if (o.orphaned)
            run_orphaned(command, o, tty, events);
        if (!o.job_control) {
            close(tty);
            exec_command(command, o);
        }
        // A stand-in shell: the program runs as its own foreground job, so
        // that a stop really stops it, and each status change is reported.
        // Its `fg` comes as SIGUSR1, taking the terminal back as SIGUSR2;
        // neither must break off its waitpid, and SIGTTOU, ignored, must
        // not stop it for taking the terminal from the job.
        close(events[0]);
        struct sigaction fg {};
        fg.sa_handler = foreground_job;
        fg.sa_flags   = SA_RESTART;
        sigaction(SIGUSR1, &fg, nullptr);
        struct sigaction back = fg;
        back.sa_handler       = take_back_terminal;
        sigaction(SIGUSR2, &back, nullptr);
        std::signal(SIGTTOU, SIG_IGN);
        shell_tty = tty;
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            if (!o.background)
                tcsetpgrp(tty, getpid());
            std::signal(SIGTTOU, SIG_DFL);
            std::signal(SIGUSR1, SIG_DFL);
            std::signal(SIGUSR2, SIG_DFL);
            close(tty);
            close(events[1]);
            exec_command(command, o);
        }
        shell_job = job;
        setpgid(job, job);
        report_job(job, events[1]);
    }
    if (out_fd >= 0)
        close(out_fd);
    if (o.job_control || o.orphaned) {
        close(events[1]);
        events_ = events[0];
        shell_  = child;
        if (read(events_, &pid_, sizeof pid_) != sizeof pid_)
            fail("job pid");
    } else {
        pid_ = child;
    }
}

pty_run::~pty_run() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        if (shell_ < 0)
            waitpid(pid_, nullptr, 0);
    }
    if (shell_ > 0)
        waitpid(shell_, nullptr, 0);
    for (int fd : {master_, slave_, out_read_, events_})
        if (fd >= 0)
            close(fd);
    if (!out_path_.empty())
        unlink(out_path_.c_str());
}

// Collects what the terminal and the pipe received, for up to wait_ms;
// whether it took in any.
bool pty_run::pump(int wait_ms) {
    pollfd fds[2] = {{holding_ ? -1 : master_, POLLIN, 0}, {out_read_, POLLIN, 0}};
    if (poll(fds, out_read_ >= 0 ? 2 : 1, wait_ms) <= 0)
        return false;
    char buf[4096];
    bool took = false;
    if (fds[0].revents & POLLIN) {
        ssize_t n        = read(master_, buf, sizeof buf);
        std::size_t got  = n > 0 ? static_cast<std::size_t>(n) : 0;
        std::size_t drop = std::min(got, held_);
        held_ -= drop;
        screen_.append(buf + drop, got - drop);
        took = got > 0;
    }
    if (out_read_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        ssize_t n = read(out_read_, buf, sizeof buf);
        if (n > 0)
            piped_.append(buf, static_cast<std::size_t>(n));
        else {
            close(out_read_);
            out_read_ = -1;
        }
        took = took || n > 0;
    }
    return took;
}

// Takes in one status change of the program, if there is one.
bool pty_run::poll_status(int options) {
    int st;
    if (shell_ < 0) {
        pid_t r = waitpid(pid_, &st, WNOHANG | options);
        if (r != pid_)
            return false;
    } else {
        pollfd p{events_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || read(events_, &st, sizeof st) != sizeof st)
            return false;
    }
    status_  = st;
    stopped_ = WIFSTOPPED(st);
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
        exited_    = true;
        exit_time_ = clock_type::now();
    }
    return true;
}

bool pty_run::wait_until(bool (*done)(pty_run &, const std::string &), const std::string &arg,
                         std::chrono::milliseconds limit) {
    auto end = clock_type::now() + limit;
    while (clock_type::now() < end) {
        if (done(*this, arg))
            return true;
        pump(1);
    }
    return false;
}

bool pty_run::wait_for_raw(std::chrono::milliseconds limit) {
    // Ready for keys once raw and the reports are asked for: the program
    // counts what was typed ahead in between.
    auto raw = [](pty_run &run, const std::string &) {
        return !(run.settings().c_lflag & ICANON) && run.screen_.ends_with(push_reports);
    };
    return wait_until(raw, "", limit);
}

bool pty_run::wait_for_text(const std::string &text, std::size_t from,
                            std::chrono::milliseconds limit) {
    return wait_for(
        [&] { return screen_.size() >= from && screen_.find(text, from) != std::string::npos; },
        limit);
}

bool pty_run::wait_for(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    auto end = clock_type::now() + limit;
    while (clock_type::now() < end) {
        if (done())
            return true;
        pump(1);
    }
    return false;
}

bool pty_run::wait_for_screen(const std::string &suffix, std::chrono::milliseconds limit) {
    auto ends_with = [](pty_run &run, const std::string &tail) {
        const std::string &s = run.screen_;
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    return wait_until(ends_with, suffix, limit);
}

void pty_run::type(const std::string &bytes) {
    write_all(master_, bytes.data(), bytes.size());
}

bool pty_run::wait_exit(std::chrono::milliseconds limit) {
    auto end = clock_type::now() + limit;
    while (!exited_ && clock_type::now() < end) {
        if (!poll_status(0))
            pump(1);
    }
    pump(0);
    return exited_;
}

bool pty_run::wait_stopped(std::chrono::milliseconds limit) {
    auto end = clock_type::now() + limit;
    while (!stopped_ && !exited_ && clock_type::now() < end) {
        if (!poll_status(WUNTRACED))
            pump(1);
    }
    return stopped_;
}

void pty_run::signal(int sig) {
    stopped_ = false;
    kill(pid_, sig);
}

void pty_run::signal_group(int sig) {
    stopped_    = false;
    pid_t group = getpgid(pid_);
    if (group > 1)
        kill(-group, sig);
}

void pty_run::foreground() {
    stopped_ = false;
    if (shell_ > 0)
        kill(shell_, SIGUSR1);
}

// Done once the terminal's foreground group, as its keyboard side tells it,
// is the stand-in shell's.
bool pty_run::take_terminal_back(std::chrono::milliseconds limit) {
    if (shell_ <= 0)
        return false;
    kill(shell_, SIGUSR2);
    return wait_for([&] { return tcgetpgrp(master_) == getpgid(shell_); }, limit);
}

void pty_run::set_settings(const termios &t) {
    tcsetattr(slave_, TCSANOW, &t);
}

void pty_run::hang_up() {
    close(master_);
    master_ = -1;
}

bool pty_run::hold_output() {
    pump(0);
    holding_ = true;
    // The terminal side, non-blocking: written until the queue takes no more.
    int fd = open(ptsname_of(master_).c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char filler[1024];
    std::memset(filler, '.', sizeof filler);
    // The kernel moves queued bytes on to the keyboard side's buffer later,
    // which makes room again: full is when no room comes back for a while.
    bool full = false;
    for (pollfd p{fd, POLLOUT, 0}; !full;) {
        ssize_t w;
        for (std::size_t size : {sizeof filler, std::size_t{1}}) // the last odd bytes too
            while ((w = write(fd, filler, size)) > 0)
                held_ += static_cast<std::size_t>(w);
        if (w < 0 && errno != EAGAIN)
            break;
        full = poll(&p, 1, 200) == 0;
    }
    close(fd);
    return full;
}

void pty_run::release_output() {
    holding_ = false;
    pump(0);
}

void pty_run::resume_output() {
    tcflow(slave_, TCOON);
}

// Non-blocking, so that a full input queue never holds the test up: what
// did not fit goes next time, the pattern carrying on where it stopped.
bool pty_run::keep_typing(const std::string &pattern, const std::function<bool()> &done,
                          std::chrono::milliseconds limit) {
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    auto end       = clock_type::now() + limit;
    std::size_t at = 0;
    bool met       = false;
    while (!(met = done()) && clock_type::now() < end) {
        std::string next = pattern.substr(at);
        while (next.size() < 4096) // enough for the input queue between two looks
            next += pattern;
        ssize_t w = write(master_, next.data(), next.size());
        if (w > 0)
            at = (at + static_cast<std::size_t>(w)) % pattern.size();
        pump(w > 0 ? 0 : 1);
    }
    fcntl(master_, F_SETFL, flags);
    return met;
}

bool pty_run::wait_typed_readable(std::chrono::milliseconds limit) {
    pollfd p{slave_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

// All the terminal has shown so far: after held output, more than one
// read's worth may wait.
std::string pty_run::screen() {
    while (pump(0)) {
    }
    return screen_;
}

std::string pty_run::output() {
    if (out_read_ >= 0) {
        pump(0);
        return piped_;
    }
    if (!out_path_.empty()) {
        std::string s;
        int fd = open(out_path_.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        close(fd);
        return s;
    }
    return piped_;
}

termios pty_run::settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

std::string pty_run::left_unread() {
    termios t = settings();
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN]  = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &t);
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(slave_, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}
