# What the tests of real console windows share (wine's, on a virtual X
# display), sourced after they set wine (wine.sh), prefix and work: the
# cleanup on every way out, fail, wait_until, and the display with the wine
# server started on it.

xvfb_pid=
wine_pid=
# Every step, whatever the one before it did: a server or display left
# running would outlive the test.
cleanup() {
    [ -z "$wine_pid" ] || kill "$wine_pid" 2>/dev/null || true
    "$wine" "$prefix" stop || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# Polls for at most 30 s.
wait_until() {  # wait_until CONDITION [WHAT]
    for _ in $(seq 1 600); do
        eval "$1" && return 0
        sleep 0.05
    done
    fail "${2:-}${2:+: }timed out waiting until: $1"
}

# A virtual display, and the prefix's wine server on it: a prefix made
# without a display has no desktop to open windows on.
start_display_and_wine() {
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 10 display <&3 || fail "Xvfb did not start"
    export DISPLAY=":$display"
    "$wine" "$prefix" start
}
