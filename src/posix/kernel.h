// The plain system calls of the terminal layer and standard output. On
// 64-bit Linux, linked dynamically, each goes through syscall(), one import
// for them all: every import is looked up in the C library at each start
// (now-binding), whether the run waits for a key or not. There the C
// library's structures (stat, timespec) are the kernel's own and a signal set
// is the kernel's mask with room to spare, of which the kernel reads
// NSIG / 8 bytes. syscall() returns -1 and sets errno as the C library's
// functions do. Elsewhere those functions themselves: linked statically,
// nothing is bound at start and they cost fewer instructions a call than
// syscall() (765 writes to a terminal); on 32-bit Linux the time and file
// structures differ from the kernel's.
#pragma once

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
#elif CODECHART_SIGNALFD
#include <sys/signalfd.h>
#endif

namespace kernel {

#if defined(__linux__) && defined(__LP64__) && !CODECHART_STATIC

// The size of a signal set as the kernel reads it.
constexpr long sigset_size = NSIG / 8;

inline ssize_t read(int fd, void *bytes, std::size_t n) {
    return syscall(SYS_read, fd, bytes, n);
}
inline ssize_t write(int fd, const void *bytes, std::size_t n) {
    return syscall(SYS_write, fd, bytes, n);
}
inline int open(const char *path, int flags) {
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, 0));
}
inline int close(int fd) {
    return static_cast<int>(syscall(SYS_close, fd));
}
// fcntl with an int argument (F_DUPFD_CLOEXEC and the like).
inline int fcntl(int fd, int command, int arg) {
    return static_cast<int>(syscall(SYS_fcntl, fd, command, arg));
}
inline int fstat(int fd, struct stat &st) {
    return static_cast<int>(syscall(SYS_fstat, fd, &st));
}
// ioctl with a pointer argument, read or written as the request says.
template <class T> inline int ioctl(int fd, unsigned long request, T *arg) {
    return static_cast<int>(syscall(SYS_ioctl, fd, request, arg));
}
// Where there is no poll (arm64, riscv64), ppoll with the timeout as a time.
inline int poll(pollfd *fds, nfds_t count, int ms) {
#if defined(SYS_poll)
    return static_cast<int>(syscall(SYS_poll, fds, count, ms));
#else
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    return static_cast<int>(
        syscall(SYS_ppoll, fds, count, ms < 0 ? nullptr : &t, nullptr, sigset_size));
#endif
}
inline pid_t getpid() {
    return static_cast<pid_t>(syscall(SYS_getpid));
}
// The calling process's group: getpgid of 0, which every architecture has.
inline pid_t getpgrp() {
    return static_cast<pid_t>(syscall(SYS_getpgid, 0));
}
inline int kill(pid_t pid, int sig) {
    return static_cast<int>(syscall(SYS_kill, pid, sig));
}
inline int sigprocmask(int how, const sigset_t *set, sigset_t *old) {
    return static_cast<int>(syscall(SYS_rt_sigprocmask, how, set, old, sigset_size));
}
inline int sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout) {
    return static_cast<int>(syscall(SYS_rt_sigtimedwait, set, info, timeout, sigset_size));
}
#if CODECHART_SIGNALFD
inline int signalfd(int fd, const sigset_t *set, int flags) {
    return static_cast<int>(syscall(SYS_signalfd4, fd, set, sigset_size, flags));
}
#endif
// The monotonic clock through the kernel rather than the vDSO: read only
// while the key wait waits, where a few hundred instructions do not count.
inline int clock_gettime(clockid_t clock, timespec *t) {
    return static_cast<int>(syscall(SYS_clock_gettime, clock, t));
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

} // namespace kernel
