#!/usr/bin/env python3
"""A committed table of characters is what its generator writes: the script is
run to a temporary file and the two are compared byte for byte. Skipped (exit
77) where Python's Unicode version is not the one the table was made from,
since another version rightly gives another table.

Usage: generated_table_test.py TABLE [TEXT_DIR]
  TABLE: invisible_ranges or wide_ranges (TABLE.h, made by make_TABLE.py)
  TEXT_DIR: src/text of this project when not given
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
table = sys.argv[1]
text_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "src", "text")


def header_as_generated():
    header = table + ".h"
    generator = "make_" + table + ".py"
    committed_path = os.path.join(text_dir, header)
    committed = read_file(committed_path)
    made_from = re.search(rb'unicode_version\[\] = "([^"]+)"', committed)
    if not check(made_from is not None, f"{committed_path} names its Unicode version"):
        return
    if made_from.group(1).decode() != unicodedata.unidata_version:
        skip(header, f"the header is from Unicode {made_from.group(1).decode()}, "
                     f"this Python has {unicodedata.unidata_version}")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as folder:
        made_path = os.path.join(folder, header)
        subprocess.run([sys.executable, os.path.join(text_dir, generator), made_path], check=True)
        made = read_file(made_path)
    check(made == committed, f"{committed_path} is what {generator} writes (if not, run it again)")


header_as_generated()
finish(table.replace("_", " "))
