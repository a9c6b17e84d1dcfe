// The plain system calls of the terminal layer and standard output. On
// 64-bit Linux, linked dynamically, they are made without the C library's
// wrappers: every import is looked up in the C library at each start
// (now-binding), whether the run waits for a key or not. On x86-64 the
// system call instruction itself, so that neither syscall() nor errno is
// imported, and the error of the last failed call is kept here; on the other
// 64-bit systems through syscall(), one import for them all. There the C
// library's structures (stat, timespec) are the kernel's own and a signal set
// is the kernel's mask with room to spare, of which the kernel reads NSIG / 8
// bytes. Elsewhere the C library's functions themselves: linked statically,
// nothing is bound at start and they cost fewer instructions a call than
// syscall() (765 writes to a terminal); on 32-bit Linux the time and file
// structures differ from the kernel's. Every call returns -1 on a failure,
// and error() tells why.
#pragma once

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__) && defined(__LP64__) && !CODECHART_STATIC
#include <sys/syscall.h>
#include <type_traits>
#elif CODECHART_SIGNALFD
#include <sys/signalfd.h>
#endif

namespace kernel {

#if defined(__linux__) && defined(__LP64__) && !CODECHART_STATIC

// The size of a signal set as the kernel reads it.
constexpr long sigset_size = NSIG / 8;

#if defined(__x86_64__)
#define CODECHART_OWN_ERRORS 1

// The error of the last call that failed.
inline int last_error = 0;

inline int error() {
    return last_error;
}
inline void set_error(int e) {
    last_error = e;
}

// A system call with up to four arguments; the kernel's -errno becomes -1
// and last_error.
inline long raw_call(long number, long a, long b, long c, long d) {
    long r;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(r)
                 : "0"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    if (static_cast<unsigned long>(r) > -4096UL) {
        last_error = static_cast<int>(-r);
        return -1;
    }
    return r;
}

// An argument as the register holds it.
template <class T> inline long word(T x) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<long>(x);
    else
        return static_cast<long>(x);
}

template <class A = long, class B = long, class C = long, class D = long>
inline long call(long number, A a = 0, B b = 0, C c = 0, D d = 0) {
    return raw_call(number, word(a), word(b), word(c), word(d));
}
#else
template <class... T> inline long call(long number, T... args) {
    return syscall(number, args...);
}
#endif

inline ssize_t read(int fd, void *bytes, std::size_t n) {
    return call(SYS_read, fd, bytes, n);
}
inline ssize_t write(int fd, const void *bytes, std::size_t n) {
    return call(SYS_write, fd, bytes, n);
}
inline int open(const char *path, int flags) {
    return static_cast<int>(call(SYS_openat, AT_FDCWD, path, flags, 0));
}
inline int close(int fd) {
    return static_cast<int>(call(SYS_close, fd));
}
// fcntl with an int argument (F_DUPFD_CLOEXEC and the like).
inline int fcntl(int fd, int command, int arg) {
    return static_cast<int>(call(SYS_fcntl, fd, command, arg));
}
inline int fstat(int fd, struct stat &st) {
    return static_cast<int>(call(SYS_fstat, fd, &st));
}
// ioctl with a pointer argument, read or written as the request says.
template <class T> inline int ioctl(int fd, unsigned long request, T *arg) {
    return static_cast<int>(call(SYS_ioctl, fd, request, arg));
}
// Where there is no poll (arm64, riscv64), ppoll with the timeout as a time.
inline int poll(pollfd *fds, nfds_t count, int ms) {
#if defined(SYS_poll)
    return static_cast<int>(call(SYS_poll, fds, count, ms));
#else
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    return static_cast<int>(
        call(SYS_ppoll, fds, count, ms < 0 ? nullptr : &t, nullptr, sigset_size));
#endif
}
inline pid_t getpid() {
    return static_cast<pid_t>(call(SYS_getpid));
}
// The calling process's group: getpgid of 0, which every architecture has.
inline pid_t getpgrp() {
    return static_cast<pid_t>(call(SYS_getpgid, 0));
}
inline int kill(pid_t pid, int sig) {
    return static_cast<int>(call(SYS_kill, pid, sig));
}
inline int sigprocmask(int how, const sigset_t *set, sigset_t *old) {
    return static_cast<int>(call(SYS_rt_sigprocmask, how, set, old, sigset_size));
}
inline int sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout) {
    return static_cast<int>(call(SYS_rt_sigtimedwait, set, info, timeout, sigset_size));
}
#if CODECHART_SIGNALFD
inline int signalfd(int fd, const sigset_t *set, int flags) {
    return static_cast<int>(call(SYS_signalfd4, fd, set, sigset_size, flags));
}
#endif
// The monotonic clock through the kernel rather than the vDSO: read only
// while the key wait waits, where a few hundred instructions do not count.
inline int clock_gettime(clockid_t clock, timespec *t) {
    return static_cast<int>(call(SYS_clock_gettime, clock, t));
}

#else

inline ssize_t read(int fd, void *bytes, std::size_t n) {
    return ::read(fd, bytes, n);
}
inline ssize_t write(int fd, const void *bytes, std::size_t n) {
    return ::write(fd, bytes, n);
}
inline int open(const char *path, int flags) {
    return ::open(path, flags);
}
inline int close(int fd) {
    return ::close(fd);
}
inline int fcntl(int fd, int command, int arg) {
    return ::fcntl(fd, command, arg);
}
inline int fstat(int fd, struct stat &st) {
    return ::fstat(fd, &st);
}
template <class T> inline int ioctl(int fd, unsigned long request, T *arg) {
    return ::ioctl(fd, request, arg);
}
inline int poll(pollfd *fds, nfds_t count, int ms) {
    return ::poll(fds, count, ms);
}
inline pid_t getpid() {
    return ::getpid();
}
inline pid_t getpgrp() {
    return ::getpgrp();
}
inline int kill(pid_t pid, int sig) {
    return ::kill(pid, sig);
}
inline int sigprocmask(int how, const sigset_t *set, sigset_t *old) {
    return ::sigprocmask(how, set, old);
}
#if defined(__linux__)
inline int sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout) {
    return ::sigtimedwait(set, info, timeout);
}
#endif
#if CODECHART_SIGNALFD
inline int signalfd(int fd, const sigset_t *set, int flags) {
    return ::signalfd(fd, set, flags);
}
#endif
inline int clock_gettime(clockid_t clock, timespec *t) {
    return ::clock_gettime(clock, t);
}

#endif

#if !defined(CODECHART_OWN_ERRORS)
// The error of the last call that failed: errno, as the C library sets it.
inline int error() {
    return errno;
}
inline void set_error(int e) {
    errno = e;
}
#endif

// Whether the last call failed because the descriptor takes or holds
// nothing now (EAGAIN, or EWOULDBLOCK where that differs).
inline bool would_block() {
    int e = error();
    return e == EAGAIN || e == EWOULDBLOCK;
}

} // namespace kernel
