"""--output into what is not a plain new file: a link, standard output, a link
to the data file, a link in a shared folder, a device, a FIFO, another user's
private file, a file of a mode of its own, a long name, a folder with leftovers
of crashed exports, beside an export not yet locked.

Usage: csv_output_test.py PROGRAM   (POSIX only; some cases need root)
"""
import os
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, DEADLINE, NOBODY, ROOT, Held, Holder, Program, check, finish, gbk, leftovers,  # noqa: E402
                    read_file, records, run_tests, skip, student, traced, write_file)

program = Program(sys.argv[1:])


def export_into(work, out, env=C):
    done = program.run(["--csv", "--output", out], work, env=env)
    check(done.returncode == 0 and done.stderr == b"", f"--output {out[:40]}: exit {done.returncode}, {done.stderr!r}")
    return done


def link_to_a_regular_file(work):
    os.mkdir(os.path.join(work, "elsewhere"))
    write_file(os.path.join(work, "elsewhere", "real.csv"), b"an old export, longer than the new one\r\n" * 100)
    os.chmod(os.path.join(work, "elsewhere", "real.csv"), 0o640)
    os.symlink("elsewhere/real.csv", os.path.join(work, "link.csv"))
    return "elsewhere/real.csv"


def link_to_a_link(work):
    link_to_a_regular_file(work)
    os.remove(os.path.join(work, "link.csv"))
    os.symlink("real.csv", os.path.join(work, "elsewhere", "second.csv"))
    os.symlink("elsewhere/second.csv", os.path.join(work, "link.csv"))
    return "elsewhere/real.csv"


def link_to_nothing(work):
    os.mkdir(os.path.join(work, "elsewhere"))
    os.symlink("elsewhere/real.csv", os.path.join(work, "link.csv"))
    return "elsewhere/real.csv"


LINKS = [
    # what, how the link is made (it returns the file that takes the CSV)
    ("a link to a regular file", link_to_a_regular_file),
    ("a link to a link to a regular file", link_to_a_link),
    ("a link to nothing", link_to_nothing),
]


def output_through_a_link(work, csv):
    """The system follows the link, and the file it leads to is written into as
    a shell's > would: the same file, emptied first, its mode kept."""
    for case, make in LINKS:
        folder = tempfile.mkdtemp(dir=work)
        write_file(os.path.join(folder, "1.txt"), read_file(os.path.join(work, "1.txt")))
        target = os.path.join(folder, make(folder))
        link = os.readlink(os.path.join(folder, "link.csv"))
        before = os.stat(target) if os.path.exists(target) else None
        export_into(folder, "link.csv")
        check(os.path.islink(os.path.join(folder, "link.csv")) and os.readlink(os.path.join(folder, "link.csv")) ==
              link, f"--output through {case}: the link stays as it was")
        check(read_file(target) == csv, f"--output through {case}: the target holds the CSV")
        if before is not None:
            after = os.stat(target)
            check((after.st_ino, stat.S_IMODE(after.st_mode)) == (before.st_ino, stat.S_IMODE(before.st_mode)),
                  f"--output through {case}: the target written into, still {oct(stat.S_IMODE(before.st_mode))}")
        check(leftovers(folder) + leftovers(os.path.dirname(target)) == [],
              f"--output through {case}: no new file left")


def output_into_standard_output(work, csv):
    """/dev/stdout is a link to what standard output is; it is written into."""
    done = program.run(["--csv", "--output", "/dev/stdout"], work, env=C)
    check((done.returncode, done.stderr, done.stdout) == (0, b"", csv),
          f"--output /dev/stdout into a pipe: exit {done.returncode}, {done.stderr!r}, "
          f"{len(done.stdout)} of {len(csv)} bytes")
    out = os.path.join(work, "redirected.csv")
    write_file(out, b"an old export, longer than the new one\r\n" * 100)
    with open(out, "r+b") as redirected:
        done = subprocess.run(program.command + ["--csv", "--output", "/dev/stdout"], cwd=work, env=C,
                              stdin=subprocess.DEVNULL, stdout=redirected, stderr=subprocess.PIPE, timeout=DEADLINE)
    check(done.returncode == 0 and done.stderr == b"" and read_file(out) == csv,
          f"--output /dev/stdout into a file: exit {done.returncode}, {done.stderr!r}, the file holds only the CSV")
    check(leftovers(work) == [], "--output /dev/stdout: no new file left")


