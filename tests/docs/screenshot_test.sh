#!/usr/bin/env bash
# The picture at the top of the READMEs still shows what the program shows:
# docs/make_screenshot.sh draws it anew into a temporary file, which must match
# docs/screenshot.svg byte for byte.
#
# Usage: screenshot_test.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$source/docs/make_screenshot.sh" "$program" "$work/screenshot.svg"
if cmp -s "$source/docs/screenshot.svg" "$work/screenshot.svg"; then
    echo "ok: docs/screenshot.svg shows what the program shows"
else
    echo "FAILED: docs/screenshot.svg no longer matches the program's screen:"
    diff -u "$source/docs/screenshot.svg" "$work/screenshot.svg" | sed 's/^/    /' || true
    echo "    to draw it anew: docs/make_screenshot.sh PROGRAM docs/screenshot.svg"
    exit 1
fi
