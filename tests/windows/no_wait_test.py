"""A failing program whose input is not a console never waits for a key
before it ends: its input stays open and unread, so a wait would hang.

Usage: no_wait_test.py PROGRAM
       no_wait_test.py --windows WINE_SH PREFIX PROGRAM.exe
- Bad arguments, a data file that cannot be read: status 2 at once, the
  usual message on standard error, no closing prompt anywhere.
- On Linux the same at a terminal (a pseudo-terminal as the input): POSIX
  has no window of its own to keep open.
"""
import os
import pty
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import Program, check, finish, gbk, run_tests  # noqa: E402

program = Program(sys.argv[1:])
CLOSING_PROMPT = gbk("按任意键关闭窗口")
# Time enough for wine to start a program on a loaded machine; a wait for a
# key would never end.
ENDS_WITHIN = 60

FAILURES = [
    # what, arguments, a part of the message
    ("an unknown option", ["--bogus"], gbk("无法识别的选项")),
    ("a surplus argument", ["--version", "x"], gbk("多余的参数")),
    ("a data file that cannot be read", ["--list", "missing.txt"], b"missing.txt"),
]


def ends_unwaiting(work, what, args, message, stdin):
    """Runs the program with stdin as its input, left open; checks it ended."""
    child = subprocess.Popen(program.command + args, cwd=work, env=program.env, stdin=stdin,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        out, err = child.communicate(timeout=ENDS_WITHIN)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        check(False, f"{what}: still running after {ENDS_WITHIN} s, waiting for a key")
        return
    check(child.returncode == 2, f"{what}: status {child.returncode}, not 2")
    check(message in err, f"{what}: standard error {err!r} does not hold {message!r}")
    check(CLOSING_PROMPT not in out + err, f"{what}: the closing prompt was written")


def test_redirected_input_never_waits(work):
    for what, args, message in FAILURES:
        reader, writer = os.pipe()
        try:
            ends_unwaiting(work, what + ", input from a pipe", args, message, reader)
        finally:
            os.close(reader)
            os.close(writer)


def test_posix_terminal_never_waits(work):
    for what, args, message in FAILURES:
        controller, terminal = pty.openpty()
        try:
            ends_unwaiting(work, what + ", input from a terminal", args, message, terminal)
        finally:
            os.close(terminal)
            os.close(controller)


run_tests([test_redirected_input_never_waits, test_posix_terminal_never_waits],
          [test_redirected_input_never_waits] if program.windows else None)
finish("no_wait_test")
