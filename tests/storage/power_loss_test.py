"""Power loss during a save or an export: their system calls, traced, are
replayed in a small model of a file system, and every state a crash may
leave is looked at.

Usage: power_loss_test.py PROGRAM   (POSIX only)
In the model a crash keeps, of each file, its contents as of its last fsync or
any later one, and of each folder, each entry as of the folder's last fsync or
as it is now. At every call every state a crash may leave must hold whole
data: the old records and either the new ones or a journal that undoes them;
the old OUT or the new CSV. Once the program reported success, only the new
data.
"""
import itertools
import os
import re
import stat
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (STORED, Program, check, entry, finish, journal_text, read_file, record, records,  # noqa: E402
                    run_tests, student, traced, write_file)

program = Program(sys.argv[1:])
JOURNAL = re.compile(rb"student-info journal\n(\d+)\n\Z")

TRACE_CALLS = ("open,openat,creat,write,pwrite64,ftruncate,truncate,fsync,fdatasync,sync,syncfs,close,"
               "rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,link,linkat,symlink,symlinkat,"
               "fcntl,dup,dup2,dup3")
LINE = re.compile(r"(\d+) +(\w+)\((.*)\) += (-?\d+)(?:<(.*?)>)?")


def unhex(token):
    """The bytes of a string or a path that strace -xx wrote (quoted, or in <> after an fd)."""
    inner = token[token.index("<") + 1:-1] if "<" in token else token.strip('"')
    return bytes.fromhex(inner.replace("\\x", ""))


def shown(line):
    """A line of the trace with its strings readable, for a message."""
    return re.sub(r'"((?:\\x[0-9a-f]{2})*)"|<((?:\\x[0-9a-f]{2})+)>',
                  lambda m: repr(unhex(m.group(0)).decode(errors="replace")[:40]), line)[:200]


