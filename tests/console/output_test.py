"""Standard output that goes nowhere: a pipe whose reader has gone.

Usage: output_test.py PROGRAM
With SIGPIPE ignored (as a parent may leave it), writes fail with EPIPE: the
dialogue still reads its input and saves, and at the end the failure is told on
standard error, with status 1. With SIGPIPE at its default the program ends by
it, as Unix tools do.
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import C, DEADLINE, Program, check, finish, gbk, run_tests  # noqa: E402

program = Program(sys.argv[1:])
typed = b"1\n1001 abc 18 m 2000-01 bj 13800000000 a@b.c\n9\ny\n10\n"


def run_into_a_closed_pipe(work, sigpipe):
    reader, writer = os.pipe()
    os.close(reader)  # nobody reads what the program writes

    def start():
        signal.signal(signal.SIGPIPE, sigpipe)

    try:
        return subprocess.run(program.command, input=typed, stdout=writer, stderr=subprocess.PIPE, cwd=work,
                              env=C, preexec_fn=start, timeout=DEADLINE)
    finally:
        os.close(writer)


def sigpipe_ignored(work):
    result = run_into_a_closed_pipe(work, signal.SIG_IGN)
    check(result.returncode == 1, f"exit status {result.returncode}, not 1")
    check(result.stderr == gbk("student-info: 无法写入标准输出: Broken pipe\n"), f"standard error: {result.stderr!r}")
    check(os.path.getsize(os.path.join(work, "1.txt")) == 160, "the save was made all the same")


def sigpipe_at_its_default(work):
    result = run_into_a_closed_pipe(work, signal.SIG_DFL)
    check(result.returncode == -signal.SIGPIPE, f"ended by {result.returncode}, not by SIGPIPE")


run_tests([sigpipe_ignored, sigpipe_at_its_default])
finish("output")
