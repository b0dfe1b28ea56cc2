"""What the test scripts share: the tally of their checks, the program under
test and how it is run, watched, traced and held, the bytes of records and
files, and how a file of several saves and a trace of system calls are read.

A script in a folder below this one puts this folder on its path first:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
Its tests are run by run_tests(), each in a new folder; ONLY_TESTS=name,...
in the environment runs just the tests of those names (under wine too).
Nothing sleeps for a fixed time: a wait polls with a deadline.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

DEADLINE = 120  # seconds for any one program, or any one wait for it

C = dict(os.environ, LC_ALL="C")
ROOT = os.geteuid() == 0  # some cases need it, to give a file to another user
NOBODY = 65534
# LeakSanitizer cannot work under ptrace: a sanitized build run by strace leaves it out.
TRACED = dict(C, ASAN_OPTIONS="detect_leaks=0")


# ---- the tally -------------------------------------------------------------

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


def skip(what, why):
    print(f"SKIPPED: {what}: {why}", flush=True)


def finish(name):
    """Prints the tally and exits with 1 when any check failed."""
    print(f"{name}: {passes} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


def in_new_folder(test):
    """Runs test(work) in a new folder; a test that breaks down fails, and
    what called it goes on."""
    try:
        with tempfile.TemporaryDirectory() as work:
            test(work)
    except Exception as e:
        traceback.print_exc(file=sys.stdout)
        check(False, f"{test.__name__} broke down: {type(e).__name__}: {e}")


def run_tests(every, chosen=None, at_once=False):
    """Runs the tests of every, or of chosen when given (those that work under
    wine), or those that ONLY_TESTS names; each in a new folder, and at_once
    each in a thread of its own, so that their waits overlap."""
    only = os.environ.get("ONLY_TESTS")
    if only:
        chosen = [test for test in every if test.__name__ in only.split(",")]
    tests = every if chosen is None else chosen
    if not at_once:
        for test in tests:
            in_new_folder(test)
        return
    threads = [threading.Thread(target=in_new_folder, args=(test,)) for test in tests]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


# ---- the program -----------------------------------------------------------

class Program:
    """The program a script tests, named by the script's arguments: PROGRAM,
    or --windows RUNNER... PROGRAM.exe for the Windows program under wine."""

    def __init__(self, arguments):
        self.windows = arguments[:1] == ["--windows"]
        words = arguments[1:] if self.windows else arguments[:1]
        # Paths made absolute: the tests run it in folders of their own.
        self.command = [os.path.abspath(word) if os.path.exists(word) else word for word in words]
        self.path = self.command[-1]
        # Under wine a program given arguments runs in a UTF-8 locale (see the
        # session runner); its redirected input and output still carry GBK.
        self.env = dict(os.environ, LC_ALL="C.UTF-8" if self.windows else "C")

    def run(self, args, cwd, typed=b"", env=None, timeout=DEADLINE, **more):
        return subprocess.run(self.command + args, input=typed, cwd=cwd, env=env or self.env,
                              capture_output=True, timeout=timeout, **more)

    def sanitized(self):
        """Whether it was built with AddressSanitizer, which costs memory."""
        return b"__asan_init" in read_file(self.path)


class Watched:
    """A running program whose output is read as it comes, so that a test can
    wait for what it writes. Given typed, it is typed that and its input is
    closed; else it is typed to with type() and ended()."""

    def __init__(self, words, cwd, env, typed=None):
        self.began = time.monotonic()
        self.child = subprocess.Popen(words, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""
        self.err = b""
        self.closed = 0
        self.changed = threading.Condition()
        self.readers = [threading.Thread(target=self._read, args=(self.child.stdout, "out"), daemon=True),
                        threading.Thread(target=self._read, args=(self.child.stderr, "err"), daemon=True)]
        for reader in self.readers:
            reader.start()
        if typed is not None:
            self._close_input(typed)

    def _read(self, stream, which):
        fd = stream.fileno()
        while True:
            chunk = os.read(fd, 65536)
            with self.changed:
                if not chunk:
                    self.closed += 1
                    self.changed.notify_all()
                    return
                setattr(self, which, getattr(self, which) + chunk)
                self.changed.notify_all()

    def type(self, typed):
        self.child.stdin.write(typed)
        self.child.stdin.flush()

    def _close_input(self, typed):
        try:
            self.child.stdin.write(typed)
            self.child.stdin.close()
        except BrokenPipeError:
            pass

    def wait_until(self, condition, seconds=DEADLINE):
        """Until condition() holds, checked whenever the program writes; false
        when the program ends first or the seconds pass."""
        deadline = time.monotonic() + seconds
        with self.changed:
            while not condition():
                left = deadline - time.monotonic()
                if self.closed == 2 or left <= 0:
                    return False
                self.changed.wait(left)
            return True

    def ended(self, typed=b"", seconds=DEADLINE):
        """Types the rest and waits for the end, killing it after seconds; the
        exit status."""
        if not self.child.stdin.closed:
            self._close_input(typed)
        try:
            status = self.child.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.child.kill()
            status = self.child.wait()
        for reader in self.readers:
            reader.join(DEADLINE)
        return status


class Held(Watched):
    """A program run by strace that stops (SIGSTOP) right after the calls of
    the system call named call numbered in numbers (such as 3, or 1..2), and
    goes on when resumed; strace's trace tells when it has stopped."""

    def __init__(self, words, cwd, call, numbers, trace, typed=b""):
        self.trace = trace
        super().__init__(["strace", "-qq", "-o", trace, "-e", f"trace={call}",
                          "-e", f"inject={call}:signal=STOP:when={numbers}"] + words, cwd, TRACED)
        self.resumed = 0
        self.type(typed)

    def traced(self):
        try:
            with open(self.trace) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stopped(self):
        """Waits for the next stop; false when it does not come."""
        deadline = time.monotonic() + DEADLINE
        while self.traced().count("--- stopped by SIGSTOP ---") <= self.resumed:
            if self.child.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.01)  # polling the trace, with a deadline
        return True

    def resume(self):
        with open(f"/proc/{self.child.pid}/task/{self.child.pid}/children") as f:
            for pid in f.read().split():
                os.kill(int(pid), signal.SIGCONT)
        self.resumed += 1


