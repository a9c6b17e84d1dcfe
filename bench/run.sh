#!/usr/bin/env bash
# What a user feels of the program, each build beside its limit: a C program
# with the same linking and hardening that does only what the run must do,
# its bytes laid out beforehand (bench/limit_file.c, bench/limit_terminal.c).
# First the file run's wall time (standard output a file, no terminal),
# spawn to reap, the median of pairs taking turns with the limit, with
# /bin/true, and with a copy of itself for the measure's own spread
# (bench/pair.c); then the time from a key's bytes reaching a
# pseudo-terminal to the exit, beside the terminal run's limit; then peak
# resident memory beside /bin/true. Each figure that has a bound says
# whether it holds. Below, as information, the user-space instructions
# from exec to exit, counted exactly by callgrind.
#
# bench/run.sh --page does the same and puts what it printed into
# doc/benchmark.md, in place of the block between the page's two marks.
#
# Every measured program runs with one fixed, small environment and
# without a controlling terminal where the run has none (setsid), so that
# opening /dev/tty fails as it does for a program whose output goes to a
# file from cron or a service. Needs valgrind, GNU time (/usr/bin/time),
# gcc with the static C library, dpkg-buildflags and python3 (tests/setup
# installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${1-}" = --page ]; then
    "$0" | tee "$work/report"
    awk -v report="$work/report" '
        /^<!-- bench\/run.sh output ends -->$/ { skipping = 0 }
        !skipping { print }
        /^<!-- bench\/run.sh output begins -->$/ {
            while ((getline line < report) > 0) print line
            skipping = 1
        }' doc/benchmark.md >"$work/page"
    cp "$work/page" doc/benchmark.md
    exit
fi

for preset in default static; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done
program=$PWD/build/codechart
static=$PWD/build-static/codechart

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
gcc -O2 -o "$work/pair" bench/pair.c

# The one environment every measured program gets.
environment=(env -i PATH=/usr/bin:/bin LC_ALL=C)
# Its file run with no terminal: a new session, standard input /dev/null.
detached() { setsid -w "${environment[@]}" "$@" </dev/null; }

# The limits must write what the program writes, or the comparison is void.
for build in "$program" "$static"; do
    detached "$build" >"$work/ours" || true
    detached "$work/limit_file" >"$work/limit_out"
    if ! cmp -s "$work/ours" "$work/limit_out"; then
        echo "bench/run.sh: $build writes other bytes than the file run's limit" >&2
        exit 1
    fi
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
gap() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.3f", a - b }'; }
# Whether a figure is at most its bound: yes or no.
holds() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "yes" : "no") }'; }
failed=()
# Notes a bound that does not hold, for the summary.
check() { # figure, bound, what
    [ "$(holds "$1" "$2")" = yes ] || failed+=("$3")
}

grep -m 1 '^model name' /proc/cpuinfo | sed 's/.*: /machine: /' | tr -d '\n'
printf ', %s cores, Linux %s, %s\n' "$(nproc)" "$(uname -r)" "$(getconf GNU_LIBC_VERSION)"
echo "environment of every measured program: ${environment[*]:2}"
echo

pairs=2000
echo "### Wall time of the file run"
echo
echo "Standard output a file, no terminal; spawn to reap; the median of $pairs pairs taking turns."
echo
echo "| build   | codechart | beside      | its time | ratio | bound | holds |"
echo "|---------|-----------|-------------|----------|-------|-------|-------|"
wall_row() { # build, program, comparison's name, comparison, bound
    read -r ours theirs <<<"$(detached "$work/pair" "$pairs" "$work/out" "$2" "$4")"
    local r bound=- verdict=-
    r=$(ratio "$ours" "$theirs")
    if [ -n "$5" ]; then
        bound=$5 verdict=$(holds "$r" "$5")
        check "$r" "$5" "wall time, $1 build, beside $3"
    fi
    printf '| %-7s | %6.1f µs | %-11s | %5.1f µs | %5s | %5s | %-5s |\n' \
        "$1" "$ours" "$3" "$theirs" "$r" "$bound" "$verdict"
}
wall_row dynamic "$program" "its limit" "$work/limit_file" 1.05
wall_row dynamic "$program" "/bin/true" /bin/true ""
# The measure's own spread: the program beside a copy of itself.
cp "$program" "$work/copy"
wall_row dynamic "$program" "a copy" "$work/copy" ""
wall_row static "$static" "its limit" "$work/limit_file_static" 1.10
wall_row static "$static" "/bin/true" /bin/true ""
echo

# Key to exit, the programs taking turns, in milliseconds.
keys=1001
echo "### Key to exit"
echo
echo "In a fresh pseudo-terminal, from the key's bytes reaching it, once the program waits, to the exit; the median and the worst of $keys runs taking turns, in ms."
echo
python3 bench/latency.py "$keys" "dynamic=$program=a=97" "dynamic_limit=$work/limit_terminal=a=97" \
    "static=$static=a=97" "static_limit=$work/limit_terminal_static=a=97" >"$work/latency"
