"""--import reads a class list in every encoding a spreadsheet saves it in,
with commas or tabs, and refuses what is none of them.

Usage: import_encodings_test.py PROGRAM
       import_encodings_test.py --windows WINE_SH PREFIX PROGRAM.exe
- One table, written in UTF-8 with and without a byte order mark, in
  GB18030, in UTF-16 LE and BE with their marks, each with commas and with
  tabs (Excel's "Unicode text" among them): imported, in the C and a UTF-8
  locale, and compared field by field with what --csv gives back.
- A UTF-16 file's line numbers are its lines'.
- UTF-16 without its mark, a lone surrogate, an odd last byte, Latin-1, a
  zero byte, a binary file: refused as no text, the data file untouched.
- A well-formed character that GB18030 has no form for: its cell's fault.
- The template in docs/ imports.
- A UTF-16 file of many rows, and one endless line, in little memory (not
  under wine, nor for a sanitized build).
"""
import csv
import io
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Program, check, finish, gbk, read_file, record, records, run_tests, write_file  # noqa: E402

program = Program(sys.argv[1:])
windows = program.windows
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "导入模板.csv")

# Beyond GBK, a four-byte character and the euro sign; wine has code page 936
# only, which holds neither (see csv_test.py).
FOUR = "王" if windows else "\U00020000"
EURO = "五" if windows else "€"

HEADER = ("学号", "姓名", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址")
TABLE = [
    ("20260001", "张三", "15", "男", "2011-09-01", "北京市海淀区1号", "13800000000", "zhangsan@example.cn"),
    ("20260002", "李" + FOUR, "16", "女", "2010-03-15", "上海,浦东", "13900000000", "l" + EURO + "@b.c"),
    ("20260003", '王"五"', "15", "m", "2011-12", "广州天河", "01370000000", "w@c.d"),
    ("1004", "abc", "17", "f", "2009-01", "深圳", "13600000000", "x@y.z"),
]

ENCODINGS = [
    ("UTF-8", lambda text: text.encode("utf-8")),
    ("UTF-8 with its mark", lambda text: text.encode("utf-8-sig")),
    ("GB18030", lambda text: text.encode("gb18030")),
    ("UTF-16 LE", lambda text: b"\xff\xfe" + text.encode("utf-16-le")),
    ("UTF-16 BE", lambda text: b"\xfe\xff" + text.encode("utf-16-be")),
]

NO_TEXT = [
    ("UTF-16 LE without its mark", "1001,张三\r\n".encode("utf-16-le")),
    ("UTF-16 BE without its mark", "1001,张三\r\n".encode("utf-16-be")),
    ("a lone high surrogate", b"\xff\xfe" + "1001,张".encode("utf-16-le") + b"\x3d\xd8" + ",3\r\n".encode("utf-16-le")),
    ("a lone low surrogate", b"\xfe\xff" + "1001,".encode("utf-16-be") + b"\xdc\x00" + "\n".encode("utf-16-be")),
    ("a high surrogate at the end", b"\xff\xfe" + "1001,a".encode("utf-16-le") + b"\x00\xd8"),
    ("an odd last byte", b"\xff\xfe" + "1001,a\n".encode("utf-16-le") + b"\n"),
    ("Latin-1", "1001,José,15,m,2011-09,Café,13800000000,a@b.c\n".encode("latin-1")),
    ("Latin-1 after UTF-8", "1001,张三\n".encode() + "1002,José\n".encode("latin-1")),
    ("a zero byte", "1001,张三,15,男\x00,2011-09,北京,13800000000,a@b.c\r\n".encode()),
    ("a binary file", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(256))),
]


def locales():
    return ["C.UTF-8"] if windows else ["C", "C.UTF-8"]


def said(text, locale):
    """What the program writes of text: UTF-8 in a UTF-8 locale, GBK in the C
    locale and under wine (its redirected output carries GBK)."""
    return text.encode() if locale == "C.UTF-8" and not windows else gbk(text)


def table_text(rows, separator):
    out = io.StringIO()
    writer = csv.writer(out, delimiter=separator, lineterminator="\r\n")
    writer.writerows(rows)
    return out.getvalue()


