#!/usr/bin/env bash
# The readers' benchmark: generated data files of 10^5 and 10^6 realistic
# records (bench/make_data_file.cpp) read by the Release program's --csv,
# --list, --check and --import, against a plain C
# CSV export that converts a block of 1 MiB in one iconv call
# (bench/plain_csv.c), in a temporary folder. Checks that the yardstick writes
# exactly the CSV that --csv writes (and that --import reads it back into the
# same records), then reports instructions (callgrind) at 10^5 records in
# C.UTF-8 and in the C locale, and peak resident memory at 10^6 records.
#
# A benchmark, not a test: a figure over its budget is reported, and the
# exit status is 1 only when a check of bytes fails.
#
# Usage: bench/readers.sh   (BENCH_BUILD=DIR builds there, not in build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

budget_csv=1.0        # instructions of --csv against the yardstick
budget_list=1.0       # instructions of --list (to /dev/null) against the yardstick
budget_check=0.25     # instructions of --check against the yardstick
budget_import=1.5     # instructions of --import of the CSV into an empty file against --csv writing it
budget_peak_kib=8192  # peak resident memory of every reader at 10^6 records
budget_import_peak_kib=40960  # the same for --import, which keeps a digest of each row (at most 32 MiB more)

build=$(realpath -m "${BENCH_BUILD:-build-bench}")  # a folder given by name or by path
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTUDENT_INFO_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
tools=$build/bench
program=$build/student-info
yardstick=$tools/plain_csv

# GNU time gives the peak; installed here when missing, where apt-get can.
time_program=/usr/bin/time
if [ ! -x "$time_program" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get install -y time >/dev/null 2>&1 || { apt-get update >/dev/null 2>&1 && apt-get install -y time >/dev/null 2>&1; } || true
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
small=100000
large=1000000
"$tools/make_data_file" "$small" small.txt
"$tools/make_data_file" "$large" large.txt

failed=0
# same_bytes WHAT FILE_A FILE_B: a check of bytes; a difference fails the run.
same_bytes() {
    if ! cmp "$2" "$3"; then
        echo "differ: $1"
        failed=1
    fi
}

# The CSV both ways, in both locales for the small file, in C.UTF-8 for the large.
for locale in C.UTF-8 C; do
    LC_ALL=$locale "$program" --csv small.txt > small.csv || true
    "$yardstick" small.txt > small.plain.csv
    same_bytes "the CSV of $small records, $locale" small.csv small.plain.csv
done
LC_ALL=C.UTF-8 "$program" --csv large.txt > large.csv || true
"$yardstick" large.txt > large.plain.csv
same_bytes "the CSV of $large records" large.csv large.plain.csv
rm -f large.plain.csv small.plain.csv

# A new empty data file, for --import to fill.
empty_file() {
    rm -f "$1" "$1-journal"
    : > "$1"
}
empty_file imported.txt
LC_ALL=C.UTF-8 "$program" --import small.csv imported.txt > /dev/null || true
same_bytes "the records imported from the CSV of $small records" imported.txt small.txt

# The same records as a teacher's spreadsheet saves them: its own header, the
# columns in another order, a column of the class. No generated field holds a
# comma or a quote, so the columns are split at commas.
reordered() {
    printf '\357\273\277姓名,学号,班级,手机,年龄,性别,出生日期,地址,邮箱\r\n'
    awk -F, 'NR > 1 { sub(/\r$/, ""); printf "%s,%s,三班,%s,%s,%s,%s,%s,%s\r\n", $2, $1, $7, $3, $4, $5, $6, $8 }' "$1"
}
reordered small.csv > small.reordered.csv
empty_file imported.txt
LC_ALL=C.UTF-8 "$program" --import small.reordered.csv imported.txt > /dev/null 2>&1 || true
same_bytes "the records imported from the reordered CSV of $small records" imported.txt small.txt

# instructions LOCALE OUTPUT COMMAND...: the instructions of one run.
instructions() {
    local locale=$1 output=$2
    shift 2
    rm -f callgrind.out
    LC_ALL=$locale valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" > "$output" 2> valgrind.txt || true
    if [ -s callgrind.out ]; then awk '/^summary:/ {print $2}' callgrind.out; else echo 0; fi
}

# peak_kib COMMAND...: the peak resident memory of one run, in KiB.
peak_kib() {
    if [ ! -x "$time_program" ]; then
        echo 0
        return
    fi
    LC_ALL=C.UTF-8 "$time_program" -f %M -o peak.txt "$@" > /dev/null 2>&1 || true
    tail -n 1 peak.txt
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b == 0) print "-"; else printf "%.2f", a / b}'; }
over=0
row() {  # row WHAT OURS THEIRS RATIO BUDGET WITHIN
    printf '%-46s %14s %14s %8s %10s\n' "$1" "$2" "$3" "$4" "$5"
    [ "$6" -eq 1 ] || { echo "  over budget: $1"; over=$((over + 1)); }
}
# against WHAT OURS THEIRS BUDGET: ours / theirs within the budget.
against() {
    local r within
    r=$(ratio "$2" "$3")
    within=$(awk -v r="$r" -v b="$4" 'BEGIN {print (r != "-" && r <= b) ? 1 : 0}')
    row "$1" "$2" "$3" "$r" "$4" "$within"
}
# at_most WHAT OURS THEIRS LIMIT: ours within the limit (the ratio only shown).
at_most() {
    local within
    within=$(awk -v a="$2" -v l="$4" 'BEGIN {print (a > 0 && a <= l) ? 1 : 0}')
    row "$1" "$2" "$3" "$(ratio "$2" "$3")" "<= $4" "$within"
}

