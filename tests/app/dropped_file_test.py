"""A data file dropped on the program: its one argument is the file's full
path, in a folder whose name holds a space and Chinese characters.

Usage: dropped_file_test.py PROGRAM
       dropped_file_test.py --windows WINE_SH PREFIX PROGRAM.exe
- The file is edited as with --edit: named with its records before the first
  menu, and saved where it is.
- A missing one is named as made by the save, which makes it there.
- A CSV file is not opened: standard error points to --import, status 2.
Under wine the path is the one Windows gives (Z:\\...), backslashes and all.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (STORED, Program, check, entry, finish, gbk, read_file, records, run_tests,  # noqa: E402
                    student, write_file)

program = Program(sys.argv[1:])
windows = program.windows


def dropped(path):
    """The argument the system gives for a file dropped on the program, as text."""
    return "Z:" + path.replace("/", "\\") if windows else path


def native(path):
    """A name as the program is given it: on Linux the bytes of a GBK system,
    which the C locale shows as they are; wine takes UTF-8."""
    return path if windows else path.encode("gb18030")


def folder_in(work):
    folder = os.path.join(work, "三年级 资料")
    os.mkdir(native(folder))
    return folder


def run(path, typed, cwd):
    """The program given the full path alone, run in another folder."""
    return program.run([native(dropped(path))], cwd, gbk(typed))


def a_dropped_data_file_is_edited(work):
    path = os.path.join(folder_in(work), "3班.txt")
    mine = [student("1001"), student("1002", "李明")]
    write_file(native(path), records(mine))
    added = student("1003", "王五")
    result = run(path, "7\n1001\n" + entry(added) + "9\ny\n10\n", work)
    check(result.returncode == 0, f"the edit of a dropped file ends well ({result.returncode}, {result.stderr!r})")
    header = gbk(f"正在编辑{dropped(path)},共2条记录\n")
    check(result.stdout.startswith(header), f"it names the file and its 2 records first: {result.stdout[:120]!r}")
    check(STORED in result.stdout and result.stderr == b"", "its save is stored, and nothing is said on standard error")
    check(read_file(native(path)) == records([mine[1], added]), "the file dropped holds the table, where it was")


def a_missing_dropped_file_is_made_by_the_save(work):
    path = os.path.join(folder_in(work), "新班级.txt")
    added = student("1003", "王五")
    result = run(path, entry(added) + "9\ny\n10\n", work)
    check(result.returncode == 0 and result.stdout.startswith(gbk(f"{dropped(path)}不存在,保存时新建\n")),
          f"a missing file is named as made by the save: {result.stdout[:120]!r}")
    check(os.path.exists(native(path)) and read_file(native(path)) == records([added]),
          "the save makes it, where it was named")


def a_dropped_csv_file_points_to_import(work):
    path = os.path.join(folder_in(work), "名单.CSV")
    text = "1003,王五,20,m,1999-12,广州,13700000000,c@d.e\r\n".encode()
    write_file(native(path), text)
    result = run(path, "10\n", work)
    name = dropped(path)
    check(result.returncode == 2, f"a dropped CSV file gives status 2 ({result.returncode})")
    check(result.stderr.replace(b"\r\n", b"\n") ==
          gbk(f"student-info: {name}: 这是CSV文件,要导入请用 student-info --import {name}\n"),
          f"standard error points to --import: {result.stderr!r}")
    check(result.stdout == b"" and read_file(native(path)) == text, "nothing is shown, the CSV file is as it was")
    made = os.listdir(native(work)) + os.listdir(native(os.path.dirname(path)))
    check(made == [native("三年级 资料"), native("名单.CSV")], f"and no file is made: {made}")


run_tests([a_dropped_data_file_is_edited, a_missing_dropped_file_is_made_by_the_save,
           a_dropped_csv_file_points_to_import])
finish("dropped file")
