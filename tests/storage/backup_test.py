"""FILE.bak: the file an --edit save or --repair replaced, kept beside it.

Usage: backup_test.py PROGRAM
       backup_test.py --windows WINE_SH PREFIX PROGRAM.exe   (all but links and strace)
- After each --edit save, 1.txt.bak is the file as it was before that save,
  byte for byte: the old file itself (a second name of it), with its mode.
  A plain save, which appends, leaves it alone.
- Whatever has the name 1.txt.bak is replaced and never followed: a file, a
  link to another file or to nothing or to 1.txt, a second name of 1.txt left
  by a save that stopped. A folder of that name: nothing is saved.
- Through a link 1.txt, the file it leads to is kept beside that file.
- --repair keeps 1.txt.bak the same way; a sound file is not written, and
  its backup stays.
- No backup when 1.txt was not there; a 1.txt.bak found beside a missing
  1.txt stays as it is.
- Where no hard link can be made (strace makes linkat fail as on FAT), the
  backup is a copy, with the old file's mode and owner.
"""
import os
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (FAILED, NOBODY, ROOT, STORED, Program, check, entry, finish, leftovers, read_file,  # noqa: E402
                    record, run_tests, student, traced, write_file)
from edit_dialogue import DELETED, Dialogue, plain_saves, save_step  # noqa: E402

program = Program(sys.argv[1:])
windows = program.windows
A, B, C, D = (record(student(n, name, "bj")) for n, name in
              (("1001", "a"), ("1002", "b"), ("1003", "c"), ("1004", "d")))


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def the_old_file(backup, old, inode, mode, where):
    """Checks that backup holds old, and is the old file itself, with its mode."""
    check(not os.path.islink(backup) and read_file(backup) == old,
          f"{where}: 1.txt.bak is the file as it was ({len(read_file(backup))} bytes, old {len(old)})")
    check(os.stat(backup).st_ino == inode, f"{where}: 1.txt.bak is the old file itself, a second name of it")
    check(windows or mode_of(backup) == mode, f"{where}: 1.txt.bak has the old file's mode")


def backups_of_edit_saves(work):
    data, backup = os.path.join(work, "1.txt"), os.path.join(work, "1.txt.bak")
    write_file(data, A + B + C)
    os.chmod(data, 0o640)
    editor = Dialogue(program, ["--edit"], work)
    check(editor.started(), "--edit starts on a file of 3 records")
    for number, (deleted, left) in enumerate((("1001", B + C), ("1002", C)), 1):
        where = f"save {number} of one session"
        old, inode = read_file(data), os.stat(data).st_ino
        check(DELETED in (editor.step(f"7\n{deleted}\n") or b""), f"{where}: the editor deletes {deleted}")
        check(STORED in save_step(editor, where), f"{where}: stored")
        check(read_file(data) == left and os.stat(data).st_ino != inode, f"{where}: 1.txt is written anew")
        the_old_file(backup, old, inode, 0o640, where)
    status = editor.finish()
    check(status == 0 and editor.err == b"", f"the editor ends well ({status}, {editor.err!r})")

    old, inode = read_file(data), os.stat(data).st_ino
    done = program.run(["--edit"], work, (entry(student("1004", "d", "bj")) + "9\ny\n10\n").encode())
    check(done.returncode == 0 and STORED in done.stdout, "a save of another session is stored")
    check(read_file(data) == C + D, "1.txt holds that session's table")
    the_old_file(backup, old, inode, 0o640, "the save of another session")
    done = plain_saves(program, work, [student("1005", "e", "bj")])
    check(done.returncode == 0 and STORED in done.stdout and read_file(backup) == old,
          "a plain save appends and leaves 1.txt.bak as it was")
    check(leftovers(work) == [] and sorted(os.listdir(work)) == ["1.txt", "1.txt.bak"],
          f"nothing else is left: {sorted(os.listdir(work))}")


def lay_link(target):
    return lambda path: os.symlink(target, path)


