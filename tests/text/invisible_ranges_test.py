#!/usr/bin/env python3
"""The committed invisible_ranges.h is what its generator writes: the script is
run to a temporary file and the two are compared byte for byte. Skipped (exit
77) where Python's Unicode version is not the one the header was made from,
since another version rightly gives another table.

Usage: invisible_ranges_test.py [TEXT_DIR]   (src/text of this project when not given)
"""
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

SKIPPED = 77


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    text_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src", "text")
    committed_path = os.path.join(text_dir, "invisible_ranges.h")
    with open(committed_path, "rb") as header:
        committed = header.read()
    made_from = re.search(rb'unicode_version\[\] = "([^"]+)"', committed)
    if made_from is None:
        print(f"{committed_path}: names no Unicode version")
        return 1
    if made_from.group(1).decode() != unicodedata.unidata_version:
        print(f"skipped: the header is from Unicode {made_from.group(1).decode()}, "
              f"this Python has {unicodedata.unidata_version}")
        return SKIPPED
    with tempfile.TemporaryDirectory() as folder:
        made_path = os.path.join(folder, "invisible_ranges.h")
        subprocess.run([sys.executable, os.path.join(text_dir, "make_invisible_ranges.py"), made_path], check=True)
        with open(made_path, "rb") as header:
            made = header.read()
    if made != committed:
        print(f"{committed_path} is not what make_invisible_ranges.py writes: run it again")
        return 1
    print("invisible_ranges.h is as generated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
