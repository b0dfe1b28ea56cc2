"""An import in little memory, and what the program says when memory runs out.

Usage: import_memory_test.py PROGRAM FAILING_ALLOCATION
A million rows, of every field and as short as a row can be: memory at most
32 MiB above a thousand rows' (a digest of each row, to know one seen
before), and the records are the rows; a million records in the data file,
the same. CSVs that hold what no class list does (a row of commas, a line
without any, a quote that never ends, a field of spaces, the data file
itself) are refused or read in constant memory. With
FAILING_ALLOCATION preloaded, large allocations fail: each command says
so and changes nothing. The memory is not measured for a sanitized build,
nor is memory made to run out.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Program, check, finish, gbk, read_file, record, run_tests, skip, write_file  # noqa: E402

program = Program(sys.argv[1:])
failing_allocation = os.path.abspath(sys.argv[2])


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
    """As short as a row can be with every row another record: some 33 bytes,
    so that a block holds the most records."""
    return (str(i), "a", "1", "m", "2", "b", "13800000000", "c")


def measured_run(work, args, env=None):
    """Runs the program in work; its exit status, peak memory in KiB, standard
    output and standard error."""
    measured = subprocess.run([sys.executable, "-c", MEASURE, work] + program.command + args,
                              capture_output=True, env=env or program.env, timeout=600)
    status, peak = (int(word) for word in measured.stdout.split())
    return status, peak, measured.stderr


def peak_of_import(work, row_of, rows):
    """Imports rows rows into a new file; the exit status, the peak memory in
    KiB, and the file's path."""
    with open(os.path.join(work, "large.csv"), "wb") as f:
        f.write(b"\xef\xbb\xbf")
        for start in range(0, rows, 10000):
            f.write("".join(",".join(row_of(i)) + "\r\n" for i in range(start, min(start + 10000, rows))).encode())
    target = os.path.join(work, "large.txt")
    if os.path.exists(target):
        os.remove(target)
    status, peak, said = measured_run(work, ["--import", "large.csv", "large.txt"])
    if status != 0:
        print(f"  the import of {rows} rows: {said[:300]!r}")
    return status, peak, target


DIGESTS_KIB = 32 * 1024  # what the digests of a million rows may take


def large_import(work):
    if program.sanitized():
        return skip("the memory of an import", "the memory of a sanitized build says nothing of the program's")
    for kind, row_of in (("rows of every field", full_row), ("short rows", short_row)):
        status, small_peak, _ = peak_of_import(work, row_of, 1000)
        check(status == 0, f"{kind}: 1000 rows import")
        status, peak, target = peak_of_import(work, row_of, ROWS)
        check(status == 0, f"{kind}: {ROWS} rows import")
        check(peak <= small_peak + DIGESTS_KIB,
              f"{kind}: {peak} KiB for {ROWS} rows, at most 32 MiB above {small_peak} for 1000")
        check(os.path.getsize(target) == 160 * ROWS, f"{kind}: the file holds {ROWS} records of 160 bytes")
        wrong = []
        with open(target, "rb") as f:
            for i in list(range(0, ROWS, 997)) + [ROWS - 1]:
                f.seek(160 * i)
                if f.read(160) != record(row_of(i)):
                    wrong.append(i)
        check(not wrong, f"{kind}: the records are the rows (every 997th and the last looked at): wrong {wrong[:5]}")
        os.remove(target)


def import_into_a_large_file(work):
    """1000 rows into a file of a million records, whose every record and
    number is known by its digest."""
    if program.sanitized():
        return skip("the memory of an import into a large file", "a sanitized build's memory says nothing")
    status, small_peak, _ = peak_of_import(work, full_row, 1000)
    check(status == 0, "1000 rows into a new file")
    target = os.path.join(work, "large.txt")
    data = data_file_records(ROWS)
    write_file(target, data)
    status, peak, said = measured_run(work, ["--import", "large.csv", "large.txt"])
    check(status == 0 and b"\xd1\xa7\xba\xc5" in said,  # 学号: the numbers 0 to 999 are in the file
          f"1000 rows into a file of {ROWS} records: {status} {said[:200]!r}")
    check(peak <= small_peak + DIGESTS_KIB,
          f"1000 rows into a file of {ROWS} records: {peak} KiB, at most 32 MiB above {small_peak} into a new file")
    same = sum(record(full_row(i)) == data[160 * i:160 * i + 160] for i in range(1000))
    check(same > 0 and os.path.getsize(target) == len(data) + 160 * (1000 - same),
          f"1000 rows into a large file: all added but the {same} the file has: {os.path.getsize(target) - len(data)}")
    os.remove(target)


MIB = 1 << 20
SOUND_ROW = b"1001,li,18,m,2000-01,bj,13800000000,a@b.c\r\n"


