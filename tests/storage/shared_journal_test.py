"""The journal against files moved in during a save, and between the users of
one shared data file.

Usage: shared_journal_test.py PROGRAM   (POSIX only; the cases of two users need root)
- Another file moved over 1.txt while a save writes: the save fails and says
  so; the next save takes the journal for another file's and cuts nothing.
- In a sticky shared folder, a save of one user killed half way: the readers
  show only the finished saves, and the next save of either user undoes it
  and succeeds, also where it may not remove the other's journal.
- A journal the reader cannot read or trust is told of, status 1.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (FAILED, NOBODY, ROOT, STORED, TRACED, Held, Program, check, class_list_csv, entry,  # noqa: E402
                    finish, gbk, journal_text, read_file, records, run_tests, skip, student, write_file)

program = Program(sys.argv[1:])
REPLACED = gbk("1.txt: 保存时文件被另一个程序换掉了")
UNCONFIRMED = gbk("student-info: 1.txt: 有一个无法确认的保存日志1.txt-journal,结果可能包含没有完成的保存\n")
OWNER, OTHER = 65533, NOBODY  # B owns the data file; A is another user who may write it


def saved(number, name):
    """The dialogue typing one record and saving it."""
    return gbk(entry(student(number, name)) + "9\ny\n10\n")


def as_user(uid):
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]


def run_as(uid, args, cwd, typed=b""):
    return subprocess.run(as_user(uid) + program.command + args, input=typed, cwd=cwd, env=program.env,
                          capture_output=True, timeout=120)


def a_file_moved_in_during_a_save_is_not_cut(work):
    data, moved_in = os.path.join(work, "1.txt"), os.path.join(work, "y.txt")
    mine = records(student(f"100{i}", "张三") for i in range(3))
    theirs = records(student(f"200{i}", "李明") for i in range(10))
    write_file(data, mine)
    write_file(moved_in, theirs)
    # The save stops once its journal is on disk, and y.txt is moved over 1.txt.
    saver = Held(program.command, work, "fsync", 1, os.path.join(work, "trace"), saved("1009", "王五"))
    if not check(saver.stopped(), "the save stops with its journal written"):
        return
    os.rename(moved_in, data)
    saver.resume()
    check(saver.ended() == 0 and FAILED + b"\n" + REPLACED + b"\n" in saver.out,
          f"a save whose file was replaced while it wrote says so: {saver.out[-200:].decode('gb18030', 'replace')!r}")
    check(read_file(data) == theirs, "the file moved in is untouched")
    done = program.run([], work, saved("1008", "赵六"))
    check(STORED in done.stdout, "the next save stores")
    check(read_file(data) == theirs + records([student("1008", "赵六")]),
          "the next save takes the journal for another file's: it cuts nothing and appends")
    check(not os.path.exists(data + "-journal"), "the stale journal is gone")
    check(program.run(["--check"], work).returncode == 0, "--check finds the file sound")


def shared_folder(work):
    """A sticky folder anyone may write, with B's 1.txt that anyone may write."""
    os.chmod(work, 0o755)
    shared = os.path.join(work, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    data = os.path.join(shared, "1.txt")
    write_file(data, records(student(f"100{i}", "张三") for i in range(2)))
    os.chown(data, OWNER, OWNER)
    os.chmod(data, 0o666)
    return shared, data


def killed_import_of_another_user(shared, data):
    """A's import killed at the sync of its records: they are in 1.txt, its journal beside."""
    write_file(os.path.join(shared, "class.csv"), class_list_csv([student("3001", "孙七"), student("3002", "周八")]))
    os.chmod(os.path.join(shared, "class.csv"), 0o644)
    before = read_file(data)
    done = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "inject=fsync:signal=KILL:when=3"]
                          + as_user(OTHER) + program.command + ["--import", "class.csv"],
                          cwd=shared, env=TRACED, capture_output=True, timeout=120)
    journal = data + "-journal"
    return done.returncode != 0 and len(read_file(data)) > len(before) and os.path.exists(journal), before


def a_killed_save_of_one_user_blocks_no_other(work):
    if not ROOT:
        skip("a killed save in a shared folder", "it needs root, to run as two users")
        return
    shared, data = shared_folder(work)
    cut_short, before = killed_import_of_another_user(shared, data)
    if not check(cut_short, "the other user's import is killed with its records written and its journal there"):
        return
    journal = os.stat(data + "-journal")
    check(journal.st_uid == OTHER and journal.st_mode & 0o777 == 0o606,
          f"the journal is its maker's, writable by all who may write 1.txt: {oct(journal.st_mode)}")
    read = run_as(OWNER, ["--check"], shared)
    check(read.returncode == 1 and gbk("一次没有完成的保存") in read.stdout,
          "the owner's --check names the unfinished save")
    listed = run_as(OWNER, ["--list"], shared)
    check(gbk("3001") not in listed.stdout, "the owner's --list leaves the unfinished save out")
    first = run_as(OWNER, [], shared, saved("1005", "王五"))
    check(STORED in first.stdout, f"the owner's save succeeds: {first.stdout[-120:].decode('gb18030', 'replace')!r}")
    check(read_file(data) == before + records([student("1005", "王五")]),
          "the owner's save undid the cut-short import before its own")
    left = os.stat(data + "-journal") if os.path.exists(data + "-journal") else None
    check(left is None or left.st_size == 0, "a journal it may not remove is left empty")
    second = run_as(OTHER, [], shared, saved("1006", "赵六"))
    check(STORED in second.stdout,
          f"the other user's save succeeds: {second.stdout[-120:].decode('gb18030', 'replace')!r}")
    check(read_file(data) == before + records([student("1005", "王五"), student("1006", "赵六")]),
          "both saves are in the file")
    check(run_as(OWNER, ["--check"], shared).returncode == 0, "--check finds the file sound")


def readers_tell_of_a_journal_they_cannot_confirm(work):
    if not ROOT:
        skip("journals the readers cannot confirm", "it needs root, to give files to other users")
        return
    os.chmod(work, 0o755)
    for case, mode in (("a journal of a user who may not write 1.txt", 0o644),
                       ("a journal the reader may not read", 0o600)):
        data = os.path.join(work, "1.txt")
        write_file(data, records(student(f"100{i}", "张三") for i in range(2)))
        os.chown(data, OWNER, OWNER)
        os.chmod(data, 0o644)
        journal = data + "-journal"
        write_file(journal, journal_text(0, data))
        os.chown(journal, OTHER, OTHER)
        os.chmod(journal, mode)
        for reader, shown in (("--list", "1001"), ("--csv", "1001"), ("--check", "1.txt: 共2条记录")):
            done = run_as(OWNER, [reader], work)
            check(done.returncode == 1 and UNCONFIRMED in done.stderr and gbk(shown) in done.stdout,
                  f"{case}: {reader} shows the records, tells of the journal, status 1 "
                  f"({done.returncode}, {done.stderr.decode('gb18030', 'replace')!r})")
        os.remove(journal)


run_tests([a_file_moved_in_during_a_save_is_not_cut, a_killed_save_of_one_user_blocks_no_other,
           readers_tell_of_a_journal_they_cannot_confirm])
finish("shared journals")