def output_through_a_link_to_the_data_file(work, csv):
    """Written into in place, the data file would be emptied: it is refused
    whatever leads to it, a link or standard output appended to it."""
    data = read_file(os.path.join(work, "1.txt"))
    refused = b"student-info: %s: " + gbk("是要导出的数据文件本身,不能覆盖") + b"\n"
    os.symlink("1.txt", os.path.join(work, "link.csv"))
    done = program.run(["--csv", "--output", "link.csv"], work, env=C)
    check((done.returncode, done.stderr) == (2, refused % b"link.csv"),
          f"--output through a link to the data file: refused (exit {done.returncode}, {done.stderr!r})")
    with open(os.path.join(work, "1.txt"), "ab") as appended:
        done = subprocess.run(program.command + ["--csv", "--output", "/dev/stdout"], cwd=work, env=C,
                              stdin=subprocess.DEVNULL, stdout=appended, stderr=subprocess.PIPE, timeout=DEADLINE)
    check((done.returncode, done.stderr) == (2, refused % b"/dev/stdout"),
          f"--output /dev/stdout appended to the data file: refused (exit {done.returncode}, {done.stderr!r})")
    check(read_file(os.path.join(work, "1.txt")) == data and os.readlink(os.path.join(work, "link.csv")) == "1.txt",
          "--output through a link to the data file: the data file and the link as they were")


def output_into_a_device(work, csv):
    if not ROOT:
        return skip("--output into a device", "mknod needs root")
    null = os.stat("/dev/null").st_rdev
    device = os.path.join(work, "null")
    os.mknod(device, 0o666 | stat.S_IFCHR, null)
    try:
        os.close(os.open(device, os.O_WRONLY))
    except OSError as e:
        return skip("--output into a device", f"this file system refuses devices ({e})")
    export_into(work, "null")
    status = os.lstat(device)
    check(stat.S_ISCHR(status.st_mode) and status.st_rdev == null, "--output into a device: still the device")
    check(leftovers(work) == [], "--output into a device: no new file beside it")


def output_into_a_fifo(work, csv):
    fifo = os.path.join(work, "pipe")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # a reader, so the export can open it
    try:
        export_into(work, "pipe")
        got = b""
        while chunk := os.read(reader, 65536):
            got += chunk
    except BlockingIOError:
        pass
    finally:
        os.close(reader)
    check(got == csv, f"--output into a FIFO: the reader got the CSV ({len(got)} of {len(csv)} bytes)")
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "--output into a FIFO: still a FIFO")


def output_over_a_private_file(work, csv):
    if not ROOT:
        return skip("--output over another user's private file", "only root may give a file to another user")
    private = os.path.join(work, "private.csv")
    write_file(private, b"secret")
    os.chown(private, NOBODY, NOBODY)
    os.chmod(private, 0o600)
    inode = os.stat(private).st_ino
    export_into(work, "private.csv")
    status = os.stat(private)
    check((stat.S_IMODE(status.st_mode), status.st_uid, status.st_gid) == (0o600, NOBODY, NOBODY),
          f"--output over another user's private file: still {oct(stat.S_IMODE(status.st_mode))} "
          f"{status.st_uid}:{status.st_gid}")
    check(read_file(private) == csv and status.st_ino != inode,
          "--output over another user's private file: replaced by a new file holding the CSV")


def output_keeps_the_mode(work, csv):
    out = os.path.join(work, "group.csv")
    write_file(out, b"old")
    os.chmod(out, 0o640)
    export_into(work, "group.csv")
    check(stat.S_IMODE(os.stat(out).st_mode) == 0o640 and read_file(out) == csv,
          f"--output over a 0640 file: still 0640 ({oct(stat.S_IMODE(os.stat(out).st_mode))}), the CSV")


