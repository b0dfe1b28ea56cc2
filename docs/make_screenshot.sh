#!/usr/bin/env bash
# Draws the picture at the top of the READMEs: the program in a UTF-8 terminal
# (tmux, 100 columns by 17 rows, C.UTF-8) after two records were typed and
# listed with selection 2, captured as text and drawn as an SVG by
# screen_to_svg.py. The same program gives the same bytes.
#
# Usage: docs/make_screenshot.sh PROGRAM OUT.svg
#   e.g. docs/make_screenshot.sh build/student-info docs/screenshot.svg
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PROGRAM OUT.svg" >&2; exit 2; }
program=$(realpath "$1")
out=$2
here=$(cd "$(dirname "$0")" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
columns=100
rows=17

work=$(mktemp -d)
socket="student-info-screenshot-$$"
t() { tmux -L "$socket" "$@"; }
socket_path=""
cleanup() {
    t kill-server >/dev/null 2>&1 || true
    [ -z "$socket_path" ] || rm -f "$socket_path"
    rm -rf "$work"
}
trap cleanup EXIT

screen() { t capture-pane -p -t s 2>/dev/null; }
last_line() { screen | sed '/^$/d' | tail -1; }
menu_prompt="您所选择的功能是："

# Polls (at most 20 s) until the command succeeds.
wait_until() {  # wait_until WHAT COMMAND...
    local what=$1
    shift
    for _ in $(seq 1 1000); do
        "$@" && return 0
        sleep 0.02
    done
    {
        echo "$0: timed out waiting for $what; the screen:"
        screen | sed 's/^/    /'
    } >&2
    exit 1
}
last_line_is() { [ "$(last_line)" = "$1" ]; }
listing_then_menu() { [[ $(screen | sed -n 1p) == 学号* ]] && last_line_is "$menu_prompt"; }
# The line editor reads with the terminal out of canonical mode. Its prompt
# shows before that, and what is typed earlier is echoed by the terminal.
editor_reads() { [[ $(stty -F "$(t display-message -p -t s '#{pane_tty}')" -a) == *-icanon* ]]; }
# The program takes the cursor back to column 0 just before the editor writes
# the prompt again: the cursor is taken where it stands after the prompt.
cursor_after_the_prompt() {
    read -r cursor_x cursor_y < <(t display-message -p -t s '#{cursor_x} #{cursor_y}')
    [ "$cursor_x" -gt 0 ]
}

# The status line off before the program starts, so that the pane is the
# whole window and the program never sees a resize; a program that ends
# leaves its last screen for the message below.
t -f /dev/null new-session -d -s s -x "$columns" -y "$rows" cat \; \
    set-option -g status off \; set-option -g remain-on-exit on
socket_path=$(t display-message -p '#{socket_path}')
t respawn-pane -k -t s "cd '$work' && exec '$program'"
wait_until "the menu" last_line_is "$menu_prompt"

for record in "1001 张三 18 m 2000-01 北京 13800000000 zs@163.com" \
              "1002 李四 19 f 2001-05 上海 13900000000 ls@163.com"; do
    t send-keys -t s 1 Enter
    # Typed only once the program reads, so that the terminal's own echo of
    # type-ahead cannot reach the screen.
    wait_until "the student number's prompt" last_line_is "请输入学生学号"
    wait_until "the line editor" editor_reads
    t send-keys -t s "$record" Enter
    wait_until "the menu after the entry" last_line_is "$menu_prompt"
done
t send-keys -t s 2 Enter
wait_until "the listing above the menu" listing_then_menu
wait_until "the line editor" editor_reads
wait_until "the cursor after the prompt" cursor_after_the_prompt
screen | python3 "$here/screen_to_svg.py" "$columns" "$rows" "$cursor_x" "$cursor_y" \
    "student-info" > "$work/screen.svg"
mv "$work/screen.svg" "$out"
