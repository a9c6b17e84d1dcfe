#!/usr/bin/env bash
# Each build of the program beside its limit: a C program with the same
# linking and hardening that does only what the run must do, its bytes laid
# out beforehand (bench/limit_file.c, bench/limit_terminal.c). For the file
# run (standard output a file, no terminal) and the terminal run (a fresh
# pseudo-terminal, key `a`), the user-space instructions from exec to exit,
# counted exactly by callgrind: valgrind.bin itself, since Debian's valgrind
# script adds variables to the environment, and without the C library's
# clean-up that only valgrind runs at exit; and the file run's limit with
# the program's imports bound too, which the program's own file run cannot
# avoid under now-binding. Then peak resident memory (GNU time), a median
# of runs beside /bin/true, and the time from a key's bytes reaching the
# terminal to the exit beside the limit's. Every measured
# program runs with one fixed, small environment, since each variable adds
# to the C library's start-up.
# Needs valgrind, GNU time (/usr/bin/time), gcc with the static C library,
# dpkg-buildflags and python3 (tests/setup installs them).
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

# The limits, built as CMakeLists.txt builds the program: Debian's hardening
# flags with every feature on (now-binding too), dynamic; or the same
# compile flags and -static, as the static preset links.
python3 bench/chart_data.py >"$work/chart_data.h"
hardening() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
if ! command -v dpkg-buildflags >/dev/null; then
    echo "bench/run.sh: needs dpkg-buildflags (dpkg-dev) for the limits' flags" >&2
    exit 1
fi
read -ra compile <<<"$(hardening CPPFLAGS) $(hardening CFLAGS) -O2 -I$work"
read -ra link <<<"$(hardening LDFLAGS)"
for run in file terminal; do
    gcc "${compile[@]}" "${link[@]}" -Wl,--as-needed -o "$work/limit_$run" "bench/limit_$run.c"
    gcc "${compile[@]}" -static -o "$work/limit_${run}_static" "bench/limit_$run.c"
done

# The one environment every measured program gets.
environment=(env -i PATH=/usr/bin:/bin LC_ALL=C)
callgrind=(valgrind.bin --tool=callgrind --callgrind-out-file=/dev/null --run-libc-freeres=no
           --run-cxx-freeres=no "--log-file=$work/log")

collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"; }
# Instructions of one run to a file, with no terminal (the wait fails at once).
file_run() {
    setsid -w "${environment[@]}" "${callgrind[@]}" "$1" >"$work/out" </dev/null || true
    collected
}
# Instructions of one run in a fresh pseudo-terminal, with the key `a`.
terminal_run() {
    python3 bench/latency.py --once a "${environment[@]}" "${callgrind[@]}" "$1" >/dev/null ||
        [ $? = 97 ]
    collected
}
grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { # run, build, codechart's count, its limit's count
    printf '| %-17s | %-7s | %9s | %9s | %5s |\n' "$1" "$2" "$(grouped "$3")" "$(grouped "$4")" \
        "$(ratio "$3" "$4")"
}
echo "instructions, exec to exit (environment: ${environment[*]:2}):"
echo "| run               | build   | codechart | its limit | ratio |"
echo "|-------------------|---------|-----------|-----------|-------|"
row "file, no terminal" dynamic "$(file_run "$program")" "$(file_run "$work/limit_file")"
row "terminal, key a" dynamic "$(terminal_run "$program")" "$(terminal_run "$work/limit_terminal")"
row "file, no terminal" static "$(file_run "$static")" "$(file_run "$work/limit_file_static")"
row "terminal, key a" static "$(terminal_run "$static")" "$(terminal_run "$work/limit_terminal_static")"

# What binding the key wait's imports costs a run that never waits: the
# file run's limit with every function codechart imports beyond it bound at
# start too (now-binding), none of them called. The program carries the
# wait in the same binary, so its file run binds them all.
nm -D --undefined-only "$program" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' |
    grep -vx -e __libc_start_main -e write >"$work/imports"
{
    sed 's/.*/extern void &(void);/' "$work/imports"
    echo 'void (*const volatile bound[])(void) = {'
    sed 's/.*/    &,/' "$work/imports"
    echo '};'
} >"$work/imports.c"
gcc "${compile[@]}" "${link[@]}" -Wl,--as-needed -o "$work/limit_file_imports" \
    bench/limit_file.c "$work/imports.c"
bound=$(file_run "$work/limit_file_imports")
limit=$(file_run "$work/limit_file")
printf "the file run's limit with codechart's %d further imports bound: %s, %s times the limit\n" \
    "$(wc -l <"$work/imports")" "$(grouped "$bound")" "$(ratio "$bound" "$limit")"

# Peak resident memory in KiB, the median of 31 runs to a file, no
# terminal, beside /bin/true and the file run's limit. The programs take
# turns, so that the machine's changing load and page cache fall on each
# alike.
peak_kib() {
    setsid -w "${environment[@]}" /usr/bin/time -f %M -o "$work/time" "$1" >"$work/out" \
        </dev/null || true
    tail -n 1 "$work/time"
}
for _ in $(seq 31); do
    peak_kib /bin/true >>"$work/mem_true"
    peak_kib "$program" >>"$work/mem_ours"
    peak_kib "$static" >>"$work/mem_static"
    peak_kib "$work/limit_file" >>"$work/mem_limit"
done
median() { sort -n "$1" | sed -n 16p; }
mem_true=$(median "$work/mem_true")
mem_ours=$(median "$work/mem_ours")
mem_static=$(median "$work/mem_static")
mem_limit=$(median "$work/mem_limit")
echo "peak resident memory, median of 31 runs:"
printf '  codechart         %6d KiB   / true = %s\n' "$mem_ours" "$(ratio "$mem_ours" "$mem_true")"
printf '  codechart static  %6d KiB   / true = %s\n' "$mem_static" "$(ratio "$mem_static" "$mem_true")"
printf "  file run's limit  %6d KiB   / true = %s\n" "$mem_limit" "$(ratio "$mem_limit" "$mem_true")"
printf '  /bin/true         %6d KiB\n' "$mem_true"

# Key to exit: median and worst of 101 runs each, the programs taking turns,
# in milliseconds.
echo "key to exit, in a pseudo-terminal, median and worst of 101 runs (ms):"
python3 bench/latency.py 101 "a=$program=a=97" "kitty=$program=\\x1b[97u=97" \
    "esc=$program=\\x1b=27" "limit=$work/limit_terminal=a=97" >"$work/latency"
read -r _ a a_worst <<<"$(grep '^a ' "$work/latency")"
read -r _ kitty kitty_worst <<<"$(grep '^kitty ' "$work/latency")"
read -r _ esc esc_worst <<<"$(grep '^esc ' "$work/latency")"
read -r _ limit limit_worst <<<"$(grep '^limit ' "$work/latency")"
gap() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.3f", a - b }'; }
printf '  plain key a       %7.3f  worst %7.3f   limit %7.3f (worst %7.3f), gap %s\n' \
    "$a" "$a_worst" "$limit" "$limit_worst" "$(gap "$a" "$limit")"
printf '  kitty report a    %7.3f  worst %7.3f   gap to the plain key %s\n' \
    "$kitty" "$kitty_worst" "$(gap "$kitty" "$a")"
printf '  lone Esc          %7.3f  worst %7.3f   (target 60 ms)\n' "$esc" "$esc_worst"
