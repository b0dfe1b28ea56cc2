#!/usr/bin/env bash
# The benchmark: a long scripted session run by the Release build in the C
# locale, in a temporary folder. Reports instructions per byte written to
# standard output (callgrind), wall time per operation, start-up time to the
# first menu line and peak resident memory, and fails when one misses its budget.
#
# Usage: bench/run.sh [OPERATIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
operations=${1:-3000}
jobs=$(nproc 2>/dev/null || echo 2)

budget_instructions_per_byte=20
budget_peak_kib=4096
budget_start_up_ms=2

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTUDENT_INFO_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null
program=$PWD/build-bench/student-info
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C

"$OLDPWD/build-bench/bench/make_session" "$operations" | iconv -f UTF-8 -t GBK > session.txt
printf '10\n' > leave.txt
selections=$(grep -cE '^([0-9]|10|abc)$' session.txt || true)

rm -f 1.txt
valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$program" < session.txt > output.txt 2> valgrind.txt
instructions=$(awk '/^summary:/ {print $2}' callgrind.out)
bytes=$(stat -c %s output.txt)
rm -f 1.txt
read -r _ seconds < <("$OLDPWD/build-bench/bench/measure" 5 session.txt "$program" | grep '^seconds')
peak_kib=$("$OLDPWD/build-bench/bench/measure" 5 session.txt "$program" | awk '/^peak_kib/ {print $2}')
start_up=$("$OLDPWD/build-bench/bench/measure" 200 leave.txt "$program" | awk '/^first_byte_seconds/ {print $2}')
rm -f 1.txt

per_byte=$(awk -v i="$instructions" -v b="$bytes" 'BEGIN {printf "%.2f", i / b}')
per_operation_us=$(awk -v s="$seconds" -v n="$selections" 'BEGIN {printf "%.2f", s * 1e6 / n}')
start_up_ms=$(awk -v s="$start_up" 'BEGIN {printf "%.3f", s * 1000}')

echo "session: $operations operations after 100 entries, $selections menu selections, $bytes bytes written"
echo "instructions: $instructions, $per_byte per byte written (budget $budget_instructions_per_byte)"
echo "wall time: ${seconds}s in all, ${per_operation_us} us per selection"
echo "start-up to the first menu line: ${start_up_ms} ms (budget $budget_start_up_ms)"
echo "peak resident memory: ${peak_kib} KiB (budget $budget_peak_kib)"
echo "where the instructions go:"
callgrind_annotate callgrind.out 2>/dev/null | awk 'listing && NF && !/^-+$/ {print "  " $0; if (++n == 10) exit} /file:function/ {listing = 1}' | cut -c1-150

ok=1
awk -v a="$per_byte" -v b="$budget_instructions_per_byte" 'BEGIN {exit !(a <= b)}' || { echo "over budget: instructions per byte"; ok=0; }
[ "$peak_kib" -le "$budget_peak_kib" ] || { echo "over budget: peak memory"; ok=0; }
awk -v a="$start_up_ms" -v b="$budget_start_up_ms" 'BEGIN {exit !(a <= b)}' || { echo "over budget: start-up"; ok=0; }
[ "$ok" -eq 1 ] && echo "all within budget"
[ "$ok" -eq 1 ]
