#!/usr/bin/env python3
"""Time from a key's bytes reaching the terminal to the program's exit.

Runs the program in a fresh pseudo-terminal, waits until it is in raw mode,
writes the key and waits for the exit. Prints the median and the worst of
several runs, in milliseconds."""
import os
import pty
import select
import statistics
import sys
import termios
import time


def one_run(program, key):
    pid, master = pty.fork()
    if pid == 0:
        os.execv(program, [program])
    deadline = time.monotonic() + 10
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


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    for name, key, code in (("plain key 'a'", b"a", 97), ("lone Esc", b"\x1b", 27)):
        times = []
        for _ in range(runs):
            ms, status = one_run(program, key)
            if status != code:
                raise SystemExit(f"{name}: exit status {status}, expected {code}")
            times.append(ms)
        print(f"{name:14} median {statistics.median(times):6.2f} ms   worst {max(times):6.2f} ms"
              f"   ({runs} runs)")


if __name__ == "__main__":
    main()
