"""The lock of the data file held by another program: saves and readers
wait, say so once, and give up after 30 s; a lock released meanwhile lets them
through; a reader does not wait for another reader.

Usage: locks_held_by_others_test.py PROGRAM   (POSIX only)
The cases run side by side, so that the two waits of 30 s take 30 s.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, FAILED, STORED, WAITING, Holder, Program, Watched, check, entry, finish, gbk,  # noqa: E402
                    listed, read_file, record, run_tests, student, write_file)

program = Program(sys.argv[1:])
GAVE_UP = "1.txt 一直被另一个程序使用,等待30秒后放弃,没有保存"
READER_GAVE_UP = "student-info: 1.txt: 一直被另一个程序使用,等待30秒后放弃"


def watched(args, work, typed=b""):
    """The program started in work with args, typed all of typed."""
    return Watched(program.command + args, work, C, typed)


def ended(running, seconds):
    """The exit status of a watched program (killed after seconds), and the time it ran."""
    status = running.ended(seconds=seconds)
    return status, time.monotonic() - running.began


def a_save_gives_up(work):
    old = record(student("1001", "a", "bj"))
    write_file(os.path.join(work, "1.txt"), old)
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        save = watched([], work, (entry(student("1003", "c", "bj")) + "9\ny\n2\n10\n").encode())
        check(save.wait_until(lambda: WAITING in save.out, 60), "a save finding the lock held says it waits")
        status, took = ended(save, 180)
    finally:
        holder.release()
    out = save.out
    said = FAILED + gbk(f"\n{GAVE_UP}\n")
    check(status == 0 and took >= 25, f"a save waiting for the lock ends after the wait (exit {status}, {took:.0f} s)")
    check(out.count(WAITING) == 1, f"a save tells the wait once ({out.count(WAITING)} times)")
    check(said in out and out.index(WAITING) < out.index(said), "a save that waited in vain says so")
    check(listed("1003", "c") in out.partition(said)[2], "the records are listed after the save gave up")
    check(read_file(os.path.join(work, "1.txt")) == old, "1.txt is unchanged after the save gave up")


def a_reader_gives_up(work):
    write_file(os.path.join(work, "1.txt"), record(student("1001", "a", "bj")))
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        reader = watched(["--check"], work)
        check(reader.wait_until(lambda: WAITING in reader.err, 60), "a reader finding the lock held says it waits")
        status, took = ended(reader, 180)
    finally:
        holder.release()
    err = reader.err
    check(status == 2 and took >= 25,
          f"a reader waiting for the lock exits 2 after the wait (exit {status}, {took:.0f} s)")
    check(err.count(WAITING) == 1 and err.endswith(gbk(READER_GAVE_UP + "\n")),
          f"a reader that waited in vain says so on standard error: {err.decode('gb18030', 'replace')!r}")


def a_save_after_a_release(work):
    old = record(student("1001", "a", "bj"))
    write_file(os.path.join(work, "1.txt"), old)
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        save = watched([], work, (entry(student("1003", "c", "bj")) + "9\ny\n10\n").encode())
        seen = save.wait_until(lambda: WAITING in save.out, 60)
    finally:
        holder.release()
    status = save.ended(seconds=120)
    out = save.out
    check(seen and status == 0 and STORED in out and out.count(WAITING) == 1,
          f"a save whose lock is released meanwhile goes through (exit {status})")
    check(read_file(os.path.join(work, "1.txt")) == old + record(student("1003", "c", "bj")),
          "the released save is in 1.txt")


def a_reader_after_a_release(work):
    write_file(os.path.join(work, "1.txt"), record(student("1001", "a", "bj")))
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        reader = watched(["--list"], work)
        seen = reader.wait_until(lambda: WAITING in reader.err, 60)
    finally:
        holder.release()
    status = reader.ended(seconds=120)
    check(seen and status == 0 and listed("1001", "a") in reader.out,
          f"a reader whose lock is released meanwhile lists the records (exit {status})")


def readers_side_by_side(work):
    write_file(os.path.join(work, "1.txt"), record(student("1001", "a", "bj")))
    holder = Holder(os.path.join(work, "1.txt"), "LOCK_SH")
    try:
        done = program.run(["--list"], work, timeout=20)
    finally:
        holder.release()
    check(done.returncode == 0 and WAITING not in done.stderr and listed("1001", "a") in done.stdout,
          "a reader does not wait for another reader")


run_tests([a_save_gives_up, a_reader_gives_up, a_save_after_a_release, a_reader_after_a_release, readers_side_by_side],
          at_once=True)
finish("locks held by others")
