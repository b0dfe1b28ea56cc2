#!/usr/bin/env bash
# Every option that `student-info --help` lists is described for users: in both
# READMEs, both manual pages and the Windows readme 使用说明.txt.
#
# Usage: options_documented_test.sh PROGRAM
set -euo pipefail
export LC_ALL=C  # bytes: the help is GBK here, the documents UTF-8
program=$(realpath "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
documents=(README.md README.zh-CN.md man/student-info.1 man/zh_CN/student-info.1 packaging/使用说明.txt)

options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "FAILED: student-info --help lists no option"; exit 1; }

failed=0
for document in "${documents[@]}"; do
    # The manual pages write each - of an option as \-.
    text=$(sed 's/\\-/-/g' "$source/$document")
    for option in $options; do
        # The whole option: --output does not count for --out.
        if ! grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<< "$text"; then
            echo "FAILED: $document does not mention $option"
            failed=1
        fi
    done
done
[ "$failed" -eq 0 ] || exit 1
echo "ok: every option of --help ($(echo $options)) is in ${documents[*]}"
