"""--edit saves killed part way: at each of their system calls in turn
(strace's fault injection).

Usage: killed_edit_save_test.py PROGRAM
The file is the old one or the new one, with its permissions; whenever it is
the new one, 1.txt.bak is the old one. The next save removes the new file the
killed one left behind (once it is a minute old) and a second name of the
file that its backup left; an export removes the new file too.
"""
import os
import stat
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (STORED, Program, call_points, check, finish, killed_at, leftovers, read_file,  # noqa: E402
                    record, run_tests, student, traced, write_file)

program = Program(sys.argv[1:])


def age_leftovers(folder):
    """Makes the new files a killed program left an hour old: a younger one may
    be a running export's that has not locked it yet, and is left alone."""
    hour_ago = time.time() - 3600
    for name in leftovers(folder):
        os.utime(os.path.join(folder, name), (hour_ago, hour_ago))


def edit_save_call_points(data, typed):
    """Each system call of the --edit save, from its opening of 1.txt to write
    on, as the call's name and its invocation number in the whole run."""
    _, lines = traced(program.command + ["--edit"], data, [], typed, check=True)
    return call_points(lines, lambda line: '"1.txt"' in line and "O_RDWR" in line, left_out=("exit_group",))


def killed_edit_saves(work):
    data = os.path.join(work, "data")
    os.mkdir(data)
    data_file = os.path.join(data, "1.txt")
    mine = [record(student(f"600{i}", n)) for i, n in enumerate(["张三", "李明", "王五", "赵六"])]
    old = b"".join(mine)
    new = mine[0] + mine[2] + mine[3]
    typed = b"7\n6001\n9\ny\n10\n"
    write_file(data_file, old)
    os.chmod(data_file, 0o640)
    points = edit_save_call_points(data, typed)
    check(read_file(data_file) == new, "the traced --edit save writes the table")
    names = {name for name, _ in points}
    check(len(points) > 20 and {"rename", "fsync", "write"} <= names,
          f"the save's calls are seen ({len(points)}: {sorted(names)})")
    outcomes = {"old": 0, "new": 0, "left a new file": 0, "made the backup": 0}
    backup = data_file + ".bak"
    for name, number in points:
        where = f"killed at {name} #{number}"
        write_file(data_file, old)
        if os.path.exists(backup):
            os.remove(backup)
        killed = killed_at(name, number, program.command + ["--edit"], data, typed)
        check(killed.returncode != 0, f"{where}: the program is killed (status {killed.returncode})")
        after = read_file(data_file)
        check(after in (old, new), f"{where}: the file is the old or the new one ({len(after)} bytes)")
        outcomes["old" if after == old else "new"] += 1
        backed_up = read_file(backup) if os.path.exists(backup) else None
        check(backed_up == old or (backed_up is None and after == old),
              f"{where}: 1.txt.bak is the old file whenever 1.txt is the new one "
              f"({None if backed_up is None else len(backed_up)} bytes)")
        outcomes["made the backup"] += backed_up is not None
        left = leftovers(data)
        outcomes["left a new file"] += bool(left)
        check(stat.S_IMODE(os.stat(data_file).st_mode) == 0o640, f"{where}: the file's permissions stay")
        # The next save, of what is there, removes what the killed one left.
        age_leftovers(data)
        again = program.run(["--edit"], data, b"9\ny\n10\n")
        check(again.returncode == 0 and STORED in again.stdout, f"{where}: the next --edit save is stored")
        check(read_file(data_file) == after, f"{where}: the next save keeps the file's records")
        check(not leftovers(data), f"{where}: the next save leaves no new file ({left} were left)")
        check(not os.path.exists(data_file + "-journal"), f"{where}: no journal")
        check(read_file(backup) == after, f"{where}: the next save keeps the file as 1.txt.bak")
    check(all(outcomes.values()), f"kills left the old file, the new one, new files behind, a backup: {outcomes}")

    # An export removes what a killed save left, too. The last rename is the
    # one over 1.txt; the backup's comes before it.
    renames = [number for name, number in points if name == "rename"]
    if not renames:
        return
    write_file(data_file, old)
    killed_at("rename", renames[-1], program.command + ["--edit"], data, typed)
    left = leftovers(data)
    check(len(left) == 1 and read_file(os.path.join(data, left[0])) == new,
          f"killed before its rename, the save leaves its whole new file: {left}")
    check(read_file(data_file) == old and read_file(backup) == old,
          "killed before its rename, the file is the old one, and so is 1.txt.bak")
    age_leftovers(data)
    exported = program.run(["--csv", "--output", "export.csv"], data)
    check(exported.returncode == 0 and os.path.exists(os.path.join(data, "export.csv")), "an export after it works")
    check(not leftovers(data), f"the export removed the new file left behind: {leftovers(data)}")


run_tests([killed_edit_saves])
finish("killed edit saves")