def lay_second_name(path):
    os.link(os.path.join(os.path.dirname(path), "1.txt"), path)


# What has the name 1.txt.bak before the save: what, how it is laid, whether
# only POSIX has it (wine shows a Unix link as the file it leads to). victim.txt
# holds VICTIM; a link must never lead the save to it.
VICTIM = b"a file that a link named 1.txt.bak leads to"
REPLACED_BACKUPS = [
    ("an older backup", lambda path: write_file(path, b"older"), False),
    ("a link to another file", lay_link("victim.txt"), True),
    ("a link to nothing", lay_link("nowhere.txt"), True),
    ("a link to 1.txt", lay_link("1.txt"), True),
    ("a second name of 1.txt", lay_second_name, False),
]


def backup_replaces_what_has_its_name(work):
    data, backup, victim = (os.path.join(work, name) for name in ("1.txt", "1.txt.bak", "victim.txt"))
    for what, lay, posix_only in REPLACED_BACKUPS:
        if posix_only and windows:
            continue
        write_file(data, A + B)
        os.chmod(data, 0o604)
        write_file(victim, VICTIM)
        os.chmod(victim, 0o600)
        lay(backup)
        inode = os.stat(data).st_ino
        done = program.run(["--edit"], work, b"7\n1001\n9\ny\n10\n")
        check(done.returncode == 0 and STORED in done.stdout, f"{what}: the save is stored")
        check(read_file(data) == B, f"{what}: 1.txt is the new table")
        the_old_file(backup, A + B, inode, 0o604, what)
        check(read_file(victim) == VICTIM and (windows or mode_of(victim) == 0o600),
              f"{what}: victim.txt is untouched")
        check(not os.path.lexists(os.path.join(work, "nowhere.txt")), f"{what}: a link's target is never made")
        check(leftovers(work) == [], f"{what}: no new file or second name is left: {leftovers(work)}")
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))

    # A folder cannot be replaced by a file: nothing is saved, and nothing changes.
    write_file(data, A + B)
    os.mkdir(backup)
    done = program.run(["--edit"], work, b"7\n1001\n9\ny\n")
    check(FAILED in done.stdout and STORED not in done.stdout, "a folder named 1.txt.bak: the save fails")
    check(read_file(data) == A + B and os.path.isdir(backup) and os.listdir(backup) == [],
          "a folder named 1.txt.bak: 1.txt and the folder are as they were")
    check(leftovers(work) == [], f"a folder named 1.txt.bak: no new file is left: {leftovers(work)}")


def backup_beside_a_links_target(work):
    """1.txt a link: the file it leads to is replaced, and kept beside itself;
    a link to nothing gets its file made, and no backup."""
    os.mkdir(os.path.join(work, "sub"))
    real = os.path.join(work, "sub", "real.txt")
    write_file(real, A + B)
    os.chmod(real, 0o640)
    inode = os.stat(real).st_ino
    os.symlink("sub/real.txt", os.path.join(work, "1.txt"))
    os.symlink("sub/none.txt", os.path.join(work, "2.txt"))
    done = program.run(["--edit"], work, b"7\n1001\n9\ny\n10\n")
    check(done.returncode == 0 and STORED in done.stdout and read_file(real) == B, "a save through a link is stored")
    the_old_file(real + ".bak", A + B, inode, 0o640, "a save through a link")
    check(os.path.islink(os.path.join(work, "1.txt")) and not os.path.lexists(os.path.join(work, "1.txt.bak")),
          "the link stays, and no backup is made beside it")
    done = program.run(["--edit", "2.txt"], work, (entry(student("1003", "c", "bj")) + "9\ny\n10\n").encode())
    check(done.returncode == 0 and read_file(os.path.join(work, "sub", "none.txt")) == C,
          "a save through a link to nothing makes its file")
    check(sorted(os.listdir(os.path.join(work, "sub"))) == ["none.txt", "real.txt", "real.txt.bak"],
          f"and no backup of it: {sorted(os.listdir(os.path.join(work, 'sub')))}")