def exported_rows(work, data_file, locale):
    """The rows --csv gives back for a data file, its header left out."""
    exported = program.run(["--csv", data_file], work, env=dict(os.environ, LC_ALL=locale))
    check(exported.returncode == 0, f"--csv exports {data_file}")
    return list(csv.reader(io.StringIO(exported.stdout.decode("utf-8-sig"), newline="")))[1:]


def each_encoding_and_separator(work):
    for locale in locales():
        env = dict(os.environ, LC_ALL=locale)
        for name, encode in ENCODINGS:
            for separator, separated in ((",", "commas"), ("\t", "tabs")):
                what = f"{name} with {separated}, {locale}"
                write_file(os.path.join(work, "class.csv"), encode(table_text([HEADER] + TABLE, separator)))
                target = "imported.txt"
                if os.path.exists(os.path.join(work, target)):
                    os.remove(os.path.join(work, target))
                imported = program.run(["--import", "class.csv", target], work, env=env)
                check(imported.returncode == 0 and imported.stderr == b"",
                      f"{what}: imports ({imported.returncode}, {imported.stderr!r})")
                check(imported.stdout.replace(b"\r\n", b"\n")
                      == said(f"class.csv: 已导入{len(TABLE)}条记录到{target}\n", locale),
                      f"{what}: says how many: {imported.stdout!r}")
                if not os.path.exists(os.path.join(work, target)):
                    continue
                back = exported_rows(work, target, locale)
                check(len(back) == len(TABLE), f"{what}: {len(back)} records")
                for row, expected in zip(back, TABLE):
                    for column, (got, wanted) in enumerate(zip(row, expected)):
                        check(got == wanted, f"{what}: {HEADER[column]} of {expected[0]} is {got!r}, not {wanted!r}")
                check(read_file(os.path.join(work, target)) == records(TABLE), f"{what}: the records, byte for byte")


def utf16_line_numbers(work):
    rows = [",".join(row) for row in TABLE[:1]]
    text = "\r\n".join(rows + ["", '1003,王"五,15,m,2011-12,广州,01370000000,w@c.d'] + rows) + "\r\n"
    for name, encode in ENCODINGS[3:]:
        write_file(os.path.join(work, "class.csv"), encode(text))
        imported = program.run(["--import", "class.csv"], work)
        first = imported.stderr.split(b"\n")[0]
        check(imported.returncode == 1 and first.startswith(gbk("student-info: class.csv:3: ")),
              f"{name}: the bad row is told by its line: {imported.returncode} {imported.stderr!r}")
        check(not os.path.exists(os.path.join(work, "1.txt")), f"{name}: nothing imported")


def no_text_refused(work):
    kept = record(TABLE[3])
    for locale in locales():
        env = dict(os.environ, LC_ALL=locale)
        for what, data in NO_TEXT:
            write_file(os.path.join(work, "class.csv"), data)
            write_file(os.path.join(work, "1.txt"), kept)
            imported = program.run(["--import", "class.csv"], work, env=env)
            check(imported.returncode == 1 and imported.stdout == b""
                  and imported.stderr == said("student-info: class.csv: 不是UTF-8、UTF-16或GB18030文本\n", locale),
                  f"{what}, {locale}: refused as no text: {imported.returncode} {imported.stderr!r}")
            check(read_file(os.path.join(work, "1.txt")) == kept, f"{what}, {locale}: the data file is as it was")
            os.remove(os.path.join(work, "1.txt"))
            imported = program.run(["--import", "class.csv"], work, env=env)
            check(imported.returncode == 1 and not os.path.exists(os.path.join(work, "1.txt")),
                  f"{what}, {locale}: no data file made")


def unconvertible_character_told(work):
    # U+E794, of the private use area, which GB18030 now gives to a character
    # of its own and glibc maps no more: well-formed text that cannot be
    # stored, told as its cell's fault, in UTF-8 and in UTF-16.
    row = "20260001,张\ue794三,15,男,2011,北京,13800000000,a@b.c\r\n"
    for what, data in (("UTF-8", row.encode("utf-8")), ("UTF-16", "\ufeff".encode("utf-16-le") + row.encode("utf-16-le"))):
        for locale in locales():
            env = dict(os.environ, LC_ALL=locale)
            write_file(os.path.join(work, "class.csv"), data)
            imported = program.run(["--import", "class.csv"], work, env=env)
            check(imported.returncode == 1 and imported.stdout == b""
                  and imported.stderr == said("student-info: class.csv:1: 第2列(姓名)含有无法识别的字符\n"
                                              "student-info: class.csv: 1行有问题,没有导入任何记录\n", locale)
                  and not os.path.exists(os.path.join(work, "1.txt")),
                  f"{what}, {locale}: a character without a GB18030 form: {imported.returncode} {imported.stderr!r}")


