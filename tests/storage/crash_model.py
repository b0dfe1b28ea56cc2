"""The crash model of the power-loss tests: a program's system calls, traced,
replayed in a small model of a file system, which tells every state a crash
may leave.

A file keeps its contents as of its last fsync or any later one, and a
folder each entry as of the folder's last fsync or as it is now.
"""
import itertools
import os
import re
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, read_file, traced  # noqa: E402

# The files of a crash state are told apart by their paths alone, and every
# journal here is of the file its path names.
JOURNAL = re.compile(rb"student-info journal\n(\d+)\n\d+ \d+\n\Z")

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
    each file's contents, and each entry as it was or as it is. An entry names
    a file: a hard link is a second entry of the same file."""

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
        if call in ("rename", "renameat", "renameat2", "link", "linkat"):
            if call in ("rename", "link"):
                (f1, n1), (f2, n2) = self.where(unhex(args[0])), self.where(unhex(args[1]))
            else:
                (f1, n1), (f2, n2) = (self.where(unhex(args[1]), base(args[0])),
                                      self.where(unhex(args[3]), base(args[2])))
            if call.startswith("link"):  # a second name of the same file
                self.now[f2][n2] = self.now[f1][n1]
            elif self.now[f2].get(n2) == self.now[f1][n1]:
                return False  # two names of one file: a rename does nothing
            else:
                self.now[f2][n2] = self.now[f1].pop(n1)
            return True
        if call in ("unlink", "unlinkat"):
            folder, name = self.where(unhex(args[0])) if call == "unlink" else self.where(unhex(args[1]), base(args[0]))
            self.now[folder].pop(name, None)
            return True
        if call in ("mkdir", "mkdirat", "symlink", "symlinkat"):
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


def every_call(program, args, cwd, typed, faults=()):
    """program's run, and its trace: every call that may change a file, with
    its descriptors' paths and its strings whole, in hex. faults: more strace
    options, such as -e inject=linkat:error=EPERM."""
    return traced(program.command + args, cwd,
                  ["-f", "-y", "-xx", "-s", "4194304", "-e", "trace=" + TRACE_CALLS] + list(faults), typed)


def after_journal(data, journal):
    """The data file as the next save leaves it after mending from the journal."""
    data = data or b""
    found = JOURNAL.match(journal) if journal is not None else None
    return data[:int(found.group(1))] if found and int(found.group(1)) <= len(data) else data