def repair_keeps_a_backup(work):
    data, backup = os.path.join(work, "1.txt"), os.path.join(work, "1.txt.bak")
    torn = A + B + C[:70]
    write_file(data, torn)
    os.chmod(data, 0o640)
    inode = os.stat(data).st_ino
    done = program.run(["--repair"], work)
    check(done.returncode == 0 and read_file(data) == A + B, f"--repair mends a torn file ({done.stderr!r})")
    the_old_file(backup, torn, inode, 0o640, "--repair")
    done = program.run(["--repair"], work)
    check(done.returncode == 0 and read_file(data) == A + B and read_file(backup) == torn,
          "--repair of a sound file writes nothing, and its backup stays")


def no_backup_of_a_file_that_was_not_there(work):
    data, backup = os.path.join(work, "1.txt"), os.path.join(work, "1.txt.bak")
    for what, before in (("no 1.txt.bak", None), ("a 1.txt.bak beside no 1.txt", b"kept as it is")):
        if before is not None:
            write_file(backup, before)
        editor = Dialogue(program, ["--edit"], work)
        check(editor.started() and editor.step(entry(student("1001", "a", "bj"))) is not None,
              f"{what}: --edit on a missing 1.txt takes a record")
        check(STORED in save_step(editor, f"{what}: the save that makes 1.txt"), f"{what}: stored")
        check(read_file(data) == A, f"{what}: 1.txt is made")
        check((read_file(backup) if os.path.lexists(backup) else None) == before,
              f"{what}: the save made no backup, and left 1.txt.bak as it was")
        inode = os.stat(data).st_ino
        editor.step(entry(student("1002", "b", "bj")))
        check(STORED in save_step(editor, f"{what}: the next save"), f"{what}: the next save is stored")
        the_old_file(backup, A, inode, mode_of(data), f"{what}: the next save")
        check(editor.finish() == 0, f"{what}: the editor ends well")
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))


# Runs where the file system gives no second name: what, the arguments, what
# is typed, 1.txt before and after.
NO_LINKS = ["-e", "inject=linkat:error=EPERM"]
COPIED = [
    ("an --edit save", ["--edit"], b"7\n1001\n9\ny\n10\n", A + B + C, B + C),
    ("--repair", ["--repair"], b"", A + B + C[:70], A + B),
]


def copy_where_no_hard_link_can_be_made(work):
    data, backup = os.path.join(work, "1.txt"), os.path.join(work, "1.txt.bak")
    for what, args, typed, old, new in COPIED:
        write_file(data, old)
        os.chmod(data, 0o604)
        if ROOT:
            os.chown(data, NOBODY, NOBODY)
        inode = os.stat(data).st_ino
        done, lines = traced(program.command + args, work, NO_LINKS + ["-e", "trace=linkat"], typed)
        check(done.returncode == 0 and read_file(data) == new, f"{what}: done ({done.returncode}, {done.stderr!r})")
        check(any("EPERM" in line for line in lines), f"{what}: the hard link was refused: {lines}")
        found = os.stat(backup)
        check(read_file(backup) == old and found.st_ino != inode and found.st_nlink == 1,
              f"{what}: 1.txt.bak is a copy of the old file")
        check(mode_of(backup) == 0o604, f"{what}: the copy has the old file's mode ({oct(mode_of(backup))})")
        check(not ROOT or (found.st_uid, found.st_gid) == (NOBODY, NOBODY), f"{what}: the copy has its owner")
        check(leftovers(work) == [], f"{what}: no new file is left: {leftovers(work)}")
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))


EVERY_TEST = (backups_of_edit_saves, backup_replaces_what_has_its_name, repair_keeps_a_backup,
              no_backup_of_a_file_that_was_not_there, backup_beside_a_links_target, copy_where_no_hard_link_can_be_made)
# Under wine not the links (wine shows a Unix link as the file it leads to),
# nor strace: wine's server, which the runs share, makes the hard links.
run_tests(EVERY_TEST, EVERY_TEST[:-2] if windows else None)
finish("backup")
