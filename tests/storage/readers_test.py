"""The readers of the data file (--list, --csv, --check): only the saves
that finished, a 2 GiB file in little memory, and at once no to what is not a
regular file.

Usage: readers_test.py PROGRAM   (POSIX only)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, Program, check, entry, finish, gbk, journal_text, killed_at, listed,  # noqa: E402
                    read_file, records, run_tests, skip, student, traced, write_file)

program = Program(sys.argv[1:])


def killed_in_its_data_sync(work, old, new):
    """A save killed at the fsync of 1.txt: its records written, its journal there."""
    typed = ("".join(entry(student(n, name, "bj")) for n, name in new) + "9\ny\n10\n").encode()
    with tempfile.TemporaryDirectory() as rehearsal:
        write_file(os.path.join(rehearsal, "1.txt"), old)
        _, syncs = traced(program.command, rehearsal, ["-y", "-e", "trace=fsync"], typed)
    number = next(i + 1 for i, line in enumerate(syncs) if line.split(")")[0].endswith("/1.txt>"))
    write_file(os.path.join(work, "1.txt"), old)
    killed_at("fsync", number, program.command, work, typed)


UNFINISHED = [
    # what, finished records, unfinished records, torn bytes after them, planted (or made by a killed save)
    ("one save finished, one of two records cut short", 1, 2, 0, True),
    ("two finished, one record and a torn one cut short", 2, 1, 77, True),
    ("nothing finished", 0, 1, 0, True),
    ("a save killed before its records were synced", 2, 2, 0, False),
]


def readers_during_a_cut_short_save(cases_folder):
    for case, finished, unfinished, torn, planted in UNFINISHED:
        work = tempfile.mkdtemp(dir=cases_folder)
        old_names = [(f"10{i:02}", f"old{i}") for i in range(finished)]
        new_names = [(f"70{i:02}", f"new{i}") for i in range(unfinished)]
        old = records(student(n, name, "bj") for n, name in old_names)
        new = records(student(n, name, "bj") for n, name in new_names) + b"\x01" * torn
        if planted:
            write_file(os.path.join(work, "1.txt"), old + new)
            write_file(os.path.join(work, "1.txt-journal"), journal_text(len(old), os.path.join(work, "1.txt")))
        else:
            killed_in_its_data_sync(work, old, new_names)
        files = {name: read_file(os.path.join(work, name)) for name in ("1.txt", "1.txt-journal")}
        check(files["1.txt"] == old + new and files["1.txt-journal"] == journal_text(len(old), os.path.join(work, "1.txt")),
              f"{case}: the file and journal of a cut-short save are in place")
        done = program.run(["--check"], work)
        named = gbk(f"1.txt: 末尾{len(new)}字节是一次没有完成的保存,下次保存时撤销\n1.txt: 共{finished}条记录,")
        check(done.returncode == 1 and named in done.stdout,
              f"{case}: --check names the {len(new)} unfinished bytes, exit {done.returncode}: "
              f"{done.stdout.decode('gb18030', 'replace')!r}")
        for option, row in (("--list", listed), ("--csv", lambda n, name: f"{n},{name},".encode())):
            done = program.run([option], work)
            check(done.returncode == 1 and all(row(n, name) in done.stdout for n, name in old_names)
                  and not any(name.encode() in done.stdout for _, name in new_names),
                  f"{case}: {option} shows the finished records only (exit {done.returncode})")
        check(all(read_file(os.path.join(work, name)) == data for name, data in files.items()),
              f"{case}: the readers changed nothing")


# ---- large files and files that are not regular ---------------------------

# A child's peak memory includes what its parent had when it forked (and, for
# a vfork, the parent's whole peak): measured from a small parent, GNU time or a
# bare Python that forks, it is the program's own, or the parent's few MiB.
MEASURER = ("import os, sys; pid = os.fork()\n"
            "if pid == 0: os.execv(sys.argv[2], sys.argv[2:])\n"
            "_, status, usage = os.wait4(pid, 0); open(sys.argv[1], 'w').write(str(usage.ru_maxrss))\n"
            "sys.exit(os.waitstatus_to_exitcode(status))")


def peak_memory(args, cwd, stdout, report):
    """The program started, and what tells its peak resident memory in KiB once it ended."""
    if os.access("/usr/bin/time", os.X_OK):
        command = ["/usr/bin/time", "-f", "%M", "-o", report] + program.command + args
    else:
        command = [sys.executable, "-S", "-c", MEASURER, report] + program.command + args
    child = subprocess.Popen(command, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL, env=C)
    return child, lambda: int(read_file(report).split()[-1])


def readers_memory(work):
    """A 2 GiB file of zero bytes (every field empty), sparse."""
    size = 2 * 1024 ** 3
    small = lambda peak: peak < 16 * 1024 or program.sanitized()  # noqa: E731
    with open(os.path.join(work, "1.txt"), "wb") as f:
        f.truncate(size)
    report = os.path.join(work, "peak")
    child, peak = peak_memory(["--csv"], work, subprocess.PIPE, report)
    rows = 0
    while chunk := child.stdout.read(1 << 20):
        rows += chunk.count(b"\n")
    status = child.wait(timeout=300)
    check(status == 1 and rows == 1 + size // 160, f"--csv streams the 2 GiB file (exit {status}, {rows} rows)")
    check(small(peak()), f"--csv of 2 GiB peaks at {peak()} KiB, under 16 MiB")
    child, peak = peak_memory(["--list"], work, subprocess.DEVNULL, report)
    status = child.wait(timeout=300)
    check(status == 1 and small(peak()), f"--list of 2 GiB: exit {status}, peak {peak()} KiB, under 16 MiB")
    if program.sanitized():
        skip("the peak memory of the readers", "a sanitized build's memory says nothing of the program's")


def not_regular_files(work):
    os.mkfifo(os.path.join(work, "fifo"))
    for name, shown_name in (("/dev/zero", "/dev/zero"), ("fifo", "fifo")):
        for option in ("--list", "--csv", "--check"):
            started = time.monotonic()
            try:
                done = program.run([option, name], work, timeout=10)
            except subprocess.TimeoutExpired:
                check(False, f"{option} {shown_name}: still running after 10 s")
                continue
            check(done.returncode == 2 and done.stderr == gbk(f"student-info: {shown_name}: 不是普通文件\n")
                  and time.monotonic() - started < 10,
                  f"{option} {shown_name}: exit {done.returncode}, {done.stderr.decode('gb18030', 'replace')!r}")


run_tests([readers_during_a_cut_short_save, readers_memory, not_regular_files])
finish("readers")
