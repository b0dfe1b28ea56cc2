# What the tmux tests share: a terminal of their own for each start of the
# program, reading its screen, waiting for what it shows, and its terminal's
# settings. Sourced by tmux_test.sh, which sets program first.
export LC_ALL=C.UTF-8
root=$(mktemp -d)
socket_prefix="student-info-test-$$"
socket=$socket_prefix
work=$root

t() { tmux -L "$socket" "$@"; }
# Every server of this run, and the socket files that outlive them.
cleanup() {
    local server
    for server in "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket_prefix"-*; do
        [ -S "$server" ] || continue
        tmux -S "$server" kill-server >/dev/null 2>&1 || true
        rm -f "$server"
    done
    rm -rf "$root"
}
trap cleanup EXIT

# Each terminal gets a server and a folder of its own names: kill-server does
# not wait for the server to end, and a new session on the name of one still
# shutting down fails with it ("server exited unexpectedly").
terminals=0
new_terminal_names() {
    t kill-server >/dev/null 2>&1 || true
    terminals=$((terminals + 1))
    socket="$socket_prefix-$test-$terminals"
    work="$root/$test-$terminals"
    mkdir "$work"
}

# The screen is taken whole before it is searched: with pipefail, a reader
# that stops early (grep -q, head) would fail the pipe by SIGPIPE.
screen() { t capture-pane -p -t s 2>/dev/null; }
screen_line() { screen | sed -n "$1p"; }

# Polls (at most 15 s) until the command succeeds.
poll() {
    for _ in $(seq 1 750); do
        "$@" && return 0
        sleep 0.02
    done
    return 1
}

screen_shows() { grep -qF -- "$1" <<< "$(screen)"; }
screen_shows_times() { [ "$(screen | grep -cF -- "$1")" -ge "$2" ]; }
screen_matches() { grep -qP -- "$1" <<< "$(screen)"; }

# Until the screen shows the text.
wait_for() {
    poll screen_shows "$1" || { echo "timed out waiting for: $1"; return 1; }
}

# Until the text is on the screen `times` times.
wait_for_count() {
    poll screen_shows_times "$1" "$2" || { echo "timed out waiting for $2 of: $1"; return 1; }
}

# Until a line of the screen matches the Perl regular expression.
wait_for_pattern() {
    poll screen_matches "$1" || { echo "timed out waiting for a line like: $1"; return 1; }
}

wait_for_file() {
    poll test -s "$1" || { echo "timed out waiting for the file $1"; return 1; }
}

# Starts a fresh terminal running the program (in the locale given, C.UTF-8
# when none is; "unset" for none at all) inside a small shell that records the
# terminal's settings before and after and what the program wrote to standard
# error; the shell outlives a Ctrl-C. A second argument is given to stty first
# (iutf8, -iutf8: whether the terminal is in UTF-8 mode); a third is more of
# the program's environment.
start() {
    local locale=${1:-C.UTF-8} modes=${2:-} more=${3:-}
    local environment="LC_ALL=$locale${more:+ $more}"
    [ "$locale" != unset ] || environment="-u LC_ALL -u LC_CTYPE -u LANG"
    new_terminal_names
    t -f /dev/null new-session -d -s s -x 160 -y 50 \
        "cd '$work' && sh -c 'trap : INT; ${modes:+stty $modes;} stty -g > before; env $environment \"$program\" 2> errors; stty -g > after; sleep 30'"
    [ "$locale" != C.UTF-8 ] || wait_for "您所选择的功能是"
}

# After the program has ended: the terminal as it was, nothing on standard error.
check_the_end() {
    wait_for_file "$work/after"
    cmp -s "$work/before" "$work/after" || { echo "settings changed: $(cat "$work/before") -> $(cat "$work/after")"; return 1; }
    [ ! -s "$work/errors" ] || { echo "standard error: $(cat "$work/errors")"; return 1; }
}

# The bytes of one 20-byte field of the first record in 1.txt, up to its zero.
saved_field() {
    od -An -tx1 -j "$1" -N 20 "$work/1.txt" | tr -d ' \n' | sed 's/\(00\)*$//'
}

# Saves and leaves: y at the question, a key at the pause, then selection 10.
save_and_leave() {
    t send-keys -t s 9 Enter y Enter
    wait_for "请按任意键继续. . ."
    t send-keys -t s x
    wait_for_count "$menu_prompt" 2
    t send-keys -t s 10 Enter
    wait_for_file "$work/after"
}

pane_settings() { stty -F "$(t display -p -t s '#{pane_tty}')" -g; }
settings_differ_from() { [ "$(pane_settings)" != "$1" ]; }
# Until the pane's terminal settings differ from these.
wait_for_other_settings() { poll settings_differ_from "$1"; }
# Until the line editor reads: its mode is on the terminal. Its prompt shows
# before that, and what is typed in between meets the terminal's own line
# discipline instead: its echo and erase, Ctrl-D as a NUL byte, and Ctrl-Z
# throwing away what is not read yet. Keys that mean something else there are
# typed only once this has returned.
wait_for_the_editor() {
    wait_for_other_settings "$(cat "$work/before")" || { echo "the editor did not take the terminal"; return 1; }
}
pane_modes() { stty -F "$(t display -p -t s '#{pane_tty}')" -a; }
