#!/usr/bin/env bash
# The program's cost for one run, beside an empty static C program (the
# floor), /bin/true and a plain stdio C program that prints the same chart:
# user-space instructions from exec to exit (callgrind), peak resident memory
# (GNU time), and in a pseudo-terminal the time from a key's bytes arriving
# to the exit.
# Needs valgrind, GNU time (/usr/bin/time), gcc with the static C library
# and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target codechart >/dev/null
program=$PWD/build/codechart
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/plain_chart" bench/plain_chart.c
gcc -O2 -static -o "$work/empty" bench/empty.c

# Instructions of one run to a file, with no terminal (the wait fails at once).
instructions() {
    setsid -w valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        >"$work/out" 2>"$work/log" </dev/null || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}
# Peak resident memory in KiB of one run to a file, with no terminal.
peak_kib() {
    setsid -w /usr/bin/time -f %M -o "$work/time" "$@" >"$work/out" </dev/null || true
    tail -n 1 "$work/time"
}

ours=$(instructions "$program")
empty=$(instructions "$work/empty")
true_=$(instructions /bin/true)
plain=$(instructions "$work/plain_chart")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "instructions, exec to exit (chart to a file, no terminal):"
printf '  codechart    %9d\n' "$ours"
printf '  empty static %9d   codechart / empty = %s (target at most 1.60)\n' "$empty" "$(ratio "$ours" "$empty")"
printf '  /bin/true    %9d   codechart / true  = %s (target at most 0.50)\n' "$true_" "$(ratio "$ours" "$true_")"
printf '  plain stdio  %9d   codechart / plain = %s\n' "$plain" "$(ratio "$ours" "$plain")"

mem_ours=$(peak_kib "$program")
mem_true=$(peak_kib /bin/true)
echo "peak resident memory:"
printf '  codechart    %6d KiB\n' "$mem_ours"
printf '  /bin/true    %6d KiB   (target: codechart no more than true)\n' "$mem_true"

echo "key to exit, in a pseudo-terminal (targets: plain key 2 ms, lone Esc 60 ms):"
python3 bench/latency.py "$program" 20 | sed 's/^/  /'
