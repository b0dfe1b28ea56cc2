"""--csv read back with Python's csv module, cell by cell, as a spreadsheet would.

Usage: csv_test.py PROGRAM
       csv_test.py --windows WINE_SH PREFIX PROGRAM.exe
Runs the program in a scratch folder on a data file made here, and checks the
bytes and the cells of the export.
"""
import csv
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Program, check, finish, read_file, record, records, run_tests, write_file  # noqa: E402

program = Program(sys.argv[1:])
windows = program.windows
# Wine passes a Chinese file name whole only in a UTF-8 locale.
locales = ["C.UTF-8"] if windows else ["C", "C.UTF-8"]


# Beyond GBK: a four-byte character and the euro sign (A2E3). Wine has no code
# page 54936, only 936, which holds neither, so the Windows run does without.
BEYOND_GBK = "王五" if windows else "𠀀€"

HEADINGS = ["学号", "姓名", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址"]

# Each record with the cells it must come back as.
CASES = [
    (("1001", "张三", "18", "m", "2000-01", "北京", "13800000000", "a@b.c"),
     ["1001", "张三", "18", "m", "2000-01", "北京", "13800000000", "a@b.c"]),
    (("1002", "李,明", '"q"', 'a"b', ",", '","', "13900000000", BEYOND_GBK),
     ["1002", "李,明", '"q"', 'a"b', ",", '","', "13900000000", BEYOND_GBK]),
    ((b"1003\x1b[2J", b"\xd5", b"\x80\xff", b"x\x07\x7fy", b"abcdefghij0123456789", b"ok\0junk",
      b"\x81\x30\x81\x30", b"\r\n"),
     ["1003?[2J", "?", "??", "x??y", "abcdefghij0123456789", "ok", "????", "??"]),
    # What a spreadsheet would run as a formula keeps one more leading quote;
    # a phone number with + and a negative number stay as they are.
    (("1004", "=1+1", "@SUM(A1)", "+8613800000000", "-1", "'=x", "-", "-a,b"),
     ["1004", "'=1+1", "'@SUM(A1)", "+8613800000000", "-1", "''=x", "'-", "'-a,b"]),
]


def run(args, cwd, locale):
    return program.run(args, cwd, env=dict(os.environ, LC_ALL=locale))


def cells_of(data):
    check(data.startswith(b"\xef\xbb\xbf"), "the export starts with a byte order mark")
    text = data.decode("utf-8-sig")
    lines = text.split("\r\n")
    check(lines[-1] == "" and all("\n" not in line for line in lines[:-1]),
          "every line ends in CR LF, and only there")
    return list(csv.reader(io.StringIO(text, newline="")))


def export_read_back(work):
    data = records(fields for fields, _ in CASES)
    write_file(os.path.join(work, "名单.txt"), data)
    expected = [HEADINGS] + [cells for _, cells in CASES]

    exports = {}
    for locale in locales:
        result = run(["--csv", "名单.txt"], work, locale)
        check(result.returncode == 1, f"{locale}: a damaged file exits with 1, not {result.returncode}")
        check("--check".encode() in result.stderr, f"{locale}: the damage is pointed out on standard error")
        exports[locale] = result.stdout
        rows = cells_of(result.stdout)
        check(len(rows) == len(expected), f"{locale}: {len(rows)} rows, not {len(expected)}")
        for number, (got, want) in enumerate(zip(rows, expected)):
            for column, (cell, wanted) in enumerate(zip(got, want)):
                check(cell == wanted, f"{locale}: row {number} column {column}: {cell!r}, not {wanted!r}")
            check(len(got) == len(want), f"{locale}: row {number} has {len(got)} cells")
    check(len(set(exports.values())) == 1, "the bytes are the same in every locale")

    # --output writes the same bytes, replacing what was there.
    out = os.path.join(work, "导出.csv")
    write_file(out, b"old content that is longer than nothing")
    result = run(["--csv", "名单.txt", "--output", "导出.csv"], work, locales[-1])
    check(result.returncode == 1 and result.stdout == b"", "--output: nothing on standard output")
    check(read_file(out) == exports[locales[-1]], "--output holds the same bytes as standard output")
    check(sorted(os.listdir(work)) == ["名单.txt", "导出.csv"], "no helper file is left beside the output")

    # A sound file exits with 0; an output that cannot be made leaves nothing.
    write_file(os.path.join(work, "1.txt"), record(CASES[0][0]) * 150)
    result = run(["--csv", "--output=全部.csv"], work, locales[-1])
    check(result.returncode == 0 and result.stderr == b"", "a sound file exports with status 0")
    rows = cells_of(read_file(os.path.join(work, "全部.csv")))
    check(len(rows) == 151 and rows[150] == CASES[0][1], "all 150 records are exported")
    result = run(["--csv", "--output", os.path.join("no-such-folder", "x.csv")], work, locales[-1])
    check(result.returncode == 2 and result.stdout == b"" and b"x.csv" in result.stderr,
          "an output that cannot be made is reported, with status 2")
    check(not os.path.exists(os.path.join(work, "no-such-folder")), "nothing is made for it")


run_tests([export_read_back])
finish("csv")
