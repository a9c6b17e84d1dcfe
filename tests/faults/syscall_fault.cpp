// Runs a program under a seccomp filter that makes some of its system calls
// misbehave, whether it makes them through the C library or with the system
// call instruction itself: `trap` raises SIGSYS in the caller (as a sandbox
// that catches a forbidden call does), `fail` refuses them with EPERM. The
// filter stays across exec, so this process becomes the program.
// Usage: syscall_fault trap|fail CALL[,CALL...] PROGRAM [ARGUMENT...]
// The calls are named as in the table below; one the system lacks is left
// out. Exits with 125 where the filter cannot be put in place (no seccomp).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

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

// The calls a test may name, each with the variants the C library may use
// for it (a 32-bit system's calls with 64-bit times), and where one of its
// arguments must have a value for the filter to take it, that argument's
// low 32 bits (a 64-bit big-endian system keeps them in the second word).
// Columns: the name given, the system's number, the argument (-1 for any)
// and its value.
struct named_call {
    const char *name;
    long nr;
    int arg;
    unsigned value;
};

// clang-format off
const named_call known_calls[] = {
//   name                 number                      argument  value
    {"kill",              SYS_kill,                   -1,       0},
    {"kill",              SYS_tgkill,                 -1,       0},
    {"kill",              SYS_tkill,                  -1,       0},
    {"rt_sigtimedwait",   SYS_rt_sigtimedwait,        -1,       0},
#ifdef SYS_rt_sigtimedwait_time64
    {"rt_sigtimedwait",   SYS_rt_sigtimedwait_time64, -1,       0},
#endif
    {"read_one_byte",     SYS_read,                   2,        1},        // a key's byte
    {"fionread",          SYS_ioctl,                  1,        FIONREAD}, // the bytes queued
};
// clang-format on

constexpr unsigned low_word = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ && sizeof(long) == 8 ? 4 : 0;

[[noreturn]] void fail(const char *what, const char *detail) {
    std::fprintf(stderr, "syscall_fault: %s: %s\n", what, detail);
    _exit(125);
}

// The calls named in a comma-separated list.
std::vector<named_call> calls_named(const std::string &names) {
    std::vector<named_call> calls;
    for (std::size_t at = 0; at <= names.size();) {
        std::size_t end  = std::min(names.find(',', at), names.size());
        std::string name = names.substr(at, end - at);
        bool known       = false;
        for (const named_call &c : known_calls)
            if (name == c.name) {
                calls.push_back(c);
                known = true;
            }
        if (!known)
            fail("unknown call", name.c_str());
        at = end + 1;
    }
    return calls;
}

// A filter that gives each of the calls `action` and lets all else
// through, also every call of another architecture (a shell script's
// interpreter on the way to the program).
void install_filter(const std::vector<named_call> &calls, unsigned action) {
    std::vector<sock_filter> code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // Each call: its number, then its argument where one counts, else on
    // to the next call.
    for (const named_call &c : calls) {
        unsigned char skip = c.arg < 0 ? 1 : 3;
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(c.nr), 0, skip));
        if (c.arg >= 0) {
            code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                    static_cast<unsigned>(offsetof(seccomp_data, args)) +
                                        static_cast<unsigned>(c.arg) * 8 + low_word));
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, c.value, 0, 1));
        }
        code.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("no_new_privs", std::strerror(errno));
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        fail("seccomp", std::strerror(errno));
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4 || (std::strcmp(argv[1], "trap") != 0 && std::strcmp(argv[1], "fail") != 0))
        fail("usage", "syscall_fault trap|fail CALL[,CALL...] PROGRAM [ARGUMENT...]");
    unsigned action =
        std::strcmp(argv[1], "trap") == 0 ? SECCOMP_RET_TRAP : SECCOMP_RET_ERRNO | (EPERM & 0xffff);
    install_filter(calls_named(argv[2]), action);
    execvp(argv[3], argv + 3);
    fail(argv[3], std::strerror(errno));
}
