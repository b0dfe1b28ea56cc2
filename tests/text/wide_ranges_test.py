#!/usr/bin/env python3
"""The committed wide_ranges.h is what its generator writes: the script is run
to a temporary file and the two are compared byte for byte. Skipped (exit 77)
where Python's Unicode version is not the one the header was made from, since
another version rightly gives another table.

Usage: wide_ranges_test.py [TEXT_DIR]   (src/text of this project when not given)
"""
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, finish, read_file, skip  # noqa: E402

SKIPPED = 77
here = os.path.dirname(os.path.abspath(__file__))
text_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src", "text")


def header_as_generated():
    committed_path = os.path.join(text_dir, "wide_ranges.h")
    committed = read_file(committed_path)
    made_from = re.search(rb'unicode_version\[\] = "([^"]+)"', committed)
    if not check(made_from is not None, f"{committed_path} names its Unicode version"):
        return
    if made_from.group(1).decode() != unicodedata.unidata_version:
        skip("wide_ranges.h", f"the header is from Unicode {made_from.group(1).decode()}, "
                              f"this Python has {unicodedata.unidata_version}")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as folder:
        made_path = os.path.join(folder, "wide_ranges.h")
        subprocess.run([sys.executable, os.path.join(text_dir, "make_wide_ranges.py"), made_path], check=True)
        made = read_file(made_path)
    check(made == committed, f"{committed_path} is what make_wide_ranges.py writes (if not, run it again)")


header_as_generated()
finish("wide ranges")
