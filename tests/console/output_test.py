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
import tempfile

program = os.path.abspath(sys.argv[1])
typed = b"1\n1001 abc 18 m 2000-01 bj 13800000000 a@b.c\n9\ny\n10\n"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(work, sigpipe):
    reader, writer = os.pipe()
    os.close(reader)  # nobody reads what the program writes

    def start():
        signal.signal(signal.SIGPIPE, sigpipe)

    try:
        return subprocess.run([program], input=typed, stdout=writer, stderr=subprocess.PIPE, cwd=work,
                              env=dict(os.environ, LC_ALL="C"), preexec_fn=start, timeout=60)
    finally:
        os.close(writer)


with tempfile.TemporaryDirectory() as work:
    result = run(work, signal.SIG_IGN)
    check(result.returncode == 1, f"exit status {result.returncode}, not 1")
    check(result.stderr == "student-info: 无法写入标准输出: Broken pipe\n".encode("gb18030"),
          f"standard error: {result.stderr!r}")
    check(os.path.getsize(os.path.join(work, "1.txt")) == 160, "the save was made all the same")

with tempfile.TemporaryDirectory() as work:
    result = run(work, signal.SIG_DFL)
    check(result.returncode == -signal.SIGPIPE, f"ended by {result.returncode}, not by SIGPIPE")

print(f"output: {0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
