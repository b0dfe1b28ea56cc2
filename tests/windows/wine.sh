#!/bin/sh
# Runs Windows programs under wine in the given prefix, quietly.
#   wine.sh PREFIX start          create the prefix, keep one wineserver for all runs
#   wine.sh PREFIX stop           end that wineserver
#   wine.sh PREFIX PROGRAM.exe    run a program
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_dir=/usr/lib/wine
case "$1" in
start)
    mkdir -p "$prefix"
    # The one server holds a few dozen descriptors for every program running
    # in the prefix (its pipes, each DLL it maps); at the usual soft limit of
    # 1024 a full parallel test run can use them up, and a program that then
    # starts fails with status 1 and, under WINEDEBUG=-all, no word. Root may
    # go past the hard limit; others go up to it.
    ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -H -n)"
    [ "$(ulimit -n)" -ge 4096 ] ||
        echo "wine.sh: the wine server may open only $(ulimit -n) files; programs may fail to start" >&2
    # Nothing of the server may hold the caller's output open.
    "$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1
    "$wine_dir/wine64" wineboot -i </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wine_dir/wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    exec "$wine_dir/wine64" "$@"
    ;;
esac
