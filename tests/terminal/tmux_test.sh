#!/usr/bin/env bash
# The program in a real terminal (tmux, UTF-8): what the screen shows after a
# clear, the pause waiting for one key and consuming just that key, and the
# terminal's settings after the program ends, also by Ctrl-C during a pause.
#
# Usage: tmux_test.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=terminal.sh
source "$here/terminal.sh"
failures=0
passes=0

menu_prompt="您所选择的功能是"
record_line="1001 张三 18 m 2000-01 北京 13800000000 a@b.c"

test_menu_and_listing_at_the_top_after_a_clear() {
    start
    [[ $(screen_line 2) == *欢迎使用学生信息管理系统* ]] || { echo "menu not readable"; return 1; }
    t send-keys -t s 1 Enter "$record_line" Enter 2 Enter
    wait_for "E-mail地址"
    local top
    top=$(screen_line 1)
    [[ $top == 学号*姓名*E-mail地址* ]] || { echo "top line after clear: $top"; return 1; }
    # The scroll-back went with the screen: nothing above the listing.
    [ "$(t capture-pane -p -t s -S - | sed -n 1p)" = "$top" ] || { echo "scroll-back kept"; return 1; }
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
    [[ $(screen_line 1) == *学号* ]] || { echo "the arrow key reached the menu"; return 1; }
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
    normal=$(cat "$work/before")
    t send-keys -t s 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    # The prompt shows before the pause changes the mode: polled, not looked at once.
    wait_for_other_settings "$normal" || { echo "the pause did not change the terminal's mode"; return 1; }
    t send-keys -t s C-c
    wait_for_file "$work/after"
    cmp -s "$work/before" "$work/after" || { echo "settings changed: $(cat "$work/before") -> $(cat "$work/after")"; return 1; }
}

# ---- the pause ---------------------------------------------------------------

test_the_pause_leaves_what_is_typed_after_the_key() {
    start
    t send-keys -t s 1 Enter "$record_line" Enter 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    # x is the key; 10 and Enter, typed with it, are the next selection.
    t send-keys -t s x10 Enter
    wait_for "程序结束，谢谢使用!"
    check_the_end
}

# dash repairs nothing of the terminal: what a stopped program left is what the
# shell gets.
# Starts the program from an interactive dash, with job control, recording the
# terminal's settings before and after as start does.
start_under_dash() {
    new_terminal_names
    t -f /dev/null new-session -d -s s -x 160 -y 50 "cd '$work' && env -u ENV PS1='$ ' dash -i"
    wait_for '$'
    t send-keys -t s "stty -g > before; LC_ALL=C.UTF-8 '$program' 2> errors; stty -g > after" Enter
    wait_for "$menu_prompt"
}

test_ctrl_z_at_the_pause_under_dash() {
    start_under_dash
    t send-keys -t s 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    local normal
    normal=$(cat "$work/before")
    t send-keys -t s C-z
    wait_for "Stopped"
    [ "$(pane_settings)" = "$normal" ] || { echo "stopped with the terminal in the pause's mode"; return 1; }
    t send-keys -t s fg Enter
    wait_for_other_settings "$normal" || { echo "after fg the pause did not take up its mode again"; return 1; }
    t send-keys -t s x
    wait_for_count "$menu_prompt" 2
    t send-keys -t s 10 Enter
    check_the_end
}

# Ctrl-Z while a line is being edited: libedit gives the terminal back and takes
# up the edit again after fg.
test_ctrl_z_while_editing_under_dash() {
    start_under_dash
    t send-keys -t s 1 Enter
    wait_for "请输入学生学号"
    wait_for_the_editor
    # What is typed before Ctrl-Z and after fg makes one number. Ctrl-Z throws
    # away what the editor has not read: it comes once the editor shows 10.
    t send-keys -t s 10
    wait_for_pattern '^10$'
    t send-keys -t s C-z
    wait_for "Stopped"
    [ "$(pane_settings)" = "$(cat "$work/before")" ] || { echo "stopped with the editor's terminal mode"; return 1; }
    t send-keys -t s fg Enter
    t send-keys -t s 01 Enter "张三 18 m 2000-01 北京 13800000000 a@b.c" Enter
    wait_for_count "$menu_prompt" 1
    save_and_leave
    [ "$(saved_field 0)" = 31303031 ] || { echo "number saved as $(saved_field 0)"; return 1; }
    check_the_end
}

# ---- line editing ------------------------------------------------------------

test_a_name_edited_with_the_cursor_keys_is_saved_as_edited() {
    start
    # 张三, Left, x: 张x三. The address 三, Home, 李, End, 四: 李三四.
    t send-keys -t s 1 Enter 1001 Enter 张三 Left x Enter 18 Enter m Enter 2000-01 Enter
    wait_for "请输入学生家庭住址"
    t send-keys -t s 三 Home 李 End 四 Enter 13800000000 Enter a@b.c Enter
    wait_for "$menu_prompt"
    save_and_leave
    [ "$(saved_field 20)" = d5c578c8fd ] || { echo "name saved as $(saved_field 20)"; return 1; }
    [ "$(saved_field 100)" = c0eec8fdcbc4 ] || { echo "address saved as $(saved_field 100)"; return 1; }
    check_the_end
}

