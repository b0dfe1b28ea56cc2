"""Power loss during a save, an --edit save or an export: their system calls,
traced, are replayed in a small model of a file system, and every state a
crash may leave is looked at.

Usage: power_loss_test.py PROGRAM   (POSIX only)
In the model a crash keeps, of each file, its contents as of its last fsync or
any later one, and of each folder, each entry as of the folder's last fsync or
as it is now. At every call every state a crash may leave must hold whole
data: the old records and either the new ones or a journal that undoes them;
for an --edit save the old file or the new one, and whenever the new one,
1.txt.bak the old one (a link or a copy, a link of that name replaced, never
followed); the old OUT or the new CSV (through a link, written into as a
shell's > would, also a first part of the CSV). Once the program reported
success, only the new data.
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (STORED, Program, check, entry, finish, journal_text, leftovers, read_file, record,  # noqa: E402
                    records, run_tests, student, write_file)
from crash_model import CrashModel, after_journal, every_call, first_wrong, replay, shown  # noqa: E402

program = Program(sys.argv[1:])

SAVE_CASES = [
    # what, 1.txt before (None: missing), the length its journal notes, the records typed
    ("a save appending to 1.txt", record(student("1001", "a", "bj")), None, [("1002", "b"), ("1003", "c")]),
    ("a save creating 1.txt", None, None, [("1002", "b")]),
    ("a save that first undoes a cut-short one",
     record(student("1001", "a", "bj")) + record(student("9999", "x", "bj"))[:100],
     160, [("1002", "b"), ("1003", "c")]),
]


def power_loss_during_a_save(cases_folder):
    for case, before, journal, typed in SAVE_CASES:
        work = tempfile.mkdtemp(dir=cases_folder)
        data, journal_path = os.path.join(work, "1.txt"), os.path.join(work, "1.txt-journal")
        if before is not None:
            write_file(data, before)
        if journal is not None:
            journal = journal_text(journal, data)
            write_file(journal_path, journal)
        old = after_journal(before, journal)
        new = records(student(n, name, "bj") for n, name in typed)
        model = CrashModel([work], work)
        session = "".join(entry(student(n, name, "bj")) for n, name in typed) + "9\ny\n10\n"
        done, lines = every_call(program, [], work, session.encode())

        def verdict(state, reported):
            after = after_journal(state.get(data), state.get(journal_path))
            if after == old + new or (after == old and not reported):
                return None
            return (f"1.txt of {len(after)} bytes after the journal is applied (old {len(old)}, "
                    f"{'needed' if reported else 'or'} {len(old + new)}), journal "
                    f"{state.get(journal_path)!r}" + (", after the save was reported" if reported else ""))

        reported = replay(case, lines, model, verdict, STORED)
        made = [shown(line) for line in lines if "O_CREAT" in line and "1.txt-journal'" in shown(line)]
        check(made and all(re.search(r"\bO_EXCL\b.*, 0600\) = \d", m) and "O_NOFOLLOW" in m for m in made),
              f"{case}: the journal is made new, never through a link, private: {made}")
        check(done.returncode == 0 and reported, f"{case}: exit {done.returncode}, reported stored: {reported}")
        wrong = first_wrong(model, verdict, True)
        check(not wrong, f"{case}: when the program ended, a crash may leave {wrong}")
        check(read_file(data) == old + new and not os.path.exists(journal_path),
              f"{case}: 1.txt holds the old and new records, no journal left")
        check(model.contents[model.now[work]["1.txt"]][-1] == read_file(data),
              f"{case}: the model's replay matches the disk")


A, B, C = (record(student(n, name, "bj")) for n, name in (("1001", "a"), ("1002", "b"), ("1003", "c")))
NO_LINKS = ["-e", "inject=linkat:error=EPERM"]  # as on a file system without hard links
EDIT_CASES = [
    # what, 1.txt before (None: missing), 1.txt.bak before ("link": a link to
    # victim.txt), what is typed, the new 1.txt, strace's faults
    ("an --edit save", A + B + C, None, "7\n1001\n", B + C, []),
    ("an --edit save over an older backup", A + B, A, "7\n1002\n", A, []),
    ("an --edit save where 1.txt.bak is a link", A + B, "link", "7\n1001\n", B, []),
    ("an --edit save where no hard link can be made", A + B + C, A, "7\n1003\n", A + B, NO_LINKS),
    ("an --edit save creating 1.txt", None, None, entry(student("1003", "c", "bj")), C, []),
]
VICTIM = b"the file a link named 1.txt.bak leads to"


def power_loss_during_an_edit_save(cases_folder):
    for case, before, backup_before, typed, new, faults in EDIT_CASES:
        work = tempfile.mkdtemp(dir=cases_folder)
        data, backup, victim = (os.path.join(work, name) for name in ("1.txt", "1.txt.bak", "victim.txt"))
        if before is not None:
            write_file(data, before)
        if backup_before == "link":
            write_file(victim, VICTIM)
            os.symlink("victim.txt", backup)
        elif backup_before is not None:
            write_file(backup, backup_before)
        inode = os.stat(data).st_ino if before is not None else None
        earlier = None if backup_before == "link" else backup_before
        model = CrashModel([work], work)
        done, lines = every_call(program, ["--edit"], work, (typed + "9\ny\n10\n").encode(), faults)

        def verdict(state, reported):
            got, kept = state.get(data), state.get(backup)
            if backup_before == "link" and state.get(victim) != VICTIM:
                return f"victim.txt as {state.get(victim)!r}"
            # A missing 1.txt is first made empty, to be locked.
            if got in (before, b"" if before is None else before) and not reported:
                if kept in (earlier, before):
                    return None
                return f"the old 1.txt beside a 1.txt.bak of {None if kept is None else len(kept)} bytes"
            if got != new:
                return f"1.txt as {None if got is None else len(got)} bytes (old {before!r:.20}, new {len(new)})"
            if kept != before:
                return f"the new 1.txt beside a 1.txt.bak of {None if kept is None else len(kept)} bytes"
            return None

        reported = replay(case, lines, model, verdict, STORED)
        check(done.returncode == 0 and reported, f"{case}: exit {done.returncode}, reported stored: {reported}")
        wrong = first_wrong(model, verdict, True)
        check(not wrong, f"{case}: when the program ended, a crash may leave {wrong}")
        check(read_file(data) == new and not leftovers(work), f"{case}: 1.txt is new, no new file left")
        if before is None:
            check(not os.path.lexists(backup), f"{case}: no 1.txt.bak for a file that was not there")
            continue
        check(not os.path.islink(backup) and read_file(backup) == before, f"{case}: 1.txt.bak is the old 1.txt")
        check((os.stat(backup).st_ino == inode) == (not faults),
              f"{case}: 1.txt.bak is {'a copy' if faults else 'the old file itself'}")
        if backup_before == "link":
            check(read_file(victim) == VICTIM, f"{case}: the file the link led to is untouched")
        if faults:
            check(any(line.split("(")[0].endswith("linkat") and "EPERM" in line for line in lines),
                  f"{case}: the hard link was tried and refused")


EXPORT_CASES = [
    # what, OUT, the file that takes the CSV, whether it exists before, whether
    # it is written into as a shell's > would (emptied, then the CSV's first
    # bytes) rather than replaced all at once
    ("an export replacing OUT", "out/list.csv", "out/list.csv", True, False),
    ("an export creating OUT", "out/new.csv", "out/new.csv", False, False),
    ("an export through a link", "out/link.csv", "target/list.csv", True, True),
]


def power_loss_during_an_export(cases_folder):
    for case, out, written, existing, into in EXPORT_CASES:
        work = tempfile.mkdtemp(dir=cases_folder)
        os.mkdir(os.path.join(work, "out"))
        os.mkdir(os.path.join(work, "target"))
        write_file(os.path.join(work, "1.txt"), records([student("1001", "a", "bj"), student("1002", "b", "bj")]))
        target = os.path.join(work, written)
        old = b"an old export, longer than the new one\r\n" * 10 if existing else None
        if existing:
            write_file(target, old)
        if written != out:
            os.symlink("../target/list.csv", os.path.join(work, out))
        csv = program.run(["--csv"], work).stdout
        model = CrashModel([work, os.path.join(work, "out"), os.path.join(work, "target")], work)
        done, lines = every_call(program, ["--csv", "--output", out], work, b"")

        def verdict(state, finished):
            got = state.get(target)
            part_written = into and got is not None and csv.startswith(got)
            if got == csv or ((got == old or part_written) and not finished):
                return None
            shown_got = "no file" if got is None else f"{len(got)} bytes {got[:30]!r}"
            return f"{written} as {shown_got} (old {old!r}, new CSV of {len(csv)} bytes)"

        replay(case, lines, model, verdict)
        check(done.returncode == 0, f"{case}: exit {done.returncode}, {done.stderr!r}")
        wrong = first_wrong(model, verdict, True)
        check(not wrong, f"{case}: when the program ended, a crash may leave {wrong}")
        check(read_file(target) == csv, f"{case}: {written} holds the CSV")
        folder, name = os.path.split(target)
        check(name in model.now[folder] and model.contents[model.now[folder][name]][-1] == csv,
              f"{case}: the model's replay matches the disk")


run_tests([power_loss_during_a_save, power_loss_during_an_edit_save, power_loss_during_an_export])
finish("power loss")
