"""--csv and then --import give back the same records; so does a CSV that a
spreadsheet saved.

Usage: import_round_trip_test.py PROGRAM
       import_round_trip_test.py --windows WINE_SH PREFIX PROGRAM.exe   (the round trip only)
- --csv and then --import give back the same 160-byte records, in the C and a
  UTF-8 locale; imported again, they are there twice.
- The same where the CSV's read blocks cut a character, a quoted field or a
  line end in two.
- A CSV that LibreOffice saved from a spreadsheet imports (when soffice is
  installed; skipped otherwise).
"""
import csv
import io
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (DEADLINE, Program, check, finish, gbk, read_file, record, records, run_tests,  # noqa: E402
                    skip, write_file)

program = Program(sys.argv[1:])
windows = program.windows


# Beyond GBK: a four-byte character and the euro sign. Wine has code page 936
# only, which holds neither (see csv_test.py).
FOUR = "王" if windows else "\U00020000"
EURO = "五" if windows else "€"

ROUND_TRIP = [
    ("1001", "张三", "18", "m", "2000-01", "北京", "13800000000", "a@b.c"),
    ("1002", FOUR + FOUR, "19", "f", "2001-02", "上海,浦东", "13900000000", "b@c.d" + EURO),
    ("1003", '王"五"', '"20"', "m", "1999-12", '"广,州"', "13700000000", '","'),
    ("=1+1", "@x", "'abc", "'=y", "+8613800000000", "-1", "=1+12345678", "-a"),
    ("+", "-", "'", "''", "''@z", "+1-2", "'abcdefghij", "@"),
    ("-0123", "+-1", "=", "'-", "'+12", "-1-", "+1234567890", "a'b"),
    ("1234567890123456789", "一二三四五六七八九a", FOUR + "abcdefghijklmno", "=234567890123456789",
     ",,,,,,,,,,,,,,,,,,,", '"""""""""""""""""""', "13800000000", EURO + "abcdefghijklmnopq"),
    ("学号,1", '姓"名', "年,龄", "性'别", "出生@年月", "地址=", "1,3\"5'7=9+1", "'@" + "y" * 17),
]


def looks_like_formula(text):
    text = text.lstrip("'")
    if not text:
        return False
    return text[0] in "=@" or (text[0] in "+-" and not (text[1:].isdigit() and text[1:].isascii()))


def cell_of(text):
    """The cell a spreadsheet shows for a stored field: guarded when it would
    run as a formula."""
    return "'" + text if text[:1] in "=@+-'" and looks_like_formula(text) else text