def output_with_a_long_name(work, csv):
    for existing in (False, True):
        name = ("n" * 246 + ".csv") if existing else ("m" * 246 + ".csv")
        if existing:
            write_file(os.path.join(work, name), b"old")
        export_into(work, name)
        check(len(name.encode()) == 250 and read_file(os.path.join(work, name)) == csv,
              f"--output with a 250-byte name ({'existing' if existing else 'new'}): it holds the CSV")
    check(leftovers(work) == [], "--output with a 250-byte name: no new file left")


LEFTOVERS = [
    # what, name, owner (None: this user), held by another process, age in seconds, removed
    ("a leftover of this user", ".student-info-abcdef", None, False, 3600, True),
    ("a leftover that another export holds locked", ".student-info-abcdef", None, True, 3600, False),
    ("a file of a longer name", ".student-info-abcdefg", None, False, 3600, False),
    ("a leftover of another user", ".student-info-abcdef", NOBODY, False, 3600, False),
    # An export makes its file and then locks it: one just made may be in between.
    ("a new file made a moment ago", ".student-info-abcdef", None, False, 0, False),
]


def output_beside_leftovers(work, csv):
    for case, name, owner, held, age, removed in LEFTOVERS:
        if owner is not None and not ROOT:
            skip(case, "only root may give a file to another user")
            continue
        folder = tempfile.mkdtemp(dir=work)
        write_file(os.path.join(folder, "1.txt"), read_file(os.path.join(work, "1.txt")))
        leftover = os.path.join(folder, name)
        write_file(leftover, b"half an export")
        then = time.time() - age
        os.utime(leftover, (then, then))
        if owner is not None:
            os.chown(leftover, owner, owner)
        holder = Holder(leftover) if held else None
        try:
            export_into(folder, "list.csv")
        finally:
            if holder:
                holder.release()
        check(os.path.exists(leftover) != removed, f"--output beside {case}: {'removed' if removed else 'kept'}")
        check(read_file(os.path.join(folder, "list.csv")) == csv, f"--output beside {case}: the CSV written")
        check(leftovers(folder) == ([] if removed else [name]), f"--output beside {case}: {leftovers(folder)} left")

def output_beside_an_export_not_yet_locked(work, csv):
    """An export stopped between making its new file and locking it, while another
    export in that folder looks for leftovers: both must end well."""
    what = "--output beside an export that has not yet locked its new file"
    export = program.command + ["--csv", "--output", "a.csv"]
    _, lines = traced(export, work, ["-e", "trace=openat"])
    number = next(i + 1 for i, line in enumerate(lines) if '/.student-info-' in line and "O_CREAT" in line)
    os.remove(os.path.join(work, "a.csv"))
    first = Held(export, work, "openat", number, os.path.join(work, "trace"))
    if not check(first.stopped(), f"{what}: the first export stops once it has made its new file"):
        first.ended()
        return
    try:
        check(len(leftovers(work)) == 1, f"{what}: its new file is there ({leftovers(work)})")
        export_into(work, "b.csv")
    finally:
        first.resume()
        status = first.ended()
    check(status == 0 and read_file(os.path.join(work, "a.csv")) == csv,
          f"{what}: it ends well (exit {status}, {first.err.decode(errors='replace').strip()!r})")


THIRD = 65533  # a user who is neither root nor NOBODY
PLANTED = gbk("是别人在共享文件夹中建的链接,不写入")
SHARED_LINKS = [
    # what, the folder's mode and owner, the link's owner, who runs the export, refused
    ("a link another user planted, followed by a third", 0o1777, 0, NOBODY, THIRD, True),
    ("a link another user planted, followed by root", 0o1777, 0, NOBODY, 0, True),
    ("a link of the user who runs the export", 0o1777, 0, THIRD, THIRD, False),
    ("a link of the folder's owner", 0o1777, NOBODY, NOBODY, THIRD, False),
    ("a link another user made in a folder without the sticky bit", 0o777, 0, NOBODY, THIRD, False),
]