test_backspace_over_chinese_leaves_the_screen_showing_what_is_stored() {
    start
    # Typed only once the program reads, so that the terminal's own echo of
    # type-ahead cannot stand on the screen beside the editor's.
    t send-keys -t s 1 Enter
    wait_for "请输入学生学号"
    wait_for_the_editor
    t send-keys -t s "1001 张三 18 m 2000-01" Enter
    wait_for "请输入学生家庭住址"
    wait_for_the_editor
    t send-keys -t s 北京市海淀区 BSpace BSpace BSpace
    # The screen's line comes to be exactly the text left, no half glyph after it.
    local line
    address_line_is() {
        line=$(screen | grep -A1 "请输入学生家庭住址" | tail -1 | sed 's/ *$//')
        [ "$line" = "$1" ]
    }
    poll address_line_is 北京市 || { echo "the screen shows: [$line]"; return 1; }
    t send-keys -t s Enter "13800000000 a@b.c" Enter
    wait_for "$menu_prompt"
    t send-keys -t s 2 Enter
    wait_for "E-mail地址"
    screen_matches '^1001\t*\s+张三\s+18\s+m\s+2000-01\s+北京市\s+13800000000' || { echo "listing: $(screen_line 2)"; return 1; }
    t send-keys -t s 10 Enter
    check_the_end
}

test_up_recalls_the_line_typed_before() {
    start
    t send-keys -t s 2 Enter
    wait_for "当前已存学生信息为0个"
    wait_for_the_editor
    t send-keys -t s Up
    wait_for "${menu_prompt}：2"
    t send-keys -t s Enter
    wait_for_count "当前已存学生信息为0个" 1
    t send-keys -t s 1 0 Enter
    check_the_end
}

test_ctrl_d_on_an_empty_line_leaves() {
    start
    wait_for_the_editor
    t send-keys -t s abc BSpace BSpace BSpace C-d
    wait_for "程序结束，谢谢使用!"
    screen_shows "^D" && { echo "^D was written"; return 1; }
    [ "$(screen | grep -A1 -F "$menu_prompt" | tail -1)" = 退出程序 ] || { echo "no line end before leaving"; return 1; }
    check_the_end
}

test_ctrl_c_while_editing_gives_the_terminal_back() {
    start
    t send-keys -t s 1 Enter 1001 Enter 张三 Left
    wait_for "请输入学生姓名"
    t send-keys -t s C-c
    wait_for_file "$work/after"
    check_the_end
}

# Where libedit cannot be opened (here a file of that name that is no
# library, found first), lines are read as they come, and the dialogue works.
test_without_libedit_lines_are_read_as_they_come() {
    local no_libedit="$root/no-libedit"
    mkdir -p "$no_libedit"
    : > "$no_libedit/libedit.so.2"
    start C.UTF-8 "" "LD_LIBRARY_PATH=$no_libedit"
    t send-keys -t s 1 Enter "$record_line" Enter
    # The entry clears the screen: its menu is the one below its last prompt.
    entry_ended() { grep -qzP '请输入学生邮箱地址[\s\S]*您所选择的功能是' <<< "$(screen)"; }
    poll entry_ended || { echo "no menu after the entry"; return 1; }
    save_and_leave
    [ "$(saved_field 20)" = d5c5c8fd ] || { echo "name saved as $(saved_field 20)"; return 1; }
    check_the_end
}

# A terminal that is not in UTF-8 mode: in the C locale the console is GBK.
test_typing_works_in_the_c_locale_without_the_editor() {
    start C -iutf8
    wait_for_file "$work/before"
    # The texts are GBK here, which this terminal cannot show: wait on ASCII.
    wait_for "[10]"
    t send-keys -t s 1 Enter "1001 abc 18 m 2000-01 bj 13800000000 a@b.c" Enter 9 Enter y Enter
    wait_for_file "$work/1.txt"
    t send-keys -t s x
    wait_for_count "[10]" 2
    t send-keys -t s 10 Enter
    wait_for_file "$work/after"
    [ "$(saved_field 20)" = 616263 ] || { echo "name saved as $(saved_field 20)"; return 1; }
    check_the_end
}

# The C locale says nothing of the terminal: one in UTF-8 mode gets UTF-8, and
# lines come through the editor, whose Left key here makes 张x三 of 张三.
test_the_c_locale_at_a_utf8_terminal_speaks_utf8() {
    local locale
    for locale in unset C POSIX; do
        start "$locale" iutf8
        wait_for "$menu_prompt" || return 1
        grep -qE '(^| )iutf8( |$)' <<< "$(pane_modes)" || { echo "$locale: the terminal is not in UTF-8 mode"; return 1; }
        t send-keys -t s 1 Enter
        wait_for "请输入学生学号" || return 1
        t send-keys -t s 1001 Enter
        wait_for "请输入学生姓名" || return 1
        t send-keys -t s 张三 Left x Enter
        wait_for "请输入学生年龄" || return 1
        # The listing is asked for at once: it clears the screen and starts at the top.
        t send-keys -t s "18 m 2000-01 北京 13800000000 a@b.c" Enter 2 Enter
        wait_for_pattern '^1001\s+张x三\s+18\s+m\s+2000-01\s+北京\s+13800000000\s+a@b\.c' ||
            { echo "$locale: the listing is not right"; return 1; }
        save_and_leave
        [ "$(saved_field 20)" = d5c578c8fd ] || { echo "$locale: name saved as $(saved_field 20)"; return 1; }
        check_the_end || { echo "$locale: at the end"; return 1; }
    done
}

# In a subshell of its own, where the first command that fails (a wait that
# timed out above all) ends the test; the last screen follows what it said.
run_test() {
    set -e
    trap 'status=$?
          [ "$status" -eq 0 ] || { echo "--- screen:"; screen || true; }
          t kill-server >/dev/null 2>&1 || true
          exit "$status"' EXIT
    "$test"
}

for test in $(declare -F | awk '$3 ~ /^test_/ {print $3}'); do
    # Not run as a condition: there bash would ignore set -e in the test.
    set +e
    output=$(run_test 2>&1)
    status=$?
    set -e
    if [ "$status" -eq 0 ]; then
        echo "ok: $test"
        passes=$((passes + 1))
    else
        echo "FAILED: $test"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done
echo "tmux: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
