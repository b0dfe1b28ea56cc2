#!/usr/bin/env bash
# The benchmark: a long generated session (100 entries, then mixed operations)
# run by the Release program and by a plain C stdio program that prints the same
# dialogue (bench/plain_c.c), in the C locale and in C.UTF-8, in a temporary
# folder. Compares instructions (callgrind) over the session and from start to
# the first read, and peak resident memory, and the program's instructions in
# C.UTF-8 against its own in the C locale; fails when a ratio misses its budget
# or the two programs' outputs differ.
#
# Usage: bench/run.sh [OPERATIONS]   (BENCH_BUILD=DIR builds there, not in build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
operations=${1:-3000}
jobs=$(nproc 2>/dev/null || echo 2)

budget_utf8=0.50      # instructions over the session, C.UTF-8, against plain C
budget_c=0.22         # the same in the C locale
budget_utf8_over_c=1.3  # student-info's instructions over the session, C.UTF-8 against the C locale
budget_start_up=1.5   # instructions from start to the first read
budget_memory=1.0     # peak resident memory over the session (the median of 15 runs)

build=$(realpath -m "${BENCH_BUILD:-build-bench}")  # a folder given by name or by path
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTUDENT_INFO_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
tools=$build/bench
program=$build/student-info
plain=$tools/plain_c
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$tools/make_session" "$operations" > session.utf8
iconv -f UTF-8 -t GBK session.utf8 > session.C
cp session.utf8 session.C.UTF-8
printf '10\n' > leave.txt

# Instructions of one run: callgrind_instructions PROGRAM LOCALE INPUT OUTPUT
instructions() {
    rm -f 1.txt
    LC_ALL=$2 valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$1" < "$3" > "$4" 2> valgrind.txt
    awk '/^summary:/ {print $2}' callgrind.out
}
peak_kib() {
    rm -f 1.txt
    LC_ALL=$2 "$tools/measure" 15 "$3" "$1" | awk '/^peak_kib/ {print $2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
within() { awk -v r="$1" -v b="$2" 'BEGIN {exit !(r <= b)}'; }

ok=1
report() {  # report WHAT OURS PLAIN BUDGET
    local r
    r=$(ratio "$2" "$3")
    printf '%-40s %14s %14s %8s %8s\n' "$1" "$2" "$3" "$r" "$4"
    within "$r" "$4" || { echo "over budget: $1"; ok=0; }
}

printf '%-40s %14s %14s %8s %8s\n' figure student-info "plain C" ratio budget
declare -A session_instructions
for locale in C.UTF-8 C; do
    ours=$(instructions "$program" "$locale" "session.$locale" ours.out)
    session_instructions[$locale]=$ours
    cp callgrind.out "callgrind.$locale.out"
    theirs=$(instructions "$plain" "$locale" "session.$locale" plain.out)
    cmp -s ours.out plain.out || { echo "the outputs differ in $locale"; cmp ours.out plain.out || true; ok=0; }
    budget=$budget_c
    [ "$locale" = C ] || budget=$budget_utf8
    report "instructions, session, $locale" "$ours" "$theirs" "$budget"
    report "instructions, start to first read, $locale" "$(instructions "$program" "$locale" leave.txt /dev/null)" \
        "$(instructions "$plain" "$locale" leave.txt /dev/null)" "$budget_start_up"
    report "peak RSS KiB, session, $locale" "$(peak_kib "$program" "$locale" "session.$locale")" \
        "$(peak_kib "$plain" "$locale" "session.$locale")" "$budget_memory"
done
# What a UTF-8 console costs the program over one that takes its own encoding
# (both columns student-info's).
report "instructions, session, C.UTF-8 / C" "${session_instructions[C.UTF-8]}" "${session_instructions[C]}" \
    "$budget_utf8_over_c"
rm -f 1.txt
selections=$(grep -cE '^([0-9]|10|abc)$' session.C || true)
read -r _ seconds < <(LC_ALL=C "$tools/measure" 5 session.C "$program" | grep '^seconds')
echo "session: $operations operations after 100 entries, $selections menu selections, $(stat -c %s ours.out) bytes written (C)"
echo "wall time: $(awk -v s="$seconds" -v n="$selections" 'BEGIN {printf "%.2f", s * 1e6 / n}') us per selection (C)"
for locale in C.UTF-8 C; do
    echo "where the instructions go, $locale:"
    callgrind_annotate "callgrind.$locale.out" 2>/dev/null |
        awk 'listing && NF && !/^-+$/ {print "  " $0; if (++n == 8) exit} /file:function/ {listing = 1}' | cut -c1-150
done
[ "$ok" -eq 1 ] && echo "all within budget"
[ "$ok" -eq 1 ]