def reachable_by_anyone(path):
    """Whether every user may run the program at path: it and its folders open to all."""
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == os.path.dirname(path):
            return True
        path = os.path.dirname(path)


def as_user(uid, words):
    return words if uid == 0 else ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"] + words


def output_through_a_link_in_a_shared_folder(work, csv):
    """In a folder where everyone makes names (as /tmp), a link planted by someone
    else may lead to any file of the user who exports: it is not followed, as
    the system's protection of such folders would not, also where that is off."""
    if not ROOT:
        return skip("--output through links in a shared folder", "only root may make files of other users")
    if not reachable_by_anyone(program.path):
        return skip("--output through links in a shared folder", f"other users may not run {program.path}")
    os.chmod(os.path.dirname(work), 0o755)
    for case, mode, folder_owner, link_owner, runner, refused in SHARED_LINKS:
        folder = tempfile.mkdtemp(dir=work)
        os.chmod(folder, 0o755)
        write_file(os.path.join(folder, "1.txt"), read_file(os.path.join(work, "1.txt")))
        os.chmod(os.path.join(folder, "1.txt"), 0o644)
        for name, owner, permissions in (("shared", folder_owner, mode), ("home", runner, 0o700)):
            os.mkdir(os.path.join(folder, name))
            os.chown(os.path.join(folder, name), owner, owner)
            os.chmod(os.path.join(folder, name), permissions)
        private = os.path.join(folder, "home", "private.csv")
        write_file(private, b"private bytes of the user who exports")
        os.chown(private, runner, runner)
        os.chmod(private, 0o600)
        os.symlink("../home/private.csv", os.path.join(folder, "shared", "out.csv"))
        os.lchown(os.path.join(folder, "shared", "out.csv"), link_owner, link_owner)
        before = os.stat(private)
        done = subprocess.run(as_user(runner, program.command + ["--csv", "--output", "shared/out.csv"]), cwd=folder,
                              env=C, stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        after = os.stat(private)
        kept = (after.st_ino, after.st_mode, after.st_uid) == (before.st_ino, before.st_mode, before.st_uid)
        if refused:
            check((done.returncode, done.stdout, done.stderr) == (2, b"", b"student-info: shared/out.csv: " + PLANTED +
                                                                   b"\n"),
                  f"--output through {case}: refused (exit {done.returncode}, {done.stderr!r})")
            check(kept and after.st_mtime_ns == before.st_mtime_ns and
                  read_file(private) == b"private bytes of the user who exports",
                  f"--output through {case}: the file it leads to untouched")
        else:
            check(done.returncode == 0 and done.stderr == b"",
                  f"--output through {case}: exit {done.returncode}, {done.stderr!r}")
            check(kept and read_file(private) == csv,
                  f"--output through {case}: the file it leads to written into, still private")
        check(os.readlink(os.path.join(folder, "shared", "out.csv")) == "../home/private.csv",
              f"--output through {case}: the link stays")
        check(leftovers(os.path.join(folder, "shared")) + leftovers(os.path.join(folder, "home")) == [],
              f"--output through {case}: no new file left")


def outputs(cases_folder):
    for case in (output_through_a_link, output_into_standard_output, output_through_a_link_to_the_data_file,
                 output_through_a_link_in_a_shared_folder, output_into_a_device, output_into_a_fifo,
                 output_over_a_private_file, output_keeps_the_mode, output_with_a_long_name, output_beside_leftovers,
                 output_beside_an_export_not_yet_locked):
        work = tempfile.mkdtemp(dir=cases_folder)
        write_file(os.path.join(work, "1.txt"), records([student("1001", "a", "bj"), student("1002", "=b", "bj")]))
        case(work, program.run(["--csv"], work).stdout)


run_tests([outputs])
finish("csv output files")
