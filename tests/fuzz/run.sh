#!/usr/bin/env bash
# Fuzzes whole sessions: first replays every kept input (the seeds and the
# regressions), then explores for the given seconds. New inputs go to a scratch
# folder; a crash leaves its input in crashes/ for the regressions folder.
#
# Usage: run.sh FUZZ_TARGET SECONDS
set -euo pipefail
target=$(realpath "$1")
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$here/crashes"

"$target" -runs=0 "$here/corpus" "$here/regressions"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$here/session.dict" -artifact_prefix="$here/crashes/" -print_final_stats=1 \
    "$scratch" "$here/corpus" "$here/regressions" 2>&1 | tail -n 12
status=${PIPESTATUS[0]}
rmdir "$here/crashes" 2>/dev/null || true
exit "$status"