def template_imports(work):
    template = read_file(TEMPLATE)
    check(template.startswith(b"\xef\xbb\xbf"), "the template starts with UTF-8's byte order mark")
    check(template.count(b"\n") == template.count(b"\r\n") == 2, "the template's two lines end in CR LF")
    header = template.decode("utf-8-sig").split("\r\n")[0]
    check(header == ",".join(HEADER), f"the template's header names the columns: {header}")
    write_file(os.path.join(work, "模板.csv"), template)
    for locale in locales():
        imported = program.run(["--import", "模板.csv", f"{locale}.txt"], work, env=dict(os.environ, LC_ALL=locale))
        check(imported.returncode == 0 and imported.stderr == b"",
              f"{locale}: the template imports ({imported.returncode}, {imported.stderr!r})")
        check(read_file(os.path.join(work, f"{locale}.txt")) == record(TABLE[0]),
              f"{locale}: the template's example is the record of its row")


# ---- memory ----------------------------------------------------------------------

# Runs the program as a child of its own, so that the peak is the program's alone
# (as import_memory_test.py measures it).
MEASURE = """import resource, subprocess, sys
result = subprocess.run(sys.argv[2:], cwd=sys.argv[1], capture_output=True)
print(result.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.stdout.flush()
sys.stderr.buffer.write(result.stdout + result.stderr)
"""
MIB = 1 << 20


def measured_run(work, args):
    measured = subprocess.run([sys.executable, "-c", MEASURE, work] + program.command + args,
                              capture_output=True, env=program.env, timeout=600)
    status, peak = (int(word) for word in measured.stdout.split())
    return status, peak, measured.stderr


def utf16_in_little_memory(work):
    rows = 200000
    path = os.path.join(work, "large.csv")
    with open(path, "wb") as f:
        f.write(b"\xff\xfe")
        for start in range(0, rows, 10000):
            text = "".join(f"{i}\t学生{i % 1000}{FOUR}\t18\t男\t2000-01\t北京\t{13800000000 + i}\ts{i}@x.cn\r\n"
                           for i in range(start, start + 10000))
            f.write(text.encode("utf-16-le"))
    status, peak, _ = measured_run(work, ["--import", "large.csv", "large.txt"])
    check(status == 0 and os.path.getsize(os.path.join(work, "large.txt")) == rows * 160,
          f"{rows} rows of UTF-16 import: {status}")
    if not program.sanitized():
        check(peak <= 16 * 1024, f"the peak memory of a UTF-16 import is {peak} KiB, at most 16 MiB")
    os.remove(os.path.join(work, "large.txt"))

    # One line of 64 MB, each of its characters a surrogate pair cut by
    # every block end there is.
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + b"a\x00")
        piece = ("\U00020000" * (MIB // 4)).encode("utf-16-le")
        for _ in range(64):
            f.write(piece)
    status, peak, said_then = measured_run(work, ["--import", "large.csv"])
    check(status == 1 and said_then.startswith(gbk("student-info: large.csv:1: ")),
          f"a 64 MB line of UTF-16 is refused as a bad row: {status} {said_then[:200]!r}")
    check(not os.path.exists(os.path.join(work, "1.txt")), "a 64 MB line of UTF-16: no data file made")
    if not program.sanitized():
        check(peak <= 16 * 1024, f"the peak memory of a 64 MB line of UTF-16 is {peak} KiB, at most 16 MiB")


run_tests((each_encoding_and_separator, utf16_line_numbers, no_text_refused, unconvertible_character_told,
           template_imports, utf16_in_little_memory),
          (each_encoding_and_separator, utf16_line_numbers, no_text_refused, template_imports) if windows else None)
finish("import encodings")
