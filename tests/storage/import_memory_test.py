"""An import of a million rows: memory that does not grow, under 16 MiB.

Usage: import_memory_test.py PROGRAM   (skipped for a sanitized build)
Rows of every field and rows as short as a row can be; the records are the
rows.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Program, check, finish, record, run_tests, skip  # noqa: E402

program = Program(sys.argv[1:])


ROWS = 10 ** 6

# Runs the program as a child of its own, so that the peak is the program's alone.
MEASURE = """import resource, subprocess, sys
result = subprocess.run(sys.argv[2:], cwd=sys.argv[1], capture_output=True)
print(result.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.stdout.flush()
sys.stderr.buffer.write(result.stdout + result.stderr)
"""


def full_row(i):
    return (str(i), f"学生{i % 1000}", str(18 + i % 10), "mf"[i % 2], f"2000-{1 + i % 12:02d}", "北京",
            str(13800000000 + i), f"s{i}@x.cn")


def short_row(i):
    """As short as a row can be: some 27 bytes, so that a block holds the most records."""
    return (str(i % 10), "a", "1", "m", "2", "b", "13800000000", "c")


def peak_of_import(work, row_of, rows):
    """Imports rows rows into a new file; the exit status, the peak memory in
    KiB, and the file's path."""
    with open(os.path.join(work, "large.csv"), "wb") as f:
        f.write(b"\xef\xbb\xbf")
        for start in range(0, rows, 10000):
            f.write("".join(",".join(row_of(i)) + "\r\n" for i in range(start, start + 10000)).encode())
    target = os.path.join(work, "large.txt")
    if os.path.exists(target):
        os.remove(target)
    measured = subprocess.run([sys.executable, "-c", MEASURE, work] + program.command + ["--import", "large.csv",
                                                                                         "large.txt"],
                              capture_output=True, env=program.env, timeout=600)
    status, peak = (int(word) for word in measured.stdout.split())
    if status != 0:
        print(f"  the import of {rows} rows: {measured.stderr[:300]!r}")
    return status, peak, target


def large_import(work):
    if program.sanitized():
        return skip("the memory of an import", "the memory of a sanitized build says nothing of the program's")
    for kind, row_of in (("rows of every field", full_row), ("short rows", short_row)):
        status, tenth_peak, _ = peak_of_import(work, row_of, ROWS // 10)
        check(status == 0, f"{kind}: {ROWS // 10} rows import")
        status, peak, target = peak_of_import(work, row_of, ROWS)
        check(status == 0, f"{kind}: {ROWS} rows import")
        check(peak <= tenth_peak + 1024,
              f"{kind}: memory does not grow with the CSV: {peak} KiB for {ROWS} rows, {tenth_peak} for a tenth")
        check(peak < 16 * 1024, f"{kind}: the peak memory of a {ROWS}-row import is {peak} KiB, under 16 MiB")
        check(os.path.getsize(target) == 160 * ROWS, f"{kind}: the file holds {ROWS} records of 160 bytes")
        wrong = []
        with open(target, "rb") as f:
            for i in list(range(0, ROWS, 997)) + [ROWS - 1]:
                f.seek(160 * i)
                if f.read(160) != record(row_of(i)):
                    wrong.append(i)
        check(not wrong, f"{kind}: the records are the rows (every 997th and the last looked at): wrong {wrong[:5]}")
        os.remove(target)


run_tests([large_import])
finish("import memory")
