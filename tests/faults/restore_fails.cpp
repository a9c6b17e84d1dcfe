// Runs a program in which every change of a terminal's settings to canonical
// input fails with EIO, as on a terminal that went away, so that the
// program's putting back of the cooked settings it found fails while its
// switch to raw mode works. The kernel stops each of the program's TCSETS,
// TCSETSW and TCSETSF requests (tcsetattr is made of them) and asks this
// process, which reads the settings asked for and fails those that are
// cooked: so whether the program makes the request through the C library or
// with the system call instruction itself. Exits with the program's status.
// Where there is no seccomp (QEMU's user-mode emulator), the program runs
// with restore_fails_preload loaded instead, which fails the same requests
// made through the C library. Usage: restore_fails PROGRAM [ARGUMENT...]
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned native_arch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr unsigned native_arch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr unsigned native_arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned native_arch = AUDIT_ARCH_ARM;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned native_arch = AUDIT_ARCH_PPC64LE;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr unsigned native_arch = AUDIT_ARCH_RISCV64;
#elif defined(__s390x__)
constexpr unsigned native_arch = AUDIT_ARCH_S390X;
#else
#error "no audit architecture for this machine"
#endif

// The low 32 bits of the second argument: the ioctl request. Its size bits
// are left out, since where a request carries the size of a termios (on
// PowerPC) the C library sends the kernel's, not its own.
constexpr unsigned request_offset =
    offsetof(seccomp_data, args[1]) +
    (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ && sizeof(long) == 8 ? 4 : 0);

constexpr unsigned without_size(unsigned long request) {
    return static_cast<unsigned>(request &
                                 ~(static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT));
}

// The flags at the head of both the C library's and the kernel's termios.
struct termios_flags {
    tcflag_t iflag, oflag, cflag, lflag;
};

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "restore_fails: %s: %s\n", what, std::strerror(errno));
    std::exit(125);
}

// The listener of a filter that hands every settings request to this
// process and lets all else through; -1 where the system has no seccomp.
int install_filter() {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, request_offset),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, without_size(~0UL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, without_size(TCSETS), 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, without_size(TCSETSW), 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, without_size(TCSETSF), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("no_new_privs");
    long fd =
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (fd < 0 && errno != ENOSYS)
        fail("seccomp");
    return static_cast<int>(fd);
}

// Whether the settings at `at` in process pid are cooked.
bool puts_cooked(pid_t pid, unsigned long long at) {
    termios_flags flags{};
    iovec here{&flags, sizeof flags};
    iovec there{reinterpret_cast<void *>(static_cast<std::uintptr_t>(at)), sizeof flags};
    if (process_vm_readv(pid, &here, 1, &there, 1, 0) != static_cast<ssize_t>(sizeof flags))
        fail("reading the settings asked for");
    return flags.lflag & ICANON;
}

// Answers one request: EIO for cooked settings, else the call goes on.
void answer(int listener) {
    seccomp_notif request{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
        return; // the caller went away meanwhile
    seccomp_notif_resp response{};
    response.id = request.id;
    if (puts_cooked(static_cast<pid_t>(request.pid), request.data.args[2]))
        response.error = -EIO;
    else
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0 && errno != ENOENT)
        fail("answering a settings request");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: restore_fails PROGRAM [ARGUMENT...]\n");
        return 125;
    }
    int listener = install_filter();
    if (listener < 0) {
        setenv("LD_PRELOAD", RESTORE_FAILS_PRELOAD, 1);
        execvp(argv[1], argv + 1);
        fail(argv[1]);
    }
    pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        close(listener);
        execvp(argv[1], argv + 1);
        fail(argv[1]);
    }
    int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (exited < 0)
        fail("pidfd_open");
    for (;;) {
        pollfd p[2] = {{listener, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        if (p[0].revents & POLLIN)
            answer(listener);
        if (p[1].revents & POLLIN)
            break;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
