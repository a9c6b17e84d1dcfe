#!/usr/bin/env python3
"""Time from a key's bytes reaching the terminal to the program's exit.

latency.py PROGRAM RUNS NAME=KEY=CODE...: runs the program RUNS times per
key in a fresh pseudo-terminal, waits until it is in raw mode, writes the
key's bytes (Python escapes, so \\x1b[97u is a kitty report) and waits for
the exit, which must have status CODE. Prints the median and the worst, in
milliseconds.

latency.py --once KEY COMMAND...: one run of COMMAND with that key, as the
instruction count wants it; exits with the command's status."""
import os
import pty
import select
import statistics
import sys
import termios
import time


def one_run(argv, key):
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    deadline = time.monotonic() + 60
    while termios.tcgetattr(master)[3] & termios.ICANON:
        if time.monotonic() > deadline:
            raise SystemExit("the program never entered raw mode")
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
    program, runs = sys.argv[1], int(sys.argv[2])
    for entry in sys.argv[3:]:
        name, key, code = entry.split("=")
        times = []
        for _ in range(runs):
            ms, status = one_run([program], key_bytes(key))
            if status != int(code):
                raise SystemExit(f"{name}: exit status {status}, expected {code}")
            times.append(ms)
        print(f"{name} {statistics.median(times):.3f} {max(times):.3f}")


if __name__ == "__main__":
    main()
