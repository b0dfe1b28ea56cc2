#!/usr/bin/env bash
# The program in a real terminal (tmux, UTF-8): what the screen shows after a
# clear, the pause waiting for one key and consuming just that key, and the
# terminal's settings after the program ends, also by Ctrl-C during a pause.
#
# Usage: tmux_test.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="student-info-test-$$"  # each test gets a server of its own: see the loop below
failures=0
passes=0

t() { tmux -L "$socket" "$@"; }
cleanup() {
    t kill-server >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

screen() { t capture-pane -p -t s; }

# Polls the screen (at most 15 s) until it shows the text.
wait_for() {
    local text=$1
    for _ in $(seq 1 750); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.02
    done
    echo "timed out waiting for: $text"
    return 1
}

# Polls until the text is on the screen `times` times.
wait_for_count() {
    local text=$1 times=$2
    for _ in $(seq 1 750); do
        [ "$(screen | grep -cF -- "$text")" -ge "$times" ] && return 0
        sleep 0.02
    done
    echo "timed out waiting for $times of: $text"
    return 1
}

wait_for_file() {
    for _ in $(seq 1 750); do
        [ -s "$1" ] && return 0
        sleep 0.02
    done
    echo "timed out waiting for the file $1"
    return 1
}

# Starts a fresh terminal running the program inside a small shell that records
# the terminal's settings before and after; the shell outlives a Ctrl-C.
start() {
    t kill-server >/dev/null 2>&1 || true
    rm -rf "${work:?}"/*
    t -f /dev/null new-session -d -s s -x 160 -y 50 \
        "cd '$work' && sh -c 'trap : INT; stty -g > before; env LC_ALL=C.UTF-8 \"$program\"; stty -g > after; sleep 30'"
    wait_for "您所选择的功能是"
}

pane_settings() { stty -F "$(t display -p -t s '#{pane_tty}')" -g; }

menu_prompt="您所选择的功能是"
record_line="1001 张三 18 m 2000-01 北京 13800000000 a@b.c"

test_menu_and_listing_at_the_top_after_a_clear() {
    start
    screen | sed -n 2p | grep -qF "欢迎使用学生信息管理系统" || { echo "menu not readable"; return 1; }
    t send-keys -t s 1 Enter "$record_line" Enter 2 Enter
    wait_for "E-mail地址"
    local top
    top=$(screen | head -1)
    [[ $top == 学号*姓名*E-mail地址* ]] || { echo "top line after clear: $top"; return 1; }
    # The scroll-back went with the screen: nothing above the listing.
    [ "$(t capture-pane -p -t s -S - | head -1)" = "$top" ] || { echo "scroll-back kept"; return 1; }
}

test_the_pause_waits_for_one_key_and_consumes_it() {
    start
    t send-keys -t s 1 Enter "$record_line" Enter 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    sleep 0.3
    [ "$(screen | grep -cF "$menu_prompt")" -eq 1 ] || { echo "the pause did not wait"; return 1; }
    # An arrow key sends three bytes: none of them may reach the menu.
    t send-keys -t s Up
    wait_for_count "$menu_prompt" 2
    t send-keys -t s 2 Enter
    wait_for "E-mail地址"
    screen | head -1 | grep -qF "学号" || { echo "the arrow key reached the menu"; return 1; }
    # A Chinese character is one key of several bytes.
    t send-keys -t s 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    t send-keys -t s 中
    wait_for_count "$menu_prompt" 2
    t send-keys -t s 9 Enter y Enter
    wait_for_count "请按任意键继续. . ." 2
    # Had the key 1 reached the menu, the 0 after it would make selection 10.
    t send-keys -t s 1
    wait_for_count "$menu_prompt" 3
    t send-keys -t s 0 Enter
    wait_for "您输入的菜单有误。请重新输入！"
    t send-keys -t s 10 Enter
    wait_for "程序结束，谢谢使用!"
    wait_for_file "$work/after"
    # Three saves of one record, as GBK.
    [ "$(stat -c %s "$work/1.txt")" -eq 480 ] || { echo "1.txt is not 480 bytes"; return 1; }
    [ "$(od -An -tx1 -j20 -N4 "$work/1.txt" | tr -d ' ')" = d5c5c8fd ] || { echo "the name is not GBK"; return 1; }
}

test_the_terminal_is_as_it_was_after_the_program_ends() {
    start
    t send-keys -t s 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    t send-keys -t s x
    wait_for_count "$menu_prompt" 2
    t send-keys -t s 10 Enter
    wait_for_file "$work/after"
    cmp -s "$work/before" "$work/after" || { echo "settings changed: $(cat "$work/before") -> $(cat "$work/after")"; return 1; }
}

test_ctrl_c_during_the_pause_gives_the_terminal_back() {
    start
    local normal
    normal=$(pane_settings)
    t send-keys -t s 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    [ "$(pane_settings)" != "$normal" ] || { echo "the pause did not change the terminal's mode"; return 1; }
    t send-keys -t s C-c
    wait_for_file "$work/after"
    cmp -s "$work/before" "$work/after" || { echo "settings changed: $(cat "$work/before") -> $(cat "$work/after")"; return 1; }
}

for test in $(declare -F | awk '$3 ~ /^test_/ {print $3}'); do
    # A new server name for each test: a server still shutting down after the
    # last test's kill-server would make a new session on the same name fail.
    t kill-server >/dev/null 2>&1 || true
    socket="student-info-test-$$-$test"
    if output=$("$test" 2>&1); then
        echo "ok: $test"
        passes=$((passes + 1))
    else
        echo "FAILED: $test"
        echo "$output" | sed 's/^/    /'
        echo "    --- screen:"
        screen 2>/dev/null | sed 's/^/    /' || true
        failures=$((failures + 1))
    fi
done
echo "tmux: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