def round_trip(work):
    data = records(ROUND_TRIP)
    for r in ROUND_TRIP:
        assert all(len(gbk(f)) <= 19 for f in r) and len(gbk(r[6])) == 11, r
    check(any(len(gbk(f)) == 19 for r in ROUND_TRIP for f in r), "some fields are 19 bytes long")
    write_file(os.path.join(work, "data.txt"), data)
    exports = {}
    for locale in ["C.UTF-8"] if windows else ["C", "C.UTF-8"]:
        env = dict(os.environ, LC_ALL=locale)
        exported = program.run(["--csv", "data.txt"], work, env=env)
        check(exported.returncode == 0 and exported.stderr == b"", f"{locale}: --csv exports the file")
        exports[locale] = exported.stdout
        rows = list(csv.reader(io.StringIO(exported.stdout.decode("utf-8-sig"), newline="")))
        check(rows[1:] == [[cell_of(f) for f in r] for r in ROUND_TRIP],
              f"{locale}: the cells are the fields, those that look like formulas guarded")
        write_file(os.path.join(work, f"{locale}.csv"), exported.stdout)
        back = f"back-{locale}.txt"
        write_file(os.path.join(work, back), b"")
        imported = program.run(["--import", f"{locale}.csv", back], work, env=env)
        said = f"{locale}.csv: 已导入{len(ROUND_TRIP)}条记录到{back}\n"
        check(imported.returncode == 0 and imported.stderr == b"",
              f"{locale}: --import takes the export ({imported.returncode}, {imported.stderr!r})")
        check(imported.stdout.replace(b"\r\n", b"\n") in (said.encode(), gbk(said)),
              f"{locale}: --import says how many: {imported.stdout!r}")
        got = read_file(os.path.join(work, back))
        check(got == data, f"{locale}: the imported records are the exported ones, byte for byte")
        for i in range(min(len(got), len(data)) // 160):
            if got[i * 160:i * 160 + 160] != data[i * 160:i * 160 + 160]:
                print(f"  record {i}: {got[i * 160:i * 160 + 160]!r}\n   not {data[i * 160:i * 160 + 160]!r}")
    check(len(set(exports.values())) == 1, "the export is the same in every locale")

    # Appended to a file that already holds the same records: each row is
    # known for the record it is, and skipped.
    write_file(os.path.join(work, "twice.txt"), data)
    imported = program.run(["--import", "C.UTF-8.csv", "twice.txt"], work)
    said = f"C.UTF-8.csv: 已导入0条记录到twice.txt,跳过{len(ROUND_TRIP)}条已有的相同记录\n"
    check(imported.returncode == 0 and read_file(os.path.join(work, "twice.txt")) == data
          and imported.stdout.replace(b"\r\n", b"\n") == gbk(said), f"imported into a file of the same records, none is added: {imported.stdout!r}")


# The CSV is read in blocks: a row is put across a block's end at every one of
# its bytes in turn. Copies of it cross each power of two from 64 KiB to 1 MiB,
# so that any such block size has a block end inside a copy; blank lines, which
# hold no record, make the room.
BLOCK_ENDS = [1 << k for k in range(16, 21)]
FILLER = ("9000", "填充", "1", "m", "2000-01", "bj", "13800000000", "x@y.z")


def straddling_csv(row, cut, encoding, bom):
    """A CSV whose bytes at BLOCK_ENDS each fall cut bytes into a copy of row
    (the bytes of one row and its line end), with 3 rows of FILLER first and last."""
    filler = ",".join(FILLER).encode(encoding) + b"\r\n"
    body = (b"\xef\xbb\xbf" if bom else b"") + filler * 3
    for end in BLOCK_ENDS:
        room = end - cut - len(body)
        body += b"\r\n" * (room // 2) + b"\n" * (room % 2) + row
        assert body[end - cut:end - cut + len(row)] == row
    return body + filler * 3


def rows_cut_at_block_ends(work):
    cases = [
        ("Chinese, four-byte, quoted", 1, '1002,"' + FOUR + FOUR + '",19,f,2001-02,"上海,浦东",13900000000,b@c.d'
                                              + EURO + "\r\n"),
        ("doubled quotes", 2, '1003,"王""五""","""20""",m,1999-12,"""广,州""",13700000000,""","""\r\n'),
        ("a row that ends in LF", 0, "1001,张三,18,m,2000-01,北京,13800000000,a@b.c\n"),
    ]
    for what, index, row in cases:
        stored = record(ROUND_TRIP[index])
        for encoding, bom in (("utf-8", True), ("gb18030", False)):
            raw = row.encode(encoding)
            bad = []
            for cut in range(1, len(raw) + 1):
                text = straddling_csv(raw, cut, encoding, bom)
                write_file(os.path.join(work, "cut.csv"), text)
                write_file(os.path.join(work, "cut.txt"), b"")
                imported = program.run(["--import", "cut.csv", "cut.txt"], work)
                got = read_file(os.path.join(work, "cut.txt"))
                # The copies are the same record: the first is kept, the
                # others skipped; a copy read wrong would be another record.
                expected = record(FILLER) + stored
                if imported.returncode != 0 or got != expected:
                    bad.append((cut, imported.returncode, imported.stderr[:200]))
            check(not bad, f"{what} ({encoding}{' with BOM' if bom else ''}) across a block's end: "
                           f"cut at {[b[0] for b in bad]}, first: {bad[:1]}")


# ---- a CSV that LibreOffice saved -------------------------------------------------

SPREADSHEET_ROWS = [
    ("0012", "张三", "18", "m", "2000-01", "北京", "13800000000", "a@b.c"),
    ("1002", "李,明", "19", "f", "2001-02", '上"海"', "13900000000", "b@c.d"),
    ("1003", "\U00020000王五", "20", "m", "1999-12", "广州" + "€", "01370000000", "c@d.e"),
]


def libreoffice_csv(work):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        skip("a CSV saved by a spreadsheet", "LibreOffice (soffice) is not installed")
        return
    home = os.path.join(work, "home")
    os.mkdir(home)
    env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8")
    profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")

    def office(*args):
        try:
            return subprocess.run([soffice, profile, "--headless", "--norestore"] + list(args), cwd=work, env=env,
                                  capture_output=True, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            return None

    data = records(SPREADSHEET_ROWS)
    write_file(os.path.join(work, "class.txt"), data)
    exported = program.run(["--csv", "class.txt", "--output", "class.csv"], work)
    check(exported.returncode == 0, "the records are exported for the spreadsheet")
    # Read as UTF-8, every column text (format 2), so that 0012 keeps its zeros.
    text_columns = "/".join(f"{c}/2" for c in range(1, 9))
    made = office("--infilter=Text - txt - csv (StarCalc):44,34,76,1," + text_columns,
                  "--convert-to", "xlsx", "--outdir", os.path.join(work, "sheet"), "class.csv")
    sheet = os.path.join(work, "sheet", "class.xlsx")
    if not check(made is not None and os.path.exists(sheet), f"LibreOffice makes a spreadsheet of the CSV: {made}"):
        return
    expected = data
    for charset, name in (("76", "UTF-8"), ("GB18030", "GB18030")):
        folder = os.path.join(work, name)
        saved = office("--convert-to", f"csv:Text - txt - csv (StarCalc):44,34,{charset}", "--outdir", folder, sheet)
        csv_file = os.path.join(folder, "class.csv")
        if saved is None or not os.path.exists(csv_file):
            if name == "UTF-8":
                check(False, f"LibreOffice saves the spreadsheet as CSV in UTF-8: {saved}")
            else:
                skip(f"a CSV saved by a spreadsheet in {name}", "LibreOffice did not save it")
            continue
        text = read_file(csv_file)
        if name == "GB18030":
            try:
                as_gb18030 = text.decode("gb18030")
            except UnicodeDecodeError:
                as_gb18030 = None
            if as_gb18030 is None or text == read_file(os.path.join(work, "UTF-8", "class.csv")):
                skip("a CSV saved by a spreadsheet in GB18030", "LibreOffice took GB18030 for another character set")
                continue
        target = f"from-{name}.txt"
        imported = program.run(["--import", csv_file, target], work)
        check(imported.returncode == 0,
              f"the CSV LibreOffice saved in {name} imports ({imported.returncode}, {imported.stderr!r})")
        check(os.path.exists(os.path.join(work, target)) and read_file(os.path.join(work, target)) == expected,
              f"{name}: the records LibreOffice saved are the exported ones")


run_tests((round_trip, rows_cut_at_block_ends, libreoffice_csv), (round_trip,) if windows else None)
finish("import round trip")
