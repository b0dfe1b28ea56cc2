#!/usr/bin/env bash
# The Windows program in a real console window (wine's, on a virtual X display),
# so that the console API path runs: typed text read as UTF-16 and stored as GBK,
# the pause taking one key from the console's events, Ctrl-Z ending the input.
# Only the data file and the program's end are looked at, not the screen.
#
# Usage: console_test.sh WINE_SH PROGRAM.exe
set -euo pipefail
wine=$1
program=$2
work=$(mktemp -d)
# A prefix of its own, made on the display: one made without a display has no
# desktop to open windows on.
prefix=$work/prefix
. "$(dirname "$0")/wine_display.sh"
start_display_and_wine

mkdir "$work/run"
cd "$work/run"
"$wine" "$prefix" wineconsole "$program" >/dev/null 2>&1 &
wine_pid=$!
window=
wait_until 'window=$(xdotool search --name "student-info.exe" 2>/dev/null | head -1); [ -n "$window" ]'
sleep 1
xdotool windowfocus "$window"

# One key at a time, slowly enough for characters typed through remapped keys.
type_line() {
    xdotool type --delay 120 "$1"
    xdotool key Return
}
size() { stat -c %s 1.txt 2>/dev/null || echo 0; }

type_line 1
type_line "1001 张三 18 m 2000-01 北京 13800000000 a@b.c"
type_line 9
type_line y
wait_until '[ "$(size)" -eq 160 ]'
# The pause takes this key; had it reached the menu, "99" would be a wrong
# selection and the second save below would not happen.
sleep 0.5
xdotool key 9
sleep 0.5
type_line 9
type_line y
wait_until '[ "$(size)" -eq 320 ]'
[ "$(od -An -tx1 -j20 -N4 1.txt | tr -d ' ')" = d5c5c8fd ] || fail "the name did not reach 1.txt as GBK"
# Past the second pause, Ctrl-Z at the start of a line ends the input.
xdotool key x
sleep 0.5
xdotool key ctrl+z
sleep 0.3
xdotool key Return
wait_until '! kill -0 "$wine_pid" 2>/dev/null'
wine_pid=
echo "console: 1 passed, 0 failed"