class Holder:
    """Another process that holds a lock on a file until it is let go."""
    CODE = ("import fcntl, os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); "
            "fcntl.flock(fd, getattr(fcntl, sys.argv[2])); print('held', flush=True); sys.stdin.read()")

    def __init__(self, path, how="LOCK_EX"):
        self.process = subprocess.Popen([sys.executable, "-c", self.CODE, path, how],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.process.stdout.readline() != b"held\n":
            raise RuntimeError(f"the helper could not lock {path}")

    def release(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def traced(words, cwd, options, typed=b"", **more):
    """A run of words under strace with its options (such as -e trace=...):
    the run, and the lines of the trace."""
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace")
        done = subprocess.run(["strace", "-qq", "-o", trace] + options + words, input=typed, cwd=cwd,
                              env=TRACED, capture_output=True, timeout=DEADLINE, **more)
        return done, read_file(trace).decode().splitlines()


def killed_at(call, number, words, cwd, typed=b""):
    """A run of words that strace kills (SIGKILL) at the system call named call
    numbered number in the run."""
    return subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", f"inject={call}:signal=KILL:when={number}"]
                          + words, input=typed, cwd=cwd, env=TRACED, capture_output=True, timeout=DEADLINE)


# Calls whose number changes from run to run: glibc draws a temporary file's
# random name again when a draw would bias it, now and then, so the second
# getrandom of one run may never come in the next. Killed there, a program is
# where it is killed at the call before.
VARYING_CALLS = ("getrandom",)


def call_points(lines, starts, left_out=()):
    """The system calls of a trace's lines from the first that starts() is true
    of on, as each call's name and its invocation number in the whole run
    (strace's fault injection counts each call apart), but for those whose
    number varies."""
    points, seen, started = [], {}, False
    for line in lines:
        if not re.match(r"\w+\(", line):
            continue
        name = line.split("(")[0]
        seen[name] = seen.get(name, 0) + 1
        started = started or starts(line)
        if started and name not in left_out and name not in VARYING_CALLS:
            points.append((name, seen[name]))
    return points


# ---- what the program writes -----------------------------------------------

def gbk(text):
    return text.encode("gb18030")


STORED = gbk("数据存储完毕")
FAILED = gbk("数据存储失败,信息未能保存")
WAITING = gbk("数据文件正被另一个程序使用,等待中...")
IMPORTED = re.compile(re.escape(gbk("已导入")) + rb"\d+" + re.escape(gbk("条记录到")))


def listed(number, name):
    """A record's row in a listing, as far as it is the same in every locale."""
    return f"{number}\t{name}\t18\tm\t".encode()


# ---- records and files -----------------------------------------------------

def field(text):
    """A stored field: the text in GB18030 (or raw bytes) and zero bytes up to 20."""
    raw = text if isinstance(text, bytes) else gbk(text)
    assert len(raw) <= 20, text
    return raw + b"\0" * (20 - len(raw))


def record(fields):
    """A stored record: its eight fields."""
    assert len(fields) == 8, fields
    return b"".join(field(f) for f in fields)


def records(rows):
    return b"".join(record(r) for r in rows)


def student(number, name="张三", address="北京"):
    """A record's fields, of which a test tells the number and the name."""
    return (number, name, "18", "m", "2000-01", address, "13800000000", "a@b.c")


def entry(fields):
    """What the dialogue is typed to add a record."""
    return "1\n" + " ".join(fields) + "\n"


def class_list_csv(rows):
    """A class list as a spreadsheet would save it: UTF-8, no header."""
    return "".join(",".join(r) + "\r\n" for r in rows).encode()


def journal_text(length, data_path):
    """A journal that says the data file at data_path held length bytes before a save."""
    found = os.stat(data_path)
    return b"student-info journal\n%d\n%d %d\n" % (length, found.st_dev, found.st_ino)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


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
