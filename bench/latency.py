#!/usr/bin/env python3
"""Time from a key's bytes reaching the terminal to the program's exit.

latency.py RUNS NAME=PROGRAM=KEY=CODE...: runs each program RUNS times with
its key, the entries taking turns so that the machine's changing load falls
on each alike, each run in a fresh pseudo-terminal: waits until the program
is in raw mode and asleep in its wait, writes the key's bytes (Python
escapes, so \\x1b[97u is a kitty report) and waits for the exit, which must
have status CODE. Prints each entry's median and worst, in milliseconds.

latency.py --once KEY COMMAND...: one run of COMMAND with that key, as the
instruction count wants it; exits with the command's status."""
import os
import pty
import select
import statistics
import sys
import termios
import time


def sleeping(pid):
    """Whether the process is asleep, in the wait once its terminal is raw."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "S"
    except OSError:
        return False


def one_run(argv, key):
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    # The key comes once the program waits for it: raw, and asleep in its
    # wait, so that what each program does between raw mode and its wait is
    # not counted as the key's time.
    deadline = time.monotonic() + 60
    while termios.tcgetattr(master)[3] & termios.ICANON or not sleeping(pid):
        if time.monotonic() > deadline:
            raise SystemExit("the program never waited in raw mode")
        if select.select([master], [], [], 0.001)[0]:
            os.read(master, 65536)
    start = time.monotonic()
    os.write(master, key)
    _, status = os.waitpid(pid, 0)
    end = time.monotonic()
    os.close(master)
    return (end - start) * 1000, os.waitstatus_to_exitcode(status)


def key_bytes(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def main():
    if sys.argv[1] == "--once":
        sys.exit(one_run(sys.argv[3:], key_bytes(sys.argv[2]))[1])
    runs = int(sys.argv[1])
    entries = [entry.split("=") for entry in sys.argv[2:]]
    times = {name: [] for name, _, _, _ in entries}
    for _ in range(runs):
        for name, program, key, code in entries:
            ms, status = one_run([program], key_bytes(key))
            if status != int(code):
                raise SystemExit(f"{name}: exit status {status}, expected {code}")
            times[name].append(ms)
    for name, _, _, _ in entries:
        print(f"{name} {statistics.median(times[name]):.3f} {max(times[name]):.3f}")


if __name__ == "__main__":
    main()
