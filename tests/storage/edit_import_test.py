"""--edit and --import beside other programs, killed part way, from a spreadsheet, at size.

Usage: edit_import_test.py PROGRAM
       edit_import_test.py --windows WINE_SH PREFIX PROGRAM.exe   (the side-by-side
       tests in lock step and the round trip, under wine)
EDIT_IMPORT_TESTS=name,name... runs just the tests of those names (any of them,
also under wine).
- Programs side by side: an --edit save keeps what plain saves and imports
  appended while it sat in the dialogue, and says how many; after another
  program wrote the file anew (or cut it) it saves nothing; appending saves
  racing with --edit saves, round after round, lose and repeat nothing.
- An --edit save killed at each of its system calls in turn (strace's fault
  injection): the file is the old one or the new one, and the next save or
  export removes the new file the killed one left behind (once a minute old).
- Other programs at set points of an --edit save (held there by SIGSTOP that
  strace sends): an export beside it, an import that waited for it.
- --csv and then --import give back the same 160-byte records, in the C and
  a UTF-8 locale, also where the CSV's read blocks cut a character, a quoted
  field or a line end in two.
- A CSV that LibreOffice saved from a spreadsheet imports (when soffice is
  installed; skipped otherwise).
- An import of a million rows: memory that does not grow, under 16 MiB.
The dialogue is driven a step at a time: each step is typed only once the
program has asked for it (its menu's prompt read back), and only after the
other programs of that step have ended. Nothing sleeps for a fixed time; a
wait polls with a deadline. Each test runs in a folder of its own.
"""
import csv
import io
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from storage_checks import (call_points, check, field, finish, gbk, leftovers, read_file, sanitized, whole_saves,
                            write_file)

windows = len(sys.argv) > 1 and sys.argv[1] == "--windows"
# Paths made absolute: the programs run in folders of their own.
command = [os.path.abspath(word) if os.path.exists(word) else word
           for word in (sys.argv[2:] if windows else sys.argv[1:2])]
program = command[-1]
# Under wine a program given arguments runs in a UTF-8 locale (see the session
# runner); its redirected input and output still carry GBK.
DIALOGUE = dict(os.environ, LC_ALL="C.UTF-8" if windows else "C")
# LeakSanitizer cannot work under ptrace: a sanitized build run by strace leaves it out.
TRACED = dict(DIALOGUE, ASAN_OPTIONS="detect_leaks=0")
DEADLINE = 120  # seconds for any one program, or any one step of a dialogue

PROMPT = gbk("您所选择的功能是：")
STORED = gbk("数据存储完毕")
REPLACED = gbk("数据文件已被另一个程序改写,本次没有保存")
DELETED = gbk("你已经删除成功")


def kept_line(count):
    return gbk(f"文件中另有{count}条其他程序保存的记录,已保留在文件末尾\n")


KEPT = re.compile(re.escape(gbk("文件中另有")) + rb"(\d+)" + re.escape(gbk("条其他程序保存的记录")))


def record(fields):
    assert len(fields) == 8
    return b"".join(field(f) for f in fields)


def student(number, name="张三"):
    return (number, name, "18", "m", "2000-01", "北京", "13800000000", "a@b.c")


def entry(fields):
    """What the dialogue is typed to add a record."""
    return "1\n" + " ".join(fields) + "\n"


def age_leftovers(folder):
    """Makes the new files a killed program left an hour old: a younger one may
    be a running export's that has not locked it yet, and is left alone."""
    hour_ago = time.time() - 3600
    for name in leftovers(folder):
        os.utime(os.path.join(folder, name), (hour_ago, hour_ago))


def run(args, cwd, typed=b"", env=DIALOGUE):
    return subprocess.run(command + args, input=typed, cwd=cwd, env=env,
                          capture_output=True, timeout=DEADLINE)


def plain_saves(cwd, records, saves=1):
    """A dialogue without options: its records, then saves answered y, then leave.
    Each save appends every record of its table to 1.txt."""
    typed = "".join(entry(r) for r in records) + "9\ny\n" * saves + "10\n"
    return run([], cwd, gbk(typed))


def csv_of(records):
    """A class list as a spreadsheet would save it: UTF-8, no header."""
    return "".join(",".join(r) + "\r\n" for r in records).encode()


IMPORTED = re.compile(re.escape(gbk("已导入")) + rb"\d+" + re.escape(gbk("条记录到")))