printf '%-46s %14s %14s %8s %10s\n' figure student-info yardstick ratio budget
for locale in C.UTF-8 C; do
    plain=$(instructions "$locale" /dev/null "$yardstick" small.txt)
    csv=$(instructions "$locale" /dev/null "$program" --csv small.txt)
    against "instructions, --csv, 10^5 records, $locale" "$csv" "$plain" "$budget_csv"
    against "instructions, --list, 10^5 records, $locale" \
        "$(instructions "$locale" /dev/null "$program" --list small.txt)" "$plain" "$budget_list"
    against "instructions, --check, 10^5 records, $locale" \
        "$(instructions "$locale" /dev/null "$program" --check small.txt)" "$plain" "$budget_check"
    empty_file imported.txt
    against "instructions, --import / --csv, 10^5, $locale" \
        "$(instructions "$locale" /dev/null "$program" --import small.csv imported.txt)" "$csv" "$budget_import"
    empty_file imported.txt
    against "instructions, --import reordered / --csv, 10^5, $locale" \
        "$(instructions "$locale" /dev/null "$program" --import small.reordered.csv imported.txt)" "$csv" "$budget_import"
done
if [ -x "$time_program" ]; then
    plain_peak=$(peak_kib "$yardstick" large.txt)
    at_most "peak RSS KiB, --csv, 10^6 records" "$(peak_kib "$program" --csv large.txt)" "$plain_peak" "$budget_peak_kib"
    at_most "peak RSS KiB, --list, 10^6 records" "$(peak_kib "$program" --list large.txt)" "$plain_peak" "$budget_peak_kib"
    at_most "peak RSS KiB, --check, 10^6 records" "$(peak_kib "$program" --check large.txt)" "$plain_peak" "$budget_peak_kib"
    empty_file imported.txt
    at_most "peak RSS KiB, --import, 10^6 records" \
        "$(peak_kib "$program" --import large.csv imported.txt)" "$plain_peak" "$budget_import_peak_kib"
else
    echo "peak memory: not measured ($time_program missing; Debian: apt-get install time)"
fi
echo "the yardstick column: bench/plain_csv.c (for --import, --csv writing the same CSV)"
if [ "$over" -eq 0 ]; then echo "all within budget"; else echo "$over figures over budget"; fi
[ "$failed" -eq 0 ]
