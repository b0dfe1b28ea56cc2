"""Files planted by others beside the data file, or in its place.

Usage: planted_files_test.py PROGRAM   (POSIX only; one case needs root)
- Journals planted by others (another user's, a link, a second name) are left
  alone and the save fails, the data file untouched, the records kept, in the
  C and a UTF-8 locale.
- 1.txt a link to a file not there: a save or an import creates it or says it
  cannot, and ends.
"""
import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, FAILED, NOBODY, ROOT, Program, check, entry, finish, gbk, journal_text, listed,  # noqa: E402
                    read_file, record, records, run_tests, skip, student, write_file)

program = Program(sys.argv[1:])
UTF8 = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
UTF8["LANG"] = "C.UTF-8"
UNTRUSTED = "1.txt-journal 不是本程序写的日志,没有保存"


# Each plants 1.txt-journal saying 0, which would empty 1.txt if it were trusted;
# elsewhere is a folder beside work. Returns what else it planted.
def plant_foreign(work, journal, elsewhere):
    os.chmod(work, 0o1777)
    write_file(journal, journal_text(0, os.path.join(work, "1.txt")))
    os.chown(journal, NOBODY, NOBODY)
    return None


def plant_dangling_link(work, journal, elsewhere):
    os.symlink(os.path.join(elsewhere, "planted"), journal)
    return os.path.join(elsewhere, "planted")


def plant_link_to_a_journal(work, journal, elsewhere):
    write_file(os.path.join(elsewhere, "planted"), journal_text(0, os.path.join(work, "1.txt")))
    os.symlink(os.path.join(elsewhere, "planted"), journal)
    return os.path.join(elsewhere, "planted")


def plant_second_name(work, journal, elsewhere):
    write_file(journal, journal_text(0, os.path.join(work, "1.txt")))
    os.link(journal, os.path.join(elsewhere, "second-name"))
    return os.path.join(elsewhere, "second-name")


def described(path):
    """What a planted file is, to see that it was left alone."""
    if not os.path.lexists(path):
        return None
    status = os.lstat(path)
    body = os.readlink(path) if stat.S_ISLNK(status.st_mode) else read_file(path)
    return (stat.S_IFMT(status.st_mode), status.st_uid, status.st_nlink, status.st_ino, body)


PLANTED = [
    # what, how, root only
    ("a journal of another user in a shared sticky folder", plant_foreign, True),
    ("a journal that is a dangling link into another folder", plant_dangling_link, False),
    ("a journal that is a link to a journal elsewhere", plant_link_to_a_journal, False),
    ("a journal with a second name", plant_second_name, False),
]


def planted_journals(cases_folder):
    for case, plant, root_only in PLANTED:
        if root_only and not ROOT:
            skip(case, "it needs root, to give the journal to another user")
            continue
        for env, encode in ((C, gbk), (UTF8, str.encode)):
            what = f"{case} ({env.get('LC_ALL') or env['LANG']})"
            work, elsewhere = tempfile.mkdtemp(dir=cases_folder), tempfile.mkdtemp(dir=cases_folder)
            data, journal = os.path.join(work, "1.txt"), os.path.join(work, "1.txt-journal")
            old = records([student("1001", "a", "bj"), student("1002", "b", "bj")])
            write_file(data, old)
            pointed = plant(work, journal, elsewhere)
            pointed_before = described(pointed) if pointed else None
            journal_before = described(journal)
            done = program.run([], work, (entry(student("1003", "c", "bj")) + "9\ny\n2\n10\n").encode(), env=env)
            said = encode(f"{FAILED.decode('gb18030')}\n{UNTRUSTED}\n")
            check(said in done.stdout, f"{what}: the save fails and says why")
            check(listed("1003", "c") in done.stdout.partition(said)[2],
                  f"{what}: the records are still listed after the failed save")
            check(read_file(data) == old, f"{what}: 1.txt untouched ({len(read_file(data))} bytes)")
            check(described(journal) == journal_before, f"{what}: the journal is left alone")
            if pointed:
                check(described(pointed) == pointed_before, f"{what}: {pointed} is left alone")


def a_data_file_that_is_a_dangling_link(cases_folder):
    """1.txt a link to a file not there: a save creates it or says it cannot, and ends."""
    for what, args, typed in (("a save", [], (entry(student("1003", "c", "bj")) + "9\ny\n10\n").encode()),
                              ("--import", ["--import", "in.csv"], b"")):
        work = tempfile.mkdtemp(dir=cases_folder)
        os.mkdir(os.path.join(work, "elsewhere"))
        os.symlink("elsewhere/data.txt", os.path.join(work, "1.txt"))
        write_file(os.path.join(work, "in.csv"), b"1003,c,18,m,2000-01,bj,13800000000,a@b.c\r\n")
        try:
            done = program.run(args, work, typed, timeout=10)
        except subprocess.TimeoutExpired:
            check(False, f"{what} into 1.txt, a link to a missing file: still running after 10 s")
            continue
        target = os.path.join(work, "elsewhere", "data.txt")
        stored = os.path.exists(target) and read_file(target) == record(student("1003", "c", "bj"))
        said = done.returncode != 0 or FAILED in done.stdout or gbk("文件打开错误") in done.stdout
        check(stored or said,
              f"{what} into 1.txt, a link to a missing file: stored in the link's target, or said it failed")


run_tests([planted_journals, a_data_file_that_is_a_dangling_link])
finish("planted files")