class CrashModel:
    """A file keeps its contents since its last fsync, the first of them durable
    (and half of each write since, as a write may be torn); a folder keeps its
    entries as of its last fsync beside the current ones. A crash leaves any of
    each file's contents, and each entry as it was or as it is."""

    def __init__(self, folders, cwd):
        self.cwd, self.contents, self.now, self.synced, self.fds = cwd, [], {}, {}, {}
        for folder in folders:
            self.now[folder] = {}
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                self.now[folder][name] = self.new_file(read_file(path) if stat.S_ISREG(os.lstat(path).st_mode)
                                                       else None)
            self.synced[folder] = dict(self.now[folder])

    def new_file(self, data):
        self.contents.append([data])
        return len(self.contents) - 1

    def where(self, path, base=None):
        path = os.path.normpath(os.path.join(base or self.cwd, os.fsdecode(path)))
        folder, name = os.path.split(path)
        if folder not in self.now:
            raise ValueError(f"the save or export touched {path}, outside the folders watched")
        return folder, name

    def change(self, file, data):
        self.contents[file].append(data)

    def apply(self, pid, call, args, result, result_path):
        """Replays one successful call; whether it changed what a crash may leave."""
        fd = lambda token: self.fds.get((pid, int(token.split("<")[0])))  # noqa: E731
        base = lambda token: os.fsdecode(unhex(token)) if "<" in token else None  # noqa: E731
        if call in ("open", "openat", "creat"):
            flags = args[2] if call == "openat" else args[1] if call == "open" else "O_CREAT|O_TRUNC"
            path = os.fsdecode(unhex("<" + result_path + ">"))
            if path in self.now:
                self.fds[(pid, result)] = {"folder": path}
                return False
            folder, name = os.path.split(path)
            if folder not in self.now:
                return False
            file = self.now[folder].get(name)
            if file is None and "O_CREAT" not in flags:
                raise ValueError(f"opened {path}, which the model does not hold")
            if file is None:
                file = self.now[folder][name] = self.new_file(b"")
            elif "O_TRUNC" in flags:
                self.change(file, b"")
            self.fds[(pid, result)] = {"file": file, "at": 0, "append": "O_APPEND" in flags}
            return True
        if call in ("write", "pwrite64", "ftruncate", "fsync", "fdatasync"):
            opened = fd(args[0])
            if opened is None:
                return False
            if "folder" in opened:
                if call in ("fsync", "fdatasync"):
                    self.synced[opened["folder"]] = dict(self.now[opened["folder"]])
                return call in ("fsync", "fdatasync")
            file = opened["file"]
            old = self.contents[file][-1]
            if call in ("fsync", "fdatasync"):
                self.contents[file] = [old]
            elif call == "ftruncate":
                self.change(file, old[:int(args[1])].ljust(int(args[1]), b"\0"))
            else:
                data = unhex(args[1])[:result]
                at = int(args[3]) if call == "pwrite64" else len(old) if opened["append"] else opened["at"]
                for piece in (data[:len(data) // 2], data):  # a write may be torn
                    self.change(file, old[:at].ljust(at, b"\0") + piece + old[at + len(piece):])
                if call == "write":
                    opened["at"] = at + len(data)
            return True
        if call in ("sync", "syncfs"):
            self.synced = {folder: dict(entries) for folder, entries in self.now.items()}
            self.contents = [[versions[-1]] for versions in self.contents]
            return True
        if call in ("rename", "renameat", "renameat2"):
            if call == "rename":
                (f1, n1), (f2, n2) = self.where(unhex(args[0])), self.where(unhex(args[1]))
            else:
                (f1, n1), (f2, n2) = (self.where(unhex(args[1]), base(args[0])),
                                      self.where(unhex(args[3]), base(args[2])))
            self.now[f2][n2] = self.now[f1].pop(n1)
            return True
        if call in ("unlink", "unlinkat"):
            folder, name = self.where(unhex(args[0])) if call == "unlink" else self.where(unhex(args[1]), base(args[0]))
            self.now[folder].pop(name, None)
            return True
        if call in ("mkdir", "mkdirat", "symlink", "symlinkat", "link", "linkat"):
            raise ValueError(f"{call} is beyond this model")
        if call == "close":
            self.fds.pop((pid, int(args[0].split("<")[0])), None)
        if call in ("dup", "dup2", "dup3") or (call == "fcntl" and args[1].startswith("F_DUPFD")):
            self.fds[(pid, result)] = fd(args[0])
        return False

    def crash_states(self):
        """Every state a crash may leave: path -> bytes (None for what is no regular file)."""
        entries = [[(os.path.join(folder, name), file) for file in {self.now[folder].get(name),
                                                                     self.synced[folder].get(name)}]
                   for folder in self.now for name in sorted(set(self.now[folder]) | set(self.synced[folder]))]
        for picked in itertools.product(*entries):
            placed = {path: file for path, file in picked if file is not None}
            files = sorted(set(placed.values()))
            for data in itertools.product(*(dict.fromkeys(self.contents[f]) for f in files)):
                chosen = dict(zip(files, data))
                yield {path: chosen[file] for path, file in placed.items()}


def replay(case, lines, model, verdict, reported_by=None):
    """Replays the trace; verdict(state, reported) names what is wrong with a state.
    Fails at the first call after which a state is wrong; returns whether the
    success report was seen."""
    reported, pending, wrong = False, {}, None
    for raw in lines:
        begun = re.match(r"(\d+) +(.*) <unfinished \.\.\.>$", raw)
        if begun:
            pending[begun.group(1)] = begun.group(2)
            continue
        resumed = re.match(r"(\d+) +<\.\.\. \w+ resumed>(.*)", raw)
        if resumed:
            raw = f"{resumed.group(1)} {pending.pop(resumed.group(1), '')}{resumed.group(2)}"
        m = LINE.match(raw)
        if not m or int(m.group(4)) < 0:
            continue
        pid, call, args, result = m.group(1), m.group(2), m.group(3).split(", "), int(m.group(4))
        if reported_by and call == "write" and args[0].split("<")[0] == "1" and reported_by in unhex(args[1]):
            reported = True
        elif not model.apply(pid, call, args, result, m.group(5)) or wrong:
            continue
        wrong = first_wrong(model, verdict, reported)
        if wrong:
            check(False, f"{case}: after {shown(raw)}: a crash may leave {wrong}")
    if not wrong:
        check(True, f"{case}: every crash state is whole")
    return reported


def first_wrong(model, verdict, reported):
    return next(filter(None, (verdict(state, reported) for state in model.crash_states())), None)


def every_call(args, cwd, typed):
    """The run, and its trace: every call that may change a file, with its
    descriptors' paths and its strings whole, in hex."""
    return traced(program.command + args, cwd, ["-f", "-y", "-xx", "-s", "4194304", "-e", "trace=" + TRACE_CALLS],
                  typed)


def after_journal(data, journal):
    """The data file as the next save leaves it after mending from the journal."""
    data = data or b""
    found = JOURNAL.match(journal) if journal is not None else None
    return data[:int(found.group(1))] if found and int(found.group(1)) <= len(data) else data


SAVE_CASES = [
    # what, 1.txt before (None: missing), its journal before, the records typed
    ("a save appending to 1.txt", record(student("1001", "a", "bj")), None, [("1002", "b"), ("1003", "c")]),
    ("a save creating 1.txt", None, None, [("1002", "b")]),
    ("a save that first undoes a cut-short one",
     record(student("1001", "a", "bj")) + record(student("9999", "x", "bj"))[:100],
     journal_text(160), [("1002", "b"), ("1003", "c")]),
]


def power_loss_during_a_save(cases_folder):
    for case, before, journal, typed in SAVE_CASES:
        work = tempfile.mkdtemp(dir=cases_folder)
        data, journal_path = os.path.join(work, "1.txt"), os.path.join(work, "1.txt-journal")
        if before is not None:
            write_file(data, before)
        if journal is not None:
            write_file(journal_path, journal)
        old = after_journal(before, journal)
        new = records(student(n, name, "bj") for n, name in typed)
        model = CrashModel([work], work)
        session = "".join(entry(student(n, name, "bj")) for n, name in typed) + "9\ny\n10\n"
        done, lines = every_call([], work, session.encode())

        def verdict(state, reported):
            after = after_journal(state.get(data), state.get(journal_path))
            if after == old + new or (after == old and not reported):
                return None
            return (f"1.txt of {len(after)} bytes after the journal is applied (old {len(old)}, "
                    f"{'needed' if reported else 'or'} {len(old + new)}), journal "
                    f"{state.get(journal_path)!r}" + (", after the save was reported" if reported else ""))

        reported = replay(case, lines, model, verdict, STORED)
        made = [shown(line) for line in lines if "O_CREAT" in line and "1.txt-journal'" in shown(line)]
        check(made and all(re.search(r"\bO_EXCL\b.*, 0600\) = \d", m) and "O_NOFOLLOW" in m for m in made),
              f"{case}: the journal is made new, never through a link, private: {made}")
        check(done.returncode == 0 and reported, f"{case}: exit {done.returncode}, reported stored: {reported}")
        wrong = first_wrong(model, verdict, True)
        check(not wrong, f"{case}: when the program ended, a crash may leave {wrong}")
        check(read_file(data) == old + new and not os.path.exists(journal_path),
              f"{case}: 1.txt holds the old and new records, no journal left")
        check(model.contents[model.now[work]["1.txt"]][-1] == read_file(data),
              f"{case}: the model's replay matches the disk")


EXPORT_CASES = [
    # what, OUT, the file that takes the CSV, whether it exists before
    ("an export replacing OUT", "out/list.csv", "out/list.csv", True),
    ("an export creating OUT", "out/new.csv", "out/new.csv", False),
    ("an export through a link", "out/link.csv", "target/list.csv", True),
]


def power_loss_during_an_export(cases_folder):
    for case, out, written, existing in EXPORT_CASES:
        work = tempfile.mkdtemp(dir=cases_folder)
        os.mkdir(os.path.join(work, "out"))
        os.mkdir(os.path.join(work, "target"))
        write_file(os.path.join(work, "1.txt"), records([student("1001", "a", "bj"), student("1002", "b", "bj")]))
        target = os.path.join(work, written)
        old = b"an old export\r\n" if existing else None
        if existing:
            write_file(target, old)
        if written != out:
            os.symlink("../target/list.csv", os.path.join(work, out))
        csv = program.run(["--csv"], work).stdout
        model = CrashModel([work, os.path.join(work, "out"), os.path.join(work, "target")], work)
        done, lines = every_call(["--csv", "--output", out], work, b"")

        def verdict(state, finished):
            got = state.get(target)
            if got == csv or (got == old and not finished):
                return None
            shown_got = "no file" if got is None else f"{len(got)} bytes {got[:30]!r}"
            return f"{written} as {shown_got} (old {old!r}, new CSV of {len(csv)} bytes)"

        replay(case, lines, model, verdict)
        check(done.returncode == 0, f"{case}: exit {done.returncode}, {done.stderr!r}")
        wrong = first_wrong(model, verdict, True)
        check(not wrong, f"{case}: when the program ended, a crash may leave {wrong}")
        check(read_file(target) == csv, f"{case}: {written} holds the CSV")
        folder, name = os.path.split(target)
        check(name in model.now[folder] and model.contents[model.now[folder][name]][-1] == csv,
              f"{case}: the model's replay matches the disk")


run_tests([power_loss_during_a_save, power_loss_during_an_export])
finish("power loss")