echo "| build   | key \`a\` | worst | its limit | worst | gap    | bound  | holds |"
echo "|---------|---------|-------|-----------|-------|--------|--------|-------|"
for build in dynamic static; do
    read -r _ ours ours_worst <<<"$(grep "^$build " "$work/latency")"
    read -r _ limit limit_worst <<<"$(grep "^${build}_limit " "$work/latency")"
    g=$(gap "$ours" "$limit")
    check "$g" 0.05 "key to exit, $build build"
    printf '| %-7s | %7.3f | %5.3f | %9.3f | %5.3f | %6s | +0.050 | %-5s |\n' "$build" "$ours" \
        "$ours_worst" "$limit" "$limit_worst" "$g" "$(holds "$g" 0.05)"
done
echo
others=101
python3 bench/latency.py "$others" "a=$program=a=97" "kitty=$program=\\x1b[97u=97" \
    "esc=$program=\\x1b=27" >"$work/latency"
read -r _ a a_worst <<<"$(grep '^a ' "$work/latency")"
read -r _ kitty kitty_worst <<<"$(grep '^kitty ' "$work/latency")"
read -r _ esc esc_worst <<<"$(grep '^esc ' "$work/latency")"
echo "Other keys, dynamic build, the median and the worst of $others runs taking turns: the plain key \`a\` $a ms (worst $a_worst), a kitty report of \`a\` $kitty ms (worst $kitty_worst), a lone Esc $esc ms (worst $esc_worst), which waits to tell it from the start of a sequence."
echo

# Peak resident memory in KiB (GNU time), the median of runs to a file, no
# terminal, the programs taking turns.
runs=101
peak_kib() {
    detached /usr/bin/time -f %M -o "$work/time" "$1" >"$work/out" || true
    tail -n 1 "$work/time"
}
for _ in $(seq "$runs"); do
    peak_kib /bin/true >>"$work/mem_true"
    peak_kib "$program" >>"$work/mem_dynamic"
    peak_kib "$static" >>"$work/mem_static"
    peak_kib "$work/limit_file" >>"$work/mem_limit"
done
median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }
mem_true=$(median "$work/mem_true")
echo "### Peak memory"
echo
echo "Peak resident memory of the file run (GNU time), the median of $runs runs taking turns; /bin/true $mem_true KiB."
echo
echo "| program          | peak     | / true | bound | holds |"
echo "|------------------|----------|--------|-------|-------|"
for entry in "codechart:dynamic" "codechart static:static" "file run's limit:limit"; do
    kib=$(median "$work/mem_${entry#*:}")
    r=$(ratio "$kib" "$mem_true")
    bound=- verdict=-
    if [ "${entry#*:}" != limit ]; then
        bound=1.10 verdict=$(holds "$r" 1.10)
        check "$r" 1.10 "peak memory, ${entry%:*}"
    fi
    printf '| %-16s | %4d KiB | %6s | %5s | %-5s |\n' "${entry%:*}" "$kib" "$r" "$bound" "$verdict"
done
echo

# Instructions: valgrind.bin itself, since Debian's valgrind script adds
# variables to the environment, and without the C library's clean-up that
# only valgrind runs at exit.
callgrind=(valgrind.bin --tool=callgrind --callgrind-out-file=/dev/null --run-libc-freeres=no
           --run-cxx-freeres=no "--log-file=$work/log")
collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"; }
# Instructions of one run to a file, with no terminal (the wait fails at once).
file_run() {
    detached "${callgrind[@]}" "$1" >"$work/out" || true
    collected
}
# Instructions of one run in a fresh pseudo-terminal, with the key `a`.
terminal_run() {
    python3 bench/latency.py --once a "${environment[@]}" "${callgrind[@]}" "$1" >/dev/null ||
        [ $? = 97 ]
    collected
}
grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
echo "### Instructions, as information"
echo
echo "User-space instructions from exec to exit, counted exactly by callgrind."
echo
echo "| run               | build   | codechart | its limit | ratio | bound | holds |"
echo "|-------------------|---------|-----------|-----------|-------|-------|-------|"
count_row() { # run, build, codechart's count, its limit's count
    local r
    r=$(ratio "$3" "$4")
    check "$r" 2 "instructions, $1, $2 build"
    printf '| %-17s | %-7s | %9s | %9s | %5s |  2.00 | %-5s |\n' "$1" "$2" "$(grouped "$3")" \
        "$(grouped "$4")" "$r" "$(holds "$r" 2)"
}
count_row "file, no terminal" dynamic "$(file_run "$program")" "$(file_run "$work/limit_file")"
count_row "terminal, key a" dynamic "$(terminal_run "$program")" \
    "$(terminal_run "$work/limit_terminal")"
count_row "file, no terminal" static "$(file_run "$static")" "$(file_run "$work/limit_file_static")"
count_row "terminal, key a" static "$(terminal_run "$static")" \
    "$(terminal_run "$work/limit_terminal_static")"
echo

if [ ${#failed[@]} = 0 ]; then
    echo "Every bound holds."
else
    echo "Bounds that do not hold: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')."
fi
