#!/bin/sh
# Runs Windows programs under wine in the given prefix, quietly but for wine's
# own errors, so that a program wine failed to start says why.
#   wine.sh PREFIX start          create the prefix, keep one wineserver for all runs
#   wine.sh PREFIX stop           end that wineserver; fails if it had ended before
#   wine.sh PREFIX PROGRAM.exe    run a program
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
wine_dir=/usr/lib/wine
server_record="$prefix/.wineserver-pid"
server_log="$prefix/.wineserver.log"

# The wine server of the prefix: the wineserver process working in the folder
# named for the prefix's device and inode.
prefix_server() {
    folder=$(printf 'server-%x-%x' $(stat -c '%d %i' "$prefix"))
    for process in /proc/[0-9]*; do
        case "$(cat "$process/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
        [ "$(basename "$(readlink "$process/cwd" 2>/dev/null)")" = "$folder" ] && basename "$process"
    done
    return 0
}

case "$1" in
start)
    mkdir -p "$prefix"
    # The one server holds a few dozen descriptors for every program running
    # in the prefix (its pipes, each DLL it maps); at the usual soft limit of
    # 1024 a full parallel test run can use them up, and a program that then
    # starts fails with status 1. Root may go past the hard limit; others go
    # up to it.
    ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -H -n)"
    [ "$(ulimit -n)" -ge 4096 ] ||
        echo "wine.sh: the wine server may open only $(ulimit -n) files; programs may fail to start" >&2
    # Nothing of the server may hold the caller's output open; what it says
    # goes to a log the stop reads.
    "$wine_dir/wineserver" -p </dev/null >/dev/null 2>"$server_log"
    "$wine_dir/wine64" wineboot -i </dev/null >/dev/null 2>&1
    prefix_server > "$server_record"
    ;;
stop)
    # A server that ended during the run, was replaced or complained explains
    # programs that then failed to start.
    started=$(cat "$server_record" 2>/dev/null || true)
    running=$(prefix_server)
    "$wine_dir/wineserver" -k </dev/null >/dev/null 2>&1 || true
    if [ -n "$started" ] && [ "$running" != "$started" ]; then
        echo "wine.sh: the wine server started as process $started ended during the run${running:+; now running: $running}" >&2
        exit 1
    fi
    if [ -s "$server_log" ]; then
        echo "wine.sh: the wine server said during the run:" >&2
        cat "$server_log" >&2
        exit 1
    fi
    ;;
*)
    exec "$wine_dir/wine64" "$@"
    ;;
esac
