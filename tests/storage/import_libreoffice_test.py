"""--import of class lists as LibreOffice saves them: a sheet with a Chinese
header in another order than the record's and an extra column (班级), its
学号 and phone cells typed as text, saved as CSV in UTF-8 and in GBK and as
"Unicode text" (UTF-16 LE, tabs).

Usage: import_libreoffice_test.py PROGRAM
       import_libreoffice_test.py --windows WINE_SH PREFIX PROGRAM.exe
The sheet is written here as a flat ODF file and converted by soffice; the
files it saved once are kept in libreoffice/ and imported too, so that they
are checked where soffice is missing (the test then ends as skipped, 77,
when they pass; KEEP_SAVED=FOLDER copies the files saved now there, to
renew them). Each is imported in the C and a UTF-8 locale (under wine,
its locale), the records compared field by field, and the column left out
named on standard error.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import DEADLINE, Program, check, failures, finish, gbk, read_file, record, run_tests, skip  # noqa: E402

program = Program(sys.argv[1:])
windows = program.windows
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libreoffice")
SKIPPED = 77

# The sheet: its header in another order, 班级 where no field is; the cells
# of the third column on (年龄) are numbers, the others text.
SHEET = [
    ("姓名", "学号", "班级", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址"),
    ("张三", "0012", "一班", "18", "男", "2000-01", "北京", "13800000000", "a@b.c"),
    ("李,明", "1002", "二班", "19", "女", "2001-02", '上"海"', "01390000000", "b@c.d"),
    ("王五", "20260003", "三班", "20", "m", "1999-12-31", "广州天河", "13700000000", "w@x.cn"),
]
NUMBER_COLUMNS = {"年龄"}
RECORD_ORDER = ("学号", "姓名", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址")
LEFT_OUT = SHEET[0].index("班级") + 1

# How each file is saved: the filter's options are the separator, the quote
# and the character set (76 UTF-8, 85 GBK, 65535 UTF-16 LE with its mark).
SAVED_AS = [
    ("class-utf8.csv", "csv", "44,34,76"),
    ("class-gbk.csv", "csv", "44,34,85"),
    ("class-unicode.txt", "txt", "9,34,65535"),
]


def expected_records():
    columns = [SHEET[0].index(name) for name in RECORD_ORDER]
    return b"".join(record([row[c] for c in columns]) for row in SHEET[1:])


def cell(text, number):
    if number:
        return f'<table:table-cell office:value-type="float" office:value="{text}"><text:p>{text}</text:p></table:table-cell>'
    return f'<table:table-cell office:value-type="string"><text:p>{escape(text)}</text:p></table:table-cell>'


def flat_sheet():
    rows = "".join(
        "<table:table-row>" + "".join(cell(text, r > 0 and SHEET[0][c] in NUMBER_COLUMNS) for c, text in enumerate(row))
        + "</table:table-row>\n" for r, row in enumerate(SHEET))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
            ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
            ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"'
            ' office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            '<office:body><office:spreadsheet><table:table table:name="class">\n'
            + rows + '</table:table></office:spreadsheet></office:body></office:document>\n')


def imports_as_the_sheet(work, path, what):
    """Imports path in each locale, and checks the records and what is said."""
    name = os.path.basename(path)
    shutil.copyfile(path, os.path.join(work, name))
    for locale in ["C.UTF-8"] if windows else ["C", "C.UTF-8"]:
        target = f"{name}-{locale}.txt"
        imported = program.run(["--import", name, target], work, env=dict(os.environ, LC_ALL=locale))
        utf8 = locale == "C.UTF-8" and not windows

        def said(text):
            return text.encode() if utf8 else gbk(text)
        check(imported.returncode == 0, f"{what}, {locale}: imports ({imported.returncode}, {imported.stderr!r})")
        check(imported.stderr == said(f"student-info: {name}: 没有导入第{LEFT_OUT}列(班级)\n"),
              f"{what}, {locale}: the column 班级 is named as left out: {imported.stderr!r}")
        check(imported.stdout.replace(b"\r\n", b"\n") == said(f"{name}: 已导入{len(SHEET) - 1}条记录到{target}\n"),
              f"{what}, {locale}: says how many: {imported.stdout!r}")
        if not os.path.exists(os.path.join(work, target)):
            continue
        got = read_file(os.path.join(work, target))
        expected = expected_records()
        for i in range(len(SHEET) - 1):
            for f in range(8):
                at = i * 160 + f * 20
                check(got[at:at + 20] == expected[at:at + 20],
                      f"{what}, {locale}: {RECORD_ORDER[f]} of row {i + 2} is {got[at:at + 20]!r}")
        check(got == expected, f"{what}, {locale}: the records are the sheet's rows, byte for byte")


def saved_files(work):
    """The files kept from an earlier run of soffice."""
    for name, _, options in SAVED_AS:
        imports_as_the_sheet(work, os.path.join(FIXTURES, name), f"{name} kept ({options})")


def office_run(soffice, work, profile, args):
    env = dict(os.environ, HOME=os.path.join(work, "home"), LC_ALL="C.UTF-8")
    try:
        return subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore"] + args,
                              cwd=work, env=env, capture_output=True, timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        return None


def saved_now(work):
    """The sheet saved by this machine's soffice; False when there is none."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        skip("files saved by LibreOffice now", "soffice is not installed")
        return False
    os.mkdir(os.path.join(work, "home"))
    with open(os.path.join(work, "class.fods"), "w", encoding="utf-8") as f:
        f.write(flat_sheet())
    with tempfile.TemporaryDirectory(prefix="student-info-office-") as profile:
        for name, kind, options in SAVED_AS:
            folder = os.path.join(work, name + ".out")
            made = office_run(soffice, work, profile, ["--convert-to", f"{kind}:Text - txt - csv (StarCalc):{options}",
                                                       "--outdir", folder, "class.fods"])
            path = os.path.join(folder, "class." + kind)
            if not check(made is not None and os.path.exists(path), f"soffice saves the sheet as {name}: {made}"):
                continue
            os.rename(path, os.path.join(folder, name))
            if os.environ.get("KEEP_SAVED"):
                shutil.copyfile(os.path.join(folder, name), os.path.join(os.environ["KEEP_SAVED"], name))
            imports_as_the_sheet(work, os.path.join(folder, name), f"{name} saved now ({options})")
    return True


found = []


def saved_by_office(work):
    found.append(saved_now(work))


run_tests((saved_files, saved_by_office))
if not failures and found == [False]:
    print("import libreoffice: the kept files pass; skipped: soffice is not installed")
    sys.exit(SKIPPED)
finish("import libreoffice")
