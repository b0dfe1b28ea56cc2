"""What the storage tests share: the tally of their checks, the bytes of
records and files, and how a file of several saves and a trace of system
calls are read."""
import os
import re
import sys
import threading

failures = []
passes = 0
_counting = threading.Lock()  # checks are also made from threads


def check(condition, what):
    """Counts a check, printing it when it fails; the condition."""
    global passes
    with _counting:
        if condition:
            passes += 1
        else:
            failures.append(what)
            print("FAILED:", what, flush=True)
    return condition


def finish(name):
    """Prints the tally and exits with 1 when any check failed."""
    print(f"{name}: {passes} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


def gbk(text):
    return text.encode("gb18030")


def field(text):
    """A stored field: the text in GB18030 and zero bytes up to 20."""
    raw = text if isinstance(text, bytes) else gbk(text)
    assert len(raw) < 20, text
    return raw + b"\0" * (20 - len(raw))


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def sanitized(program):
    """Whether the program was built with AddressSanitizer, which costs memory."""
    return b"__asan_init" in read_file(program)


def leftovers(folder):
    """The new files a save or an export left behind in folder."""
    return sorted(name for name in os.listdir(folder) if name.startswith(".student-info-"))


def whole_saves(data, save_of, key=lambda number: number):
    """The saves the bytes are made of, in order, each found by the key of its
    first record's number in save_of; None when they hold anything else."""
    found, at = [], 0
    while at < len(data):
        number = data[at:at + 20].split(b"\0")[0].decode(errors="replace")
        expected = save_of.get(key(number))
        if expected is None or data[at:at + len(expected)] != expected:
            return None
        found.append(key(number))
        at += len(expected)
    return found


# Calls whose number changes from run to run: glibc draws a temporary file's
# random name again when a draw would bias it, now and then, so the second
# getrandom of one run may never come in the next. Killed there, a program is
# where it is killed at the call before.
VARYING_CALLS = ("getrandom",)


def call_points(trace, starts, left_out=()):
    """The system calls strace wrote to the file trace, from the first line
    that starts() is true of on, as each call's name and its invocation number
    in the whole run (strace's fault injection counts each call apart), but
    for those whose number varies. The trace file is removed."""
    with open(trace) as f:
        lines = [line for line in f.read().splitlines() if re.match(r"\w+\(", line)]
    os.remove(trace)
    points, seen, started = [], {}, False
    for line in lines:
        name = line.split("(")[0]
        seen[name] = seen.get(name, 0) + 1
        started = started or starts(line)
        if started and name not in left_out and name not in VARYING_CALLS:
            points.append((name, seen[name]))
    return points