def plain_save_started(cwd, records):
    """A plain dialogue that saves the records once: the program, and what to type to it."""
    typed = gbk("".join(entry(r) for r in records) + "9\ny\n10\n")
    child = subprocess.Popen(command, cwd=cwd, env=DIALOGUE, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return child, typed


class Watched:
    """A running program whose output is read as it comes, so that the test
    can wait for what it writes."""

    def __init__(self, words, cwd, env=DIALOGUE):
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

    def wait_until(self, condition):
        """Until condition() holds, checked whenever the program writes; false
        when the program ends first or the deadline passes."""
        deadline = time.monotonic() + DEADLINE
        with self.changed:
            while not condition():
                left = deadline - time.monotonic()
                if self.closed == 2 or left <= 0:
                    return False
                self.changed.wait(left)
            return True

    def ended(self, typed=b""):
        """Types the rest and waits for the end; the exit status."""
        try:
            self.child.stdin.write(typed)
            self.child.stdin.close()
        except BrokenPipeError:
            pass
        try:
            status = self.child.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.child.kill()
            status = self.child.wait()
        for reader in self.readers:
            reader.join(DEADLINE)
        return status


class Dialogue(Watched):
    """A program in its dialogue, typed to a step at a time: a step waits for
    the program's next prompt."""

    def __init__(self, args, cwd):
        super().__init__(command + args, cwd)
        self.mark = 0

    def wait_for_prompts(self, count):
        """Until the program has asked for its selection count times in all;
        false when it ends before, or the deadline passes."""
        return self.wait_until(lambda: self.out.count(PROMPT) >= count)

    def started(self):
        return self.wait_for_prompts(1)

    def send(self, typed):
        """Types without waiting: what the program writes from here on is since()."""
        with self.changed:
            self.mark = len(self.out)
            self.asked = self.out.count(PROMPT)
        self.child.stdin.write(gbk(typed))
        self.child.stdin.flush()

    def settled(self, selections=1):
        """Waits for the prompts of the selections typed by send(); what they wrote."""
        ok = self.wait_for_prompts(self.asked + selections)
        return self.since() if ok else None

    def step(self, typed, selections=1):
        self.send(typed)
        return self.settled(selections)

    def since(self):
        with self.changed:
            return self.out[self.mark:].replace(b"\r\n", b"\n")

    def finish(self):
        """Leaves the dialogue (selection 10); the exit status."""
        return self.ended(b"10\n")


def save_step(editor, what):
    """Selection 9 answered y; what the save printed, or None when the program
    did not ask again."""
    out = editor.step("9\ny\n")
    check(out is not None, f"{what}: the editor asks again after its save")
    return out or b""


# ---- programs side by side ----------------------------------------------------


def edit_keeps_what_others_appended(work):
    """Plain saves append while --edit sits in the dialogue; its save writes its
    table and keeps their records after it, saying how many."""
    data_file = os.path.join(work, "1.txt")
    mine = [student(f"100{i}", n) for i, n in enumerate(["张三", "李明", "王五", "赵六", "孙七"])]
    write_file(data_file, b"".join(record(r) for r in mine))
    os.chmod(data_file, 0o640)
    editor = Dialogue(["--edit"], work)
    check(editor.started(), "--edit starts its dialogue on a file of 5 records")

    # Other programs save meanwhile: two records, one record saved twice, and a
    # record that is field for field one the editor read.
    appended_saves = [([student("2001", "甲"), student("2002", "乙")], 1),
                      ([student("2003", "丙")], 2),
                      ([mine[2]], 1)]
    appended = b""
    for records, saves in appended_saves:
        result = plain_saves(work, records, saves)
        check(result.returncode == 0 and result.stdout.count(STORED) == saves,
              f"a plain save of {len(records)} record(s) x{saves} beside --edit is stored")
        appended += b"".join(record(r) for r in records) * saves
    imported = [student("2005", "戊"), student("2006", "己")]
    write_file(os.path.join(work, "class.csv"), csv_of(imported))
    result = run(["--import", "class.csv"], work)
    check(result.returncode == 0 and IMPORTED.search(result.stdout), "an --import beside --edit appends 2 records")
    appended += b"".join(record(r) for r in imported)
    check(read_file(data_file) == b"".join(record(r) for r in mine) + appended,
          "the plain saves and the import appended to the file --edit read")

    out = editor.step("7\n1001\n")
    check(out is not None and DELETED in out, "the editor deletes 1001")
    table = [r for r in mine if r[0] != "1001"]
    out = save_step(editor, "first save")
    check(kept_line(7) + STORED in out, f"the save says it kept 7 records of others, then that it stored: {out!r}")
    check(read_file(data_file) == b"".join(record(r) for r in table) + appended,
          "the file is the table's 4 records, then the 7 appended, in their order")
    check(stat.S_IMODE(os.stat(data_file).st_mode) == 0o640 or windows, "the file keeps its permissions")

    # Once more: the part the editor owns is now what it wrote, so the records
    # appended before are still kept, with those appended since.
    result = plain_saves(work, [student("2004", "丁")])
    check(result.returncode == 0 and STORED in result.stdout, "another plain save is stored")
    appended += record(student("2004", "丁"))
    out = editor.step("8\n赵六\n")
    check(out is not None and DELETED in out, "the editor deletes 赵六")
    table = [r for r in table if r[1] != "赵六"]
    out = save_step(editor, "second save")
    check(kept_line(8) + STORED in out, f"the second save kept 8 records of others: {out!r}")
    check(read_file(data_file) == b"".join(record(r) for r in table) + appended,
          "after the second save: the table's 3 records, then all 8 appended")

    # A third save with nothing appended since keeps the same 8, no more.
    out = save_step(editor, "third save")
    check(kept_line(8) + STORED in out, f"a save with nothing new appended keeps the same 8: {out!r}")
    check(read_file(data_file) == b"".join(record(r) for r in table) + appended, "the third save changes nothing")
    status = editor.finish()
    check(status == 0 and editor.err == b"", f"the editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


def edit_of_a_missing_file_keeps_what_others_created(work):
    data_file = os.path.join(work, "1.txt")
    editor = Dialogue(["--edit"], work)
    check(editor.started(), "--edit starts on a missing file")
    result = plain_saves(work, [student("3001", "甲")])
    check(result.returncode == 0 and STORED in result.stdout, "a plain save creates the file meanwhile")
    out = editor.step(entry(student("3002", "乙")))
    check(out is not None, "the editor takes a record")
    out = save_step(editor, "save of a file others created")
    check(kept_line(1) + STORED in out, f"the save keeps the record the other program saved: {out!r}")
    check(read_file(data_file) == record(student("3002", "乙")) + record(student("3001", "甲")),
          "the file is the editor's record, then the other's")
    check(editor.finish() == 0, "the editor ends well")


def edit_after_another_edit(work):
    """Two editors read one file; the first saves, so the second's save must not."""
    data_file = os.path.join(work, "1.txt")
    mine = [student(f"400{i}", n) for i, n in enumerate(["张三", "李明", "王五", "赵六"])]
    write_file(data_file, b"".join(record(r) for r in mine))
    first, second = Dialogue(["--edit"], work), Dialogue(["--edit"], work)
    check(first.started() and second.started(), "two editors start on one file")
    out = first.step("7\n4001\n")
    check(out is not None and DELETED in out, "the first deletes 4001")
    out = save_step(first, "the first editor's save")
    check(STORED in out and KEPT.search(out) is None, f"the first saves, keeping nothing of others: {out!r}")
    first_save = read_file(data_file)
    check(first_save == b"".join(record(r) for r in mine if r[0] != "4001"), "the file is the first's table")

    out = second.step("7\n4003\n")
    check(out is not None and DELETED in out, "the second deletes 4003")
    out = save_step(second, "the second editor's save")
    check(REPLACED in out and STORED not in out, f"the second is told the file was written anew: {out!r}")
    check(read_file(data_file) == first_save, "the file is exactly the first's save")
    out = save_step(second, "the second editor's save again")
    check(REPLACED in out and STORED not in out, "and so again on a second try")
    check(read_file(data_file) == first_save, "the file is still the first's save")
    out = second.step("2\n")
    check(out is not None and gbk("4001") in out and gbk("4003") not in out,
          "the second's records stay in memory, 4001 with them")

    # The same length written anew: the first changes one age in place.
    out = first.step("5\n4002\n1\n30\n")
    check(out is not None, "the first changes the age of 4002")
    out = save_step(first, "the first editor's save of a change")
    check(STORED in out, "the first saves its change")
    changed = read_file(data_file)
    check(len(changed) == len(first_save) and changed != first_save, "the file has the same length, new bytes")
    out = save_step(second, "the second editor after a change in place")
    check(REPLACED in out and STORED not in out, f"the second sees the change in place: {out!r}")
    check(read_file(data_file) == changed, "the file is the first's second save")
    for who, editor in (("first", first), ("second", second)):
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"the {who} editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work), "no new file is left")


def edit_after_others_rewrote(work):
    """What another program does to the file while --edit sits in the dialogue."""
    data_file = os.path.join(work, "1.txt")
    mine = [record(student(f"500{i}", n)) for i, n in enumerate(["张三", "李明", "王五", "赵六"])]
    extra = record(student("5009", "钱八"))
    cases = [
        ("cut to 3 records", b"".join(mine[:3])),
        ("cut to nothing", b""),
        ("cut inside its last record", b"".join(mine)[:-1]),
        ("written anew, two records swapped", mine[1] + mine[0] + mine[2] + mine[3]),
        ("written anew with one more record and its first changed", mine[1] + mine[1] + mine[2] + mine[3] + extra),
        ("cut to 3 records and one appended", b"".join(mine[:3]) + extra),
    ]
    for what, rewritten in cases:
        write_file(data_file, b"".join(mine))
        editor = Dialogue(["--edit"], work)
        check(editor.started(), f"{what}: --edit starts")
        staged = os.path.join(work, "staged")
        write_file(staged, rewritten)
        os.replace(staged, data_file)
        out = editor.step("7\n5003\n")
        check(out is not None and DELETED in out, f"{what}: the editor deletes 5003")
        out = save_step(editor, what)
        check(REPLACED in out and STORED not in out, f"{what}: nothing is saved: {out!r}")
        check(read_file(data_file) == rewritten, f"{what}: the file is as the other program left it")
        check(editor.finish() == 0, f"{what}: the editor ends well")
    # A torn end added to the file it read is not taken for records of others.
    write_file(data_file, b"".join(mine))
    editor = Dialogue(["--edit"], work)
    check(editor.started(), "a torn end: --edit starts")
    with open(data_file, "ab") as f:
        f.write(extra[:100])
    out = save_step(editor, "a torn end")
    check(STORED not in out, f"a torn end after the owned part: nothing is saved: {out!r}")
    check(read_file(data_file) == b"".join(mine) + extra[:100], "a torn end: the file is left alone")
    editor.finish()
    check(not leftovers(work), "no new file is left")


def edits_racing_with_appends(work):
    """Round after round, appending saves start at once with an --edit save."""
    data_file = os.path.join(work, "1.txt")
    rounds, writers = 20, 4
    table = [student(f"E{i:02d}", f"学生{i}") for i in range(40)]
    write_file(data_file, b"".join(record(r) for r in table))
    editor = Dialogue(["--edit"], work)
    check(editor.started(), "the racing editor starts")
    save_of = {}  # the first record's number of each appending save: its bytes
    order = []
    for r in range(rounds):
        children = []
        for w in range(writers):
            records = [student(f"r{r}w{w}-{i}", f"写{w}") for i in range(1 + w % 3)]
            save_of[records[0][0]] = b"".join(record(x) for x in records)
            children.append(plain_save_started(work, records))
        before = sum(len(save_of[n]) for n in order) // 160  # appended in earlier rounds
        # All type at once, and the editor's deletion and save go with them.
        results = [None] * writers
        threads = [threading.Thread(target=lambda w=w, child=child, typed=typed: results.__setitem__(
            w, child.communicate(typed, timeout=DEADLINE))) for w, (child, typed) in enumerate(children)]
        for thread in threads:
            thread.start()
        editor.send(f"7\nE{r:02d}\n9\ny\n")
        for thread in threads:
            thread.join()
        for w, ((child, _), (out, err)) in enumerate(zip(children, results)):
            check(child.returncode == 0 and STORED in out and err == b"",
                  f"round {r}: writer {w} saves ({child.returncode}, {err!r})")
        out = editor.settled(2)
        table = [x for x in table if x[0] != f"E{r:02d}"]
        check(out is not None and DELETED in out and STORED in out, f"round {r}: the editor deletes and saves")
        kept = KEPT.search(out or b"")
        kept = int(kept.group(1)) if kept else 0
        data = read_file(data_file)
        owned = b"".join(record(x) for x in table)
        check(data[:len(owned)] == owned, f"round {r}: the file starts with the editor's {len(table)} records")
        found = whole_saves(data[len(owned):], save_of)
        numbers = [data[at:at + 20].split(b"\0")[0].decode(errors="replace") for at in range(0, len(data), 160)]
        if not check(found is not None, f"round {r}: after them, whole appending saves only; the records' "
                                        f"numbers: {numbers}, {len(data) % 160} bytes more, editor: {out!r}"):
            break
        expected = sorted(save_of)
        check(sorted(found) == expected, f"round {r}: every appending save once: {sorted(found)} vs {expected}")
        check(all(n in found for n in order) and found[:len(order)] == order,
              f"round {r}: the saves of earlier rounds stay first, in their order")
        # The editor kept what was there when it saved: all earlier rounds,
        # and whole saves of this one.
        boundaries, at = {0}, 0
        for n in found:
            at += len(save_of[n]) // 160
            boundaries.add(at)
        check(before <= kept and kept in boundaries,
              f"round {r}: kept {kept}: at least the {before} of earlier rounds, ending between saves")
        order = found
    status = editor.finish()
    check(status == 0 and editor.err == b"", f"the racing editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


# ---- killed part way ------------------------------------------------------------


def edit_save_call_points(data, trace, typed):
    """Each system call of the --edit save, from its opening of 1.txt to write
    on, as the call's name and its invocation number in the whole run."""
    subprocess.run(["strace", "-qq", "-o", trace] + command + ["--edit"], input=typed, cwd=data,
                   env=TRACED, capture_output=True, timeout=DEADLINE, check=True)
    return call_points(trace, lambda line: '"1.txt"' in line and "O_RDWR" in line, left_out=("exit_group",))


def killed_edit_saves(work):
    data = os.path.join(work, "data")
    os.mkdir(data)
    data_file = os.path.join(data, "1.txt")
    mine = [record(student(f"600{i}", n)) for i, n in enumerate(["张三", "李明", "王五", "赵六"])]
    old = b"".join(mine)
    new = mine[0] + mine[2] + mine[3]
    typed = b"7\n6001\n9\ny\n10\n"
    write_file(data_file, old)
    os.chmod(data_file, 0o640)
    points = edit_save_call_points(data, os.path.join(work, "trace"), typed)
    check(read_file(data_file) == new, "the traced --edit save writes the table")
    names = {name for name, _ in points}
    check(len(points) > 20 and {"rename", "fsync", "write"} <= names,
          f"the save's calls are seen ({len(points)}: {sorted(names)})")
    outcomes = {"old": 0, "new": 0, "left a new file": 0}
    for name, number in points:
        where = f"killed at {name} #{number}"
        write_file(data_file, old)
        killed = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", f"inject={name}:signal=KILL:when={number}"]
                                + command + ["--edit"], input=typed, cwd=data, env=TRACED, capture_output=True,
                                timeout=DEADLINE)
        check(killed.returncode != 0, f"{where}: the program is killed (status {killed.returncode})")
        after = read_file(data_file)
        check(after in (old, new), f"{where}: the file is the old or the new one ({len(after)} bytes)")
        outcomes["old" if after == old else "new"] += 1
        left = leftovers(data)
        outcomes["left a new file"] += bool(left)
        check(stat.S_IMODE(os.stat(data_file).st_mode) == 0o640, f"{where}: the file's permissions stay")
        # The next save, of what is there, removes what the killed one left.
        age_leftovers(data)
        again = run(["--edit"], data, b"9\ny\n10\n")
        check(again.returncode == 0 and STORED in again.stdout, f"{where}: the next --edit save is stored")
        check(read_file(data_file) == after, f"{where}: the next save keeps the file's records")
        check(not leftovers(data), f"{where}: the next save leaves no new file ({left} were left)")
        check(not os.path.exists(data_file + "-journal"), f"{where}: no journal")
    check(all(outcomes.values()), f"kills left the old file, the new one, and new files behind: {outcomes}")

    # An export removes what a killed save left, too.
    renames = [number for name, number in points if name == "rename"]
    if not renames:
        return
    write_file(data_file, old)
    subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", f"inject=rename:signal=KILL:when={renames[0]}"]
                   + command + ["--edit"], input=typed, cwd=data, env=TRACED, capture_output=True, timeout=DEADLINE)
    left = leftovers(data)
    check(len(left) == 1 and read_file(os.path.join(data, left[0])) == new,
          f"killed before its rename, the save leaves its whole new file: {left}")
    check(read_file(data_file) == old, "killed before its rename, the file is the old one")
    age_leftovers(data)
    exported = run(["--csv", "--output", "export.csv"], data)
    check(exported.returncode == 0 and os.path.exists(os.path.join(data, "export.csv")), "an export after it works")
    check(not leftovers(data), f"the export removed the new file left behind: {leftovers(data)}")


# ---- held part way: other programs in the middle of an --edit save -------------

WAITING = "数据文件正被另一个程序使用,等待中..."


class Held(Watched):
    """A program run by strace that stops (SIGSTOP) right after the calls of
    the system call named call numbered in numbers (such as 3, or 1..2), and
    goes on when resumed; strace's trace tells when it has stopped."""

    def __init__(self, args, cwd, call, numbers, trace, typed):
        self.trace = trace
        super().__init__(["strace", "-qq", "-o", trace, "-e", f"trace={call}",
                          "-e", f"inject={call}:signal=STOP:when={numbers}"] + command + args, cwd, TRACED)
        self.resumed = 0
        self.child.stdin.write(typed)
        self.child.stdin.flush()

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


def holds_open(pid, path):
    """Whether the process has the file that path names now open."""
    try:
        named = os.stat(path)
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in descriptors:
        try:
            held = os.stat(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if (held.st_dev, held.st_ino) == (named.st_dev, named.st_ino):
            return True
    return False


def syncs_around_rename(work, data, typed):
    """The numbers of the fsync calls of an --edit save just before its rename
    and just after it (the folder's, the new file closed by then)."""
    trace = os.path.join(work, "syncs")
    subprocess.run(["strace", "-qq", "-o", trace, "-e", "trace=fsync,rename"] + command + ["--edit"],
                   input=typed, cwd=data, env=TRACED, capture_output=True, timeout=DEADLINE)
    with open(trace) as f:
        calls = [line.split("(")[0] for line in f if re.match(r"\w+\(", line)]
    os.remove(trace)
    before = calls.index("rename") if "rename" in calls else 0
    return before, before + 1


def export_beside_an_edit_save_keeps_its_new_file(work):
    """An export into the same folder, of another data file, runs while an
    --edit save has made its new file and not yet locked it: the export must
    not take that file for a crashed save's leftover."""
    data = os.path.join(work, "data")
    os.mkdir(data)
    data_file = os.path.join(data, "1.txt")
    mine = [record(student(f"700{i}", n)) for i, n in enumerate(["张三", "李明", "王五"])]
    write_file(data_file, b"".join(mine))
    write_file(os.path.join(data, "2.txt"), mine[0])
    typed = b"7\n7001\n9\ny\n10\n"
    trace = os.path.join(work, "made")
    subprocess.run(["strace", "-qq", "-o", trace, "-e", "trace=openat"] + command + ["--edit"], input=typed,
                   cwd=data, env=TRACED, capture_output=True, timeout=DEADLINE)
    with open(trace) as f:
        opens = [line for line in f if line.startswith("openat(")]
    made = [i + 1 for i, line in enumerate(opens) if ".student-info-" in line and "O_CREAT" in line]
    write_file(data_file, b"".join(mine))
    if not check(len(made) == 1, f"the --edit save makes one new file ({made})"):
        return
    # Stopped right after the call that made its new file, before it locks it.
    editor = Held(["--edit"], data, "openat", made[0], trace, typed)
    check(editor.stopped() and len(leftovers(data)) == 1,
          f"the editor stopped with its new file made: {leftovers(data)}")
    exported = run(["--csv", "2.txt", "--output", "2.csv"], data)
    check(exported.returncode == 0, "the export of 2.txt beside it works")
    editor.resume()
    status = editor.ended()
    check(status == 0 and STORED in editor.out,
          f"an export beside an --edit save leaves the save's new file alone, and the save is stored: "
          f"{editor.out[editor.out.find(gbk('请选择是否')):].split(gbk('请按任意键'))[0].decode('gb18030', 'replace')!r}")
    check(read_file(data_file) in (b"".join(mine), mine[0] + mine[2]), "the file is whole, either way")


def an_import_after_an_edit_save_keeps_its_own_journal(work):
    """An --import that waited for an --edit save reads the file the save
    replaced, and must not take the journal of a save into the new file for
    one of its own."""
    data = os.path.join(work, "data")
    os.mkdir(data)
    data_file = os.path.join(data, "1.txt")
    mine = [record(student(f"800{i}", n)) for i, n in enumerate(["张三", "李明", "王五"])]
    write_file(data_file, b"".join(mine))
    write_file(os.path.join(data, "class.csv"), csv_of([student("8009", "赵六")]))
    typed = b"7\n8001\n9\ny\n10\n"
    before, after = syncs_around_rename(work, data, typed)
    write_file(data_file, b"".join(mine))
    if not check(before > 0, "the --edit save syncs its new file before its rename"):
        return
    # 1. The editor stops with its new file written, holding the lock of the file.
    editor = Held(["--edit"], data, "fsync", f"{before}..{after}", os.path.join(work, "editor"), typed)
    check(editor.stopped(), "the editor stops before its rename")
    # 2. The import opens the file and waits for its lock.
    importer = Watched(command + ["--import", "class.csv"], data)
    check(importer.wait_until(lambda: gbk(WAITING) in importer.err), "the import waits for the editor's save")
    # 3. The editor renames its new file over the file, and stops again, still
    #    holding the old file's lock.
    editor.resume()
    check(editor.stopped(), "the editor stops after its rename")
    # 4. A plain save into the new file stops once its journal is written.
    saver = Held([], data, "fsync", 1, os.path.join(work, "saver"), gbk(entry(student("8008", "孙七")) + "9\ny\n10\n"))
    check(saver.stopped() and os.path.exists(data_file + "-journal"), "the plain save stops with its journal written")
    # 5. The editor ends, and the import gets the lock of the file it opened;
    #    it ends, or it opens the new file to wait for the plain save.
    editor.resume()
    deadline = time.monotonic() + DEADLINE
    while importer.child.poll() is None and not holds_open(importer.child.pid, data_file):
        if time.monotonic() > deadline:
            break
        time.sleep(0.01)  # polling, with a deadline
    saver.resume()
    status = importer.ended()
    check(status == 0 and IMPORTED.search(importer.out),
          f"an import that waited for an --edit save must not take the journal of a save into the new file "
          f"for its own file's: status {status}, {importer.err.decode('gb18030', 'replace')!r}")
    check(editor.ended() == 0 and saver.ended() == 0, "the editor and the plain save end well")
    check(STORED in editor.out and STORED in saver.out, "the editor and the plain save both stored")
    expected = mine[0] + mine[2] + record(student("8008", "孙七"))
    got = read_file(data_file)
    check(got in (expected, expected + record(student("8009", "赵六"))),
          f"the file is the editor's records, the plain save's, and the import's if it was made: "
          f"{[got[i:i + 20].rstrip(bytes(1)) for i in range(0, len(got), 160)]}")


# ---- --csv and --import, there and back ---------------------------------------

# Beyond GBK: a four-byte character and the euro sign. Wine has code page 936
# only, which holds neither (see csv_test.py).
FOUR = "王" if windows else "\U00020000"
EURO = "五" if windows else "€"

ROUND_TRIP = [
    ("1001", "张三", "18", "m", "2000-01", "北京", "13800000000", "a@b.c"),
    ("1002", FOUR + FOUR, "19", "f", "2001-02", "上海,浦东", "13900000000", "b@c.d" + EURO),
    ("1003", '王"五"', '"20"', "m", "1999-12", '"广,州"', "13700000000", '","'),
    ("=1+1", "@x", "'abc", "'=y", "+8613800000000", "-1", "=1+12345678", "-a"),
    ("+", "-", "'", "''", "''@z", "+1-2", "'abcdefghij", "@"),
    ("-0123", "+-1", "=", "'-", "'+12", "-1-", "+1234567890", "a'b"),
    ("1234567890123456789", "一二三四五六七八九a", FOUR + "abcdefghijklmno", "=234567890123456789",
     ",,,,,,,,,,,,,,,,,,,", '"""""""""""""""""""', "13800000000", EURO + "abcdefghijklmnopq"),
    ("学号,1", '姓"名', "年,龄", "性'别", "出生@年月", "地址=", "1,3\"5'7=9+1", "'@" + "y" * 17),
]


def looks_like_formula(text):
    text = text.lstrip("'")
    if not text:
        return False
    return text[0] in "=@" or (text[0] in "+-" and not (text[1:].isdigit() and text[1:].isascii()))


def cell_of(text):
    """The cell a spreadsheet shows for a stored field: guarded when it would
    run as a formula."""
    return "'" + text if text[:1] in "=@+-'" and looks_like_formula(text) else text


def round_trip(work):
    data = b"".join(record(r) for r in ROUND_TRIP)
    for r in ROUND_TRIP:
        assert all(len(gbk(f)) <= 19 for f in r) and len(gbk(r[6])) == 11, r
    check(any(len(gbk(f)) == 19 for r in ROUND_TRIP for f in r), "some fields are 19 bytes long")
    write_file(os.path.join(work, "data.txt"), data)
    exports = {}
    for locale in ["C.UTF-8"] if windows else ["C", "C.UTF-8"]:
        env = dict(os.environ, LC_ALL=locale)
        exported = run(["--csv", "data.txt"], work, env=env)
        check(exported.returncode == 0 and exported.stderr == b"", f"{locale}: --csv exports the file")
        exports[locale] = exported.stdout
        rows = list(csv.reader(io.StringIO(exported.stdout.decode("utf-8-sig"), newline="")))
        check(rows[1:] == [[cell_of(f) for f in r] for r in ROUND_TRIP],
              f"{locale}: the cells are the fields, those that look like formulas guarded")
        write_file(os.path.join(work, f"{locale}.csv"), exported.stdout)
        back = f"back-{locale}.txt"
        write_file(os.path.join(work, back), b"")
        imported = run(["--import", f"{locale}.csv", back], work, env=env)
        said = f"{locale}.csv: 已导入{len(ROUND_TRIP)}条记录到{back}\n"
        check(imported.returncode == 0 and imported.stderr == b"",
              f"{locale}: --import takes the export ({imported.returncode}, {imported.stderr!r})")
        check(imported.stdout.replace(b"\r\n", b"\n") in (said.encode(), gbk(said)),
              f"{locale}: --import says how many: {imported.stdout!r}")
        got = read_file(os.path.join(work, back))
        check(got == data, f"{locale}: the imported records are the exported ones, byte for byte")
        for i in range(min(len(got), len(data)) // 160):
            if got[i * 160:i * 160 + 160] != data[i * 160:i * 160 + 160]:
                print(f"  record {i}: {got[i * 160:i * 160 + 160]!r}\n   not {data[i * 160:i * 160 + 160]!r}")
    check(len(set(exports.values())) == 1, "the export is the same in every locale")

    # Appended to a file that already holds the same records: none is taken
    # for a repeat, the file then holds them twice.
    write_file(os.path.join(work, "twice.txt"), data)
    imported = run(["--import", "C.UTF-8.csv", "twice.txt"], work)
    check(imported.returncode == 0 and read_file(os.path.join(work, "twice.txt")) == data * 2,
          "imported into a file of the same records, the file holds them twice")


# The CSV is read in blocks: a row is put across a block's end at every one of
# its bytes in turn. Copies of it cross each power of two from 64 KiB to 1 MiB,
# so that any such block size has a block end inside a copy; blank lines, which
# hold no record, make the room.
BLOCK_ENDS = [1 << k for k in range(16, 21)]
FILLER = ("9000", "填充", "1", "m", "2000-01", "bj", "13800000000", "x@y.z")


def straddling_csv(row, cut, encoding, bom):
    """A CSV whose bytes at BLOCK_ENDS each fall cut bytes into a copy of row
    (the bytes of one row and its line end), with 3 rows of FILLER first and last."""
    filler = ",".join(FILLER).encode(encoding) + b"\r\n"
    body = (b"\xef\xbb\xbf" if bom else b"") + filler * 3
    for end in BLOCK_ENDS:
        room = end - cut - len(body)
        body += b"\r\n" * (room // 2) + b"\n" * (room % 2) + row
        assert body[end - cut:end - cut + len(row)] == row
    return body + filler * 3


def rows_cut_at_block_ends(work):
    cases = [
        ("Chinese, four-byte, quoted", 1, '1002,"' + FOUR + FOUR + '",19,f,2001-02,"上海,浦东",13900000000,b@c.d'
                                              + EURO + "\r\n"),
        ("doubled quotes", 2, '1003,"王""五""","""20""",m,1999-12,"""广,州""",13700000000,""","""\r\n'),
        ("a row that ends in LF", 0, "1001,张三,18,m,2000-01,北京,13800000000,a@b.c\n"),
    ]
    for what, index, row in cases:
        stored = record(ROUND_TRIP[index])
        for encoding, bom in (("utf-8", True), ("gb18030", False)):
            raw = row.encode(encoding)
            bad = []
            for cut in range(1, len(raw) + 1):
                text = straddling_csv(raw, cut, encoding, bom)
                write_file(os.path.join(work, "cut.csv"), text)
                write_file(os.path.join(work, "cut.txt"), b"")
                imported = run(["--import", "cut.csv", "cut.txt"], work)
                got = read_file(os.path.join(work, "cut.txt"))
                expected = record(FILLER) * 3 + stored * len(BLOCK_ENDS) + record(FILLER) * 3
                if imported.returncode != 0 or got != expected:
                    bad.append((cut, imported.returncode, imported.stderr[:200]))
            check(not bad, f"{what} ({encoding}{' with BOM' if bom else ''}) across a block's end: "
                           f"cut at {[b[0] for b in bad]}, first: {bad[:1]}")


# ---- a CSV that LibreOffice saved -------------------------------------------------

SPREADSHEET_ROWS = [
    ("0012", "张三", "18", "m", "2000-01", "北京", "13800000000", "a@b.c"),
    ("1002", "李,明", "19", "f", "2001-02", '上"海"', "13900000000", "b@c.d"),
    ("1003", "\U00020000王五", "20", "m", "1999-12", "广州" + "€", "01370000000", "c@d.e"),
]


def libreoffice_csv(work):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        print("skipped: LibreOffice (soffice) is not installed, so no CSV saved by a spreadsheet is imported")
        return
    home = os.path.join(work, "home")
    os.mkdir(home)
    env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8")
    profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")

    def office(*args):
        try:
            return subprocess.run([soffice, profile, "--headless", "--norestore"] + list(args), cwd=work, env=env,
                                  capture_output=True, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            return None

    data = b"".join(record(r) for r in SPREADSHEET_ROWS)
    write_file(os.path.join(work, "class.txt"), data)
    exported = run(["--csv", "class.txt", "--output", "class.csv"], work)
    check(exported.returncode == 0, "the records are exported for the spreadsheet")
    # Read as UTF-8, every column text (format 2), so that 0012 keeps its zeros.
    text_columns = "/".join(f"{c}/2" for c in range(1, 9))
    made = office("--infilter=Text - txt - csv (StarCalc):44,34,76,1," + text_columns,
                  "--convert-to", "xlsx", "--outdir", os.path.join(work, "sheet"), "class.csv")
    sheet = os.path.join(work, "sheet", "class.xlsx")
    if not check(made is not None and os.path.exists(sheet), f"LibreOffice makes a spreadsheet of the CSV: {made}"):
        return
    expected = data
    for charset, name in (("76", "UTF-8"), ("GB18030", "GB18030")):
        folder = os.path.join(work, name)
        saved = office("--convert-to", f"csv:Text - txt - csv (StarCalc):44,34,{charset}", "--outdir", folder, sheet)
        csv_file = os.path.join(folder, "class.csv")
        if saved is None or not os.path.exists(csv_file):
            if name == "UTF-8":
                check(False, f"LibreOffice saves the spreadsheet as CSV in UTF-8: {saved}")
            else:
                print(f"skipped: LibreOffice did not save CSV in {name}")
            continue
        text = read_file(csv_file)
        if name == "GB18030":
            try:
                as_gb18030 = text.decode("gb18030")
            except UnicodeDecodeError:
                as_gb18030 = None
            if as_gb18030 is None or text == read_file(os.path.join(work, "UTF-8", "class.csv")):
                print("skipped: LibreOffice took GB18030 for another character set")
                continue
        target = f"from-{name}.txt"
        imported = run(["--import", csv_file, target], work)
        check(imported.returncode == 0,
              f"the CSV LibreOffice saved in {name} imports ({imported.returncode}, {imported.stderr!r})")
        check(os.path.exists(os.path.join(work, target)) and read_file(os.path.join(work, target)) == expected,
              f"{name}: the records LibreOffice saved are the exported ones")


# ---- a large CSV ------------------------------------------------------------------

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
    measured = subprocess.run([sys.executable, "-c", MEASURE, work] + command + ["--import", "large.csv",
                                                                                 "large.txt"],
                              capture_output=True, env=DIALOGUE, timeout=600)
    status, peak = (int(word) for word in measured.stdout.split())
    if status != 0:
        print(f"  the import of {rows} rows: {measured.stderr[:300]!r}")
    return status, peak, target


def large_import(work):
    if sanitized(program):
        print("skipped: the memory of a sanitized build says nothing of the program's")
        return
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


EVERY_TEST = (edit_keeps_what_others_appended, edit_of_a_missing_file_keeps_what_others_created,
              edit_after_another_edit, edit_after_others_rewrote, edits_racing_with_appends, killed_edit_saves,
              export_beside_an_edit_save_keeps_its_new_file, an_import_after_an_edit_save_keeps_its_own_journal,
              round_trip, rows_cut_at_block_ends, libreoffice_csv, large_import)
# Under wine: not the race, in which an --edit save fails now and then ("Access
# denied") while another program has the file open, waiting to save; nothing
# that needs strace or /proc; no sizes.
WINE_TESTS = (edit_keeps_what_others_appended, edit_of_a_missing_file_keeps_what_others_created,
              edit_after_another_edit, edit_after_others_rewrote, round_trip)
only = os.environ.get("EDIT_IMPORT_TESTS")
if only:
    TESTS = [test for test in EVERY_TEST if test.__name__ in only.split(",")]
else:
    TESTS = WINE_TESTS if windows else EVERY_TEST
for test in TESTS:
    with tempfile.TemporaryDirectory() as work:
        test(work)

finish("edit and import")
