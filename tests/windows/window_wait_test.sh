#!/usr/bin/env bash
# The wait before a console window closes, in real console windows (wine's,
# on a virtual X display): a failure in a window opened for the program alone
# waits for a key; a success there, and a failure started from cmd (two
# processes on the console), end at once.
#
# Usage: window_wait_test.sh WINE_SH PROGRAM.exe
set -euo pipefail
wine=$(realpath "$1")
program=$(realpath "$2")
work=$(mktemp -d)
# A prefix and a home of their own, made on the display.
prefix=$work/prefix
export HOME=$work/home
mkdir "$HOME"
. "$(dirname "$0")/wine_display.sh"
passes=0
start_display_and_wine
cd "$work"

# Starts a console window running the words given; its exit status goes to
# the file status.
start_window() {
    rm -f status
    ( status=0
      "$wine" "$prefix" wineconsole "$@" >/dev/null 2>&1 || status=$?
      echo "$status" > status.part && mv status.part status ) &
    wine_pid=$!
}
ended() { [ -e status ]; }
ended_with() {  # ended_with STATUS WHAT
    wait_until ended "$2"
    wine_pid=
    [ "$(cat status)" = "$1" ] || fail "$2: status $(cat status), not $1"
    passes=$((passes + 1))
}

# A failure alone in its window: still there 2 s on (a window that closed at
# once would be gone by then; a slow start only makes that easier to pass),
# and gone after a key.
start_window "$program" --bogus
window=
wait_until 'window=$(xdotool search --name "student-info.exe" 2>/dev/null | head -1); [ -n "$window" ] || ended'
for _ in $(seq 1 40); do
    ended && fail "a failure alone in its window closed it without waiting for a key"
    sleep 0.05
done
# Focused (again, while a window not yet shown cannot take the focus), then
# the key, until the program has ended: it takes one key, the others go
# with the window.
wait_until 'timeout 1 xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key space; ended' \
    "a failure alone in its window, at a key"
ended_with 2 "a failure alone in its window, after a key"

start_window "$program" --version
ended_with 0 "a success alone in its window, without a key"

# cmd shares the console: the program never waits there.
start_window cmd /c "$program" --bogus
ended_with 2 "a failure started from cmd, without a key"

echo "window_wait: $passes passed, 0 failed"