def write_repeated(path, start, piece, size):
    """A file of start and then piece again and again, size bytes in all."""
    with open(path, "wb") as f:
        f.write(start)
        left = size - len(start)
        block = piece * (MIB // len(piece) + 1)
        while left > 0:
            f.write(block[:left])
            left -= min(left, len(block))


def bad_rows(csv, *lines):
    """What an import says of bad rows (line, problem) of csv, and then."""
    said = b"".join(gbk(f"student-info: {csv}:{line}: {what}\n") for line, what in lines)
    return said + gbk(f"student-info: {csv}: {len(lines)}行有问题,没有导入任何记录\n")


def data_file_records(count):
    rows = [(str(i), f"学生{i % 1000}", "18", "mf"[i % 2], "2000-01", "北京", str(13800000000 + i), f"s{i}@x.cn")
            for i in range(1000)]
    return b"".join(record(r) for r in rows) * (count // 1000)


# CSVs of one row, line, field or quote without end (64 MB), and the data file
# given as the CSV: each refused (or, for a row of nothing, read as a blank
# line) and nothing imported, or one record, in constant memory.
TOO_LONG = "超过19字节(最多9个汉字或19个字母、数字)"
ENDLESS = [
    ("a row of commas", b"", b",", 64 * MIB, b"", []),
    ("a row of commas, then a letter", b"", b",", 64 * MIB, b"x", [(1, f"有{64 * MIB + 1}列,应为8列")]),
    ("a line without commas", b"", b"x", 64 * MIB, b"", [(1, "有1列,应为8列")]),
    ("a quote opened at the first byte", b'"', SOUND_ROW, 64 * MIB, b"", [(1, "引号没有结束")]),
    ("a last field without end", SOUND_ROW * 3 + SOUND_ROW[:36], b"x", 64 * MIB, b"", [(4, f"第8列(E-mail地址){TOO_LONG}")]),
    ("a last field without end, a space at its end", SOUND_ROW[:36], b"x", 64 * MIB, b" ",
     [(1, f"第8列(E-mail地址){TOO_LONG}")]),
    ("a last field of a letter, spaces and a letter", SOUND_ROW[:36] + b"a", b" ", 64 * MIB, b"b",
     [(1, "第8列(E-mail地址)含有空白字符")]),
    ("a last field of spaces, then a letter", SOUND_ROW[:36], b" ", 64 * MIB, b"a", None),
    ("a last field of a letter, then spaces", SOUND_ROW[:36] + b"a", b" ", 64 * MIB, b"", None),
]


def endless_csvs(work):
    for kind, start, piece, size, tail, problems in ENDLESS:
        write_repeated(os.path.join(work, "endless.csv"), start, piece, size)
        with open(os.path.join(work, "endless.csv"), "ab") as f:
            f.write(tail)
        status, peak, said = measured_run(work, ["--import", "endless.csv"])
        if problems is None:  # the spaces taken off: one record
            check(status == 0 and said == gbk("endless.csv: 已导入1条记录到1.txt\n"), f"{kind}: read: {status} {said[:300]!r}")
            check(read_file(os.path.join(work, "1.txt")) == record(("1001", "li", "18", "m", "2000-01", "bj", "13800000000", "a")),
                  f"{kind}: the record without the spaces")
            os.remove(os.path.join(work, "1.txt"))
        elif not problems:
            check(status == 0 and said == gbk("endless.csv: 已导入0条记录到1.txt\n"), f"{kind}: blank: {status} {said[:300]!r}")
        else:
            check(status == 1 and said == bad_rows("endless.csv", *problems), f"{kind}: refused: {status} {said[:300]!r}")
        check(not os.path.exists(os.path.join(work, "1.txt")), f"{kind}: no data file made")
        if not program.sanitized():
            check(peak <= 16 * 1024, f"{kind}: the peak memory of its import is {peak} KiB, at most 16 MiB")
    data = data_file_records(200000)  # 32 MB
    write_file(os.path.join(work, "1.txt"), data)
    status, peak, said = measured_run(work, ["--import", "1.txt", "1.txt"])
    check(status == 1 and said == gbk("student-info: 1.txt: 不是UTF-8、UTF-16或GB18030文本\n"),
          f"the data file as the CSV: refused: {status} {said[:300]!r}")
    check(read_file(os.path.join(work, "1.txt")) == data, "the data file as the CSV: the data file is as it was")
    if not program.sanitized():
        check(peak <= 16 * 1024 + DIGESTS_KIB // 4,
              f"the data file as the CSV: the peak memory of its import is {peak} KiB, at most 24 MiB")


# The commands, each with allocations failing from a size on (a block of
# records or of the CSV is more), on a data file of 20000 records.
OUT_OF_MEMORY = [
    (["--list"], 64 * 1024),
    (["--csv"], 64 * 1024),
    (["--csv", "--output", "out.csv"], 64 * 1024),
    (["--check"], 64 * 1024),
    (["--edit"], 64 * 1024),
    (["--repair"], 64 * 1024),
    (["--import", "class.csv"], 64 * 1024),  # before the save
    (["--import", "class.csv"], MIB),  # during the save, which is undone
    (["--import", "class.csv", "new.txt"], MIB),  # nor is a new file left
]


def memory_running_out(work):
    if program.sanitized():
        return skip("memory running out", "the sanitizers' allocator would not be the one that fails")
    data = data_file_records(20000)
    rows = [(str(100000 + i), "学生", "18", "m", "2000-01", "北京", str(13800000000 + i), "a@b.c") for i in range(20000)]
    write_file(os.path.join(work, "class.csv"), "".join(",".join(r) + "\r\n" for r in rows).encode())
    for args, failing_from in OUT_OF_MEMORY:
        write_file(os.path.join(work, "1.txt"), data)
        before = sorted(os.listdir(work))
        env = dict(program.env, LD_PRELOAD=failing_allocation, FAILING_ALLOCATION_FROM=str(failing_from))
        result = program.run(args, work, env=env)
        what = f"{' '.join(args)}, allocations of {failing_from} bytes failing"
        check(result.returncode == 2 and result.stderr == gbk("student-info: 内存不足\n"),
              f"{what}: says so, status 2: {result.returncode} {result.stderr[:300]!r}")
        check(read_file(os.path.join(work, "1.txt")) == data, f"{what}: the data file is as it was")
        check(sorted(os.listdir(work)) == before, f"{what}: no file made or left: {sorted(os.listdir(work))}")


run_tests([large_import, import_into_a_large_file, endless_csvs, memory_running_out])
finish("import memory")
