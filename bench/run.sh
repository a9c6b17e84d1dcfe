#!/usr/bin/env bash
# The program's cost for one run: user-space instructions from exec to exit
# (callgrind) of the program as released (dynamic) beside /bin/true, which
# is dynamic too, and of the static option beside an empty static C program
# (the floor: the C library's own start-up and exit), and of a plain stdio C
# program that prints the same chart; peak resident memory (GNU time); and in
# a pseudo-terminal the time from a key's bytes arriving to the exit. Every
# measured program runs with one fixed, small environment, since each
# variable adds to the C library's start-up.
# Needs valgrind, GNU time (/usr/bin/time), gcc with the static C library
# and python3 (tests/setup installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in default static; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done
program=$PWD/build/codechart
static=$PWD/build-static/codechart
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/plain_chart" bench/plain_chart.c
gcc -O2 -static -o "$work/empty" bench/empty.c

# The one environment every measured program gets.
environment=(env -i PATH=/usr/bin:/bin LC_ALL=C)

# Instructions of one run to a file, with no terminal (the wait fails at once).
instructions() {
    setsid -w "${environment[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        >"$work/out" 2>"$work/log" </dev/null || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}
# Peak resident memory in KiB of one run to a file, with no terminal.
peak_kib() {
    setsid -w "${environment[@]}" /usr/bin/time -f %M -o "$work/time" "$@" >"$work/out" </dev/null || true
    tail -n 1 "$work/time"
}

ours=$(instructions "$program")
true_=$(instructions /bin/true)
ours_static=$(instructions "$static")
empty=$(instructions "$work/empty")
plain=$(instructions "$work/plain_chart")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "instructions, exec to exit (chart to a file, no terminal; environment: ${environment[*]:2}):"
printf '  codechart         %9d   codechart / true  = %s\n' "$ours" "$(ratio "$ours" "$true_")"
printf '  /bin/true         %9d\n' "$true_"
printf '  codechart static  %9d   static / empty    = %s\n' "$ours_static" "$(ratio "$ours_static" "$empty")"
printf '  empty static      %9d\n' "$empty"
printf '  plain stdio       %9d   codechart / plain = %s\n' "$plain" "$(ratio "$ours" "$plain")"

mem_ours=$(peak_kib "$program")
mem_true=$(peak_kib /bin/true)
mem_static=$(peak_kib "$static")
echo "peak resident memory:"
printf '  codechart         %6d KiB\n' "$mem_ours"
printf '  /bin/true         %6d KiB\n' "$mem_true"
printf '  codechart static  %6d KiB\n' "$mem_static"

echo "key to exit, in a pseudo-terminal (targets: plain key 2 ms, lone Esc 60 ms):"
python3 bench/latency.py "$program" 20 | sed 's/^/  /'
