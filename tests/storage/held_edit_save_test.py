"""Other programs at set points of an --edit save, which strace holds there
(SIGSTOP) until they have done their part.

Usage: held_edit_save_test.py PROGRAM
- An export into the same folder while the save has made its new file and not
  yet locked it leaves that file alone.
- An --import that waited for the save's lock, and then for a plain save into
  the file the save put in place, takes no journal of another file for its
  own.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (DEADLINE, IMPORTED, STORED, WAITING, Held, Program, Watched, check,  # noqa: E402
                    class_list_csv, entry, finish, gbk, leftovers, read_file, record, run_tests, student, traced,
                    write_file)

program = Program(sys.argv[1:])
edit = program.command + ["--edit"]


def holds_open(pid, path):
    """Whether the process has the file that path names now open."""
    try:
        named = os.stat(path)
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in descriptors:
        try:
            held = os.stat(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if (held.st_dev, held.st_ino) == (named.st_dev, named.st_ino):
            return True
    return False


def syncs_around_rename(data, typed):
    """The numbers of the fsync calls of an --edit save just before its rename
    over 1.txt and just after it (the folder's, the new file closed by then).
    That rename is the last: the backup's comes before it."""
    _, lines = traced(edit, data, ["-e", "trace=fsync,rename"], typed)
    calls = [line.split("(")[0] for line in lines if re.match(r"\w+\(", line)]
    last = len(calls) - 1 - calls[::-1].index("rename") if "rename" in calls else 0
    before = calls[:last].count("fsync")
    return before, before + 1


def export_beside_an_edit_save_keeps_its_new_file(work):
    """An export into the same folder, of another data file, runs while an
    --edit save has made its new file and not yet locked it: the export must
    not take that file for a crashed save's leftover."""
    data = os.path.join(work, "data")
    os.mkdir(data)
    data_file = os.path.join(data, "1.txt")
    mine = [record(student(f"700{i}", n)) for i, n in enumerate(["张三", "李明", "王五"])]
    write_file(data_file, b"".join(mine))
    write_file(os.path.join(data, "2.txt"), mine[0])
    typed = b"7\n7001\n9\ny\n10\n"
    _, lines = traced(edit, data, ["-e", "trace=openat"], typed)
    opens = [line for line in lines if line.startswith("openat(")]
    made = [i + 1 for i, line in enumerate(opens) if ".student-info-" in line and "O_CREAT" in line]
    write_file(data_file, b"".join(mine))
    if not check(len(made) == 1, f"the --edit save makes one new file ({made})"):
        return
    # Stopped right after the call that made its new file, before it locks it.
    editor = Held(edit, data, "openat", made[0], os.path.join(work, "made"), typed)
    check(editor.stopped() and len(leftovers(data)) == 1,
          f"the editor stopped with its new file made: {leftovers(data)}")
    exported = program.run(["--csv", "2.txt", "--output", "2.csv"], data)
    check(exported.returncode == 0, "the export of 2.txt beside it works")
    editor.resume()
    status = editor.ended()
    check(status == 0 and STORED in editor.out,
          f"an export beside an --edit save leaves the save's new file alone, and the save is stored: "
          f"{editor.out[editor.out.find(gbk('请选择是否')):].split(gbk('请按任意键'))[0].decode('gb18030', 'replace')!r}")
    check(read_file(data_file) in (b"".join(mine), mine[0] + mine[2]), "the file is whole, either way")


def an_import_after_an_edit_save_keeps_its_own_journal(work):
    """An --import that waited for an --edit save reads the file the save
    replaced, and must not take the journal of a save into the new file for
    one of its own."""
    data = os.path.join(work, "data")
    os.mkdir(data)
    data_file = os.path.join(data, "1.txt")
    mine = [record(student(f"800{i}", n)) for i, n in enumerate(["张三", "李明", "王五"])]
    write_file(data_file, b"".join(mine))
    write_file(os.path.join(data, "class.csv"), class_list_csv([student("8009", "赵六")]))
    typed = b"7\n8001\n9\ny\n10\n"
    before, after = syncs_around_rename(data, typed)
    write_file(data_file, b"".join(mine))
    if not check(before > 0, "the --edit save syncs its new file before its rename"):
        return
    # 1. The editor stops with its new file written, holding the lock of the file.
    editor = Held(edit, data, "fsync", f"{before}..{after}", os.path.join(work, "editor"), typed)
    check(editor.stopped(), "the editor stops before its rename")
    # 2. The import opens the file and waits for its lock.
    importer = Watched(program.command + ["--import", "class.csv"], data, program.env)
    check(importer.wait_until(lambda: WAITING in importer.err), "the import waits for the editor's save")
    # 3. The editor renames its new file over the file, and stops again, still
    #    holding the old file's lock.
    editor.resume()
    check(editor.stopped(), "the editor stops after its rename")
    # 4. A plain save into the new file stops once its journal is written.
    saver = Held(program.command, data, "fsync", 1, os.path.join(work, "saver"),
                 gbk(entry(student("8008", "孙七")) + "9\ny\n10\n"))
    check(saver.stopped() and os.path.exists(data_file + "-journal"), "the plain save stops with its journal written")
    # 5. The editor ends, and the import gets the lock of the file it opened;
    #    it ends, or it opens the new file to wait for the plain save.
    editor.resume()
    deadline = time.monotonic() + DEADLINE
    while importer.child.poll() is None and not holds_open(importer.child.pid, data_file):
        if time.monotonic() > deadline:
            break
        time.sleep(0.01)  # polling, with a deadline
    saver.resume()
    status = importer.ended()
    check(status == 0 and IMPORTED.search(importer.out),
          f"an import that waited for an --edit save must not take the journal of a save into the new file "
          f"for its own file's: status {status}, {importer.err.decode('gb18030', 'replace')!r}")
    check(editor.ended() == 0 and saver.ended() == 0, "the editor and the plain save end well")
    check(STORED in editor.out and STORED in saver.out, "the editor and the plain save both stored")
    expected = mine[0] + mine[2] + record(student("8008", "孙七"))
    got = read_file(data_file)
    check(got in (expected, expected + record(student("8009", "赵六"))),
          f"the file is the editor's records, the plain save's, and the import's if it was made: "
          f"{[got[i:i + 20].rstrip(bytes(1)) for i in range(0, len(got), 160)]}")


run_tests([export_beside_an_edit_save_keeps_its_new_file, an_import_after_an_edit_save_keeps_its_own_journal])
finish("held edit saves")
