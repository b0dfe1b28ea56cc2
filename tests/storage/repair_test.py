"""--repair against crashes, and where it may not write.

Usage: repair_test.py PROGRAM   (POSIX only)
- Power loss: a repair of each kind of damage runs under strace, and its
  system calls are replayed in the crash model of power_loss_test.py. In every
  state a crash may leave, 1.txt (after a journal is applied, as the next save
  applies it) is the old file or the new one; whenever it is the new one, the
  side file beside it holds the moved bytes, whole, and 1.txt.bak is the old
  file (as the journal left it).
- A torn file: the dialogue's save is refused and the records stay; --repair
  moves the torn end aside; then the same save stores the records.
- A folder the user may not write: nothing changes, nothing is left behind,
  and the program says so.
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (FAILED, NOBODY, ROOT, STORED, Program, check, entry, finish, gbk, journal_text,  # noqa: E402
                    read_file, record, records, run_tests, skip, student, write_file)
from crash_model import CrashModel, after_journal, every_call, first_wrong, replay  # noqa: E402

program = Program(sys.argv[1:])
SIDE = re.compile(r"1\.txt\.damaged-\d{8}-\d{6}(-\d+)?$")

A, B, C = (record(student(n, name, "bj")) for n, name in (("1001", "a"), ("1002", "b"), ("1003", "c")))
BAD = A[:20] + b"\x07" + A[21:]  # a control character in the name
PADDED = B[:45] + b"xyz" + B[48:]  # bytes after the name's terminator


def cleaned(data):
    """Records with zero bytes after each field's terminator."""
    fields = [data[at:at + 20] for at in range(0, len(data), 20)]
    return b"".join(f.split(b"\0")[0].ljust(20, b"\0") for f in fields)


REPAIR_CASES = [
    # what, 1.txt before, the length its journal notes (None: none), the new 1.txt, the bytes moved aside
    ("a torn end", A + B[:90], None, A, B[:90]),
    ("a bad record in the middle", A + BAD + C, None, A + C, BAD),
    ("padding alone", A + PADDED, None, A + cleaned(PADDED), None),
    ("a journal and damage", A + BAD + C[:70], 320, A, BAD),
    ("bad records, padding and a torn end", BAD + PADDED + BAD + C[:10], None, cleaned(PADDED), BAD + BAD + C[:10]),
]


def side_of(state, work):
    """The side file in a crash state: its bytes, or None."""
    found = [data for path, data in state.items() if os.path.dirname(path) == work and SIDE.search(path)]
    return found[0] if found else None


def power_loss_during_a_repair(cases_folder):
    for case, before, journal, new, moved in REPAIR_CASES:
        work = tempfile.mkdtemp(dir=cases_folder)
        data, journal_path = os.path.join(work, "1.txt"), os.path.join(work, "1.txt-journal")
        write_file(data, before)
        if journal is not None:
            journal = journal_text(journal, data)
            write_file(journal_path, journal)
        old = after_journal(before, journal)
        model = CrashModel([work], work)
        done, lines = every_call(program, ["--repair"], work, b"")

        def verdict(state, finished):
            after = after_journal(state.get(data), state.get(journal_path))
            if after == old and not finished:
                return None
            if after != new:
                return f"1.txt of {len(after)} bytes (old {len(old)}, new {len(new)})"
            side = side_of(state, work)
            if moved is not None and side != moved:
                return f"the new 1.txt beside a side file of {None if side is None else len(side)} bytes"
            backup = state.get(data + ".bak")
            if backup != old:
                return f"the new 1.txt beside a 1.txt.bak of {None if backup is None else len(backup)} bytes"
            return None

        replay(case, lines, model, verdict)
        check(done.returncode == 0, f"{case}: exit {done.returncode}, {done.stderr!r}")
        wrong = first_wrong(model, verdict, True)
        check(not wrong, f"{case}: when the program ended, a crash may leave {wrong}")
        sides = [name for name in os.listdir(work) if SIDE.search(name)]
        check(read_file(data) == new, f"{case}: 1.txt holds the records kept, cleaned")
        check(read_file(data + ".bak") == old, f"{case}: 1.txt.bak holds the file as it was")
        check(sides == ([] if moved is None else sides[:1]) and
              (moved is None or read_file(os.path.join(work, sides[0])) == moved),
              f"{case}: the side file holds the moved bytes: {sides}")
        check(not [n for n in os.listdir(work) if n.startswith(".student-info-")] and not os.path.exists(journal_path),
              f"{case}: no new file or journal left")


def a_sound_file_is_not_written(work):
    data = os.path.join(work, "1.txt")
    write_file(data, A + B)
    os.utime(data, (1000000000, 1000000000))
    before = os.stat(data)
    done = program.run(["--repair"], work)
    after = os.stat(data)
    check(done.returncode == 0 and gbk("没有发现问题,没有改动") in done.stdout,
          f"a sound file: exit {done.returncode}, {done.stdout!r}")
    check((after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns) and os.listdir(work) == ["1.txt"],
          "a sound file keeps its inode and its time, and nothing is made beside it")


def a_torn_file_is_repaired_and_then_saved_into(work):
    data = os.path.join(work, "1.txt")
    write_file(data, A + B[:90])
    session = (entry(student("1003", "c", "bj")) + "9\ny\n9\ny\n10\n").encode()
    refused = program.run([], work, session)
    check(FAILED in refused.stdout and gbk("末尾有90字节不是完整的记录") in refused.stdout and
          read_file(data) == A + B[:90], "the dialogue's save into a torn file writes nothing and says why")
    repaired = program.run(["--repair"], work)
    check(repaired.returncode == 0 and read_file(data) == A, f"--repair keeps the whole record: {repaired.stdout!r}")
    saved = program.run([], work, session)
    check(saved.stdout.count(STORED) == 2 and read_file(data) == A + C + C,
          "then the dialogue's saves append as usual")


def a_folder_it_may_not_write(work):
    """As another user than root, in a folder of root's that the user may not
    write, with 1.txt the user's: the repair cannot make its files."""
    if not ROOT:
        skip("a folder it may not write", "needs root, to run the program as another user")
        return
    folder = os.path.join(work, "shared")
    os.mkdir(folder, 0o755)
    data = os.path.join(folder, "1.txt")
    write_file(data, A + BAD + B[:90])
    os.chown(data, NOBODY, NOBODY)
    os.chmod(work, 0o755)
    done = program.run(["--repair"], folder, preexec_fn=lambda: (os.setgid(NOBODY), os.setuid(NOBODY)))
    check(done.returncode == 2 and gbk("student-info: 1.txt: 修复失败,文件没有改动\n") in done.stderr,
          f"a repair that cannot make its files fails: exit {done.returncode}, {done.stderr!r}")
    check(read_file(data) == A + BAD + B[:90] and os.listdir(folder) == ["1.txt"],
          f"1.txt is as it was, and nothing is left beside it: {os.listdir(folder)}")


run_tests([power_loss_during_a_repair, a_sound_file_is_not_written, a_torn_file_is_repaired_and_then_saved_into,
           a_folder_it_may_not_write])
finish("repair")
