"""What the generators of this folder's tables of characters share: the
GB18030 form of a code point, runs of code points, the rows of a C++ array,
and the writing of the header."""
import os
import sys


def gb18030_form(cp):
    """The GB18030 bytes of a code point (Python's codec), read as one big-endian number."""
    return int.from_bytes(chr(cp).encode("gb18030"), "big")


def code_point_runs(code_points):
    """Runs of consecutive code points, from ascending ones, as [first, last] pairs."""
    ranges = []
    for cp in code_points:
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def rows(items, per_row):
    """The items in rows of per_row, each row indented and ending in a comma."""
    return ["    " + ", ".join(items[at:at + per_row]) + "," for at in range(0, len(items), per_row)]


def write_header(text, generator_file, default_name):
    """The header to the path the command line gives, default_name beside the
    generator when it gives none."""
    here = os.path.dirname(os.path.abspath(generator_file))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, default_name)
    with open(output, "w", encoding="ascii", newline="\n") as header:
        header.write(text)
