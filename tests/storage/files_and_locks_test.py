"""The data file and the CSV export against crashes, planted files and other programs.

Usage: files_and_locks_test.py PROGRAM     (POSIX only; some cases need root)
- Power loss: a save and an export run under strace, and their system calls
  are replayed in a small model of a file system where a crash keeps, of each
  file, its contents as of its last fsync or any later one, and of each folder,
  each entry as of the folder's last fsync or as it is now. At every call every
  state a crash may leave must hold whole data: the old records and either the
  new ones or a journal that undoes them; the old OUT or the new CSV. Once the
  program reported success, only the new data.
- Journals planted by others (another user's, a link, a second name) are left
  alone and the save fails, the data file untouched, the records kept.
- --output through a link, into a device or a FIFO, over another user's private
  file, beside leftovers of crashed exports, with a 250-byte name.
- The lock held by another program: saves and readers wait, say so once, and
  give up after 30 s; a lock released meanwhile lets the save through.
- Readers show only the saves that finished, stream a 2 GiB file in little
  memory, and refuse what is not a regular file at once.
"""
import itertools
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from storage_checks import check, field, finish, gbk, leftovers, read_file, sanitized, write_file

program = os.path.abspath(sys.argv[1])
C = dict(os.environ, LC_ALL="C")
UTF8 = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
UTF8["LANG"] = "C.UTF-8"
# LeakSanitizer cannot work under ptrace: a sanitized build run by strace leaves it out.
TRACED = dict(C, ASAN_OPTIONS="detect_leaks=0")
ROOT = os.geteuid() == 0
NOBODY = 65534
STORED = "数据存储完毕"
FAILED = "数据存储失败,信息未能保存"
UNTRUSTED = "1.txt-journal 不是本程序写的日志,没有保存"
WAITING = "数据文件正被另一个程序使用,等待中..."
GAVE_UP = "1.txt 一直被另一个程序使用,等待30秒后放弃,没有保存"
READER_GAVE_UP = "student-info: 1.txt: 一直被另一个程序使用,等待30秒后放弃"
JOURNAL = re.compile(rb"student-info journal\n(\d+)\n\Z")

def skip(what, why):
    print(f"SKIPPED: {what}: {why}", flush=True)


def record(number, name):
    return b"".join(field(f) for f in (number, name, "18", "m", "2000-01", "bj", "13800000000", "a@b.c"))


def entry(number, name):
    return f"1\n{number} {name} 18 m 2000-01 bj 13800000000 a@b.c\n"


def listed(number, name):
    """A record's row in a listing, as far as it is the same in every locale."""
    return f"{number}\t{name}\t18\tm\t".encode()


def journal_text(length):
    return b"student-info journal\n%d\n" % length


def run(args, cwd, typed=b"", env=C, timeout=60, **more):
    return subprocess.run([program] + args, cwd=cwd, input=typed, capture_output=True, env=env,
                          timeout=timeout, **more)


def csv_of(work):
    """The CSV of work's 1.txt, as --csv writes it to standard output."""
    return run(["--csv"], work).stdout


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


# --- 1. power loss ---------------------------------------------------------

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


def traced(args, cwd, typed, trace_folder):
    trace = os.path.join(trace_folder, "trace")
    done = subprocess.run(["strace", "-f", "-qq", "-y", "-xx", "-s", "4194304", "-o", trace,
                           "-e", "trace=" + TRACE_CALLS, program] + args,
                          cwd=cwd, input=typed, capture_output=True, env=TRACED, timeout=120)
    return done, read_file(trace).decode().splitlines()


def after_journal(data, journal):
    """The data file as the next save leaves it after mending from the journal."""
    data = data or b""
    found = JOURNAL.match(journal) if journal is not None else None
    return data[:int(found.group(1))] if found and int(found.group(1)) <= len(data) else data


SAVE_CASES = [
    # what, 1.txt before (None: missing), its journal before, the records typed
    ("a save appending to 1.txt", record("1001", "a"), None, [("1002", "b"), ("1003", "c")]),
    ("a save creating 1.txt", None, None, [("1002", "b")]),
    ("a save that first undoes a cut-short one", record("1001", "a") + record("9999", "x")[:100],
     journal_text(160), [("1002", "b"), ("1003", "c")]),
]


def power_loss_during_a_save():
    for case, before, journal, typed in SAVE_CASES:
        with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as traces:
            data, journal_path = os.path.join(work, "1.txt"), os.path.join(work, "1.txt-journal")
            if before is not None:
                write_file(data, before)
            if journal is not None:
                write_file(journal_path, journal)
            old = after_journal(before, journal)
            new = b"".join(record(n, name) for n, name in typed)
            model = CrashModel([work], work)
            done, lines = traced([], work, ("".join(entry(n, name) for n, name in typed) + "9\ny\n10\n").encode(),
                                 traces)

            def verdict(state, reported):
                after = after_journal(state.get(data), state.get(journal_path))
                if after == old + new or (after == old and not reported):
                    return None
                return (f"1.txt of {len(after)} bytes after the journal is applied (old {len(old)}, "
                        f"{'needed' if reported else 'or'} {len(old + new)}), journal "
                        f"{state.get(journal_path)!r}" + (", after the save was reported" if reported else ""))

            reported = replay(case, lines, model, verdict, gbk(STORED))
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


def power_loss_during_an_export():
    for case, out, written, existing in EXPORT_CASES:
        with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as traces:
            os.mkdir(os.path.join(work, "out"))
            os.mkdir(os.path.join(work, "target"))
            write_file(os.path.join(work, "1.txt"), record("1001", "a") + record("1002", "b"))
            target = os.path.join(work, written)
            old = b"an old export\r\n" if existing else None
            if existing:
                write_file(target, old)
            if written != out:
                os.symlink("../target/list.csv", os.path.join(work, out))
            csv = csv_of(work)
            model = CrashModel([work, os.path.join(work, "out"), os.path.join(work, "target")], work)
            done, lines = traced(["--csv", "--output", out], work, b"", traces)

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


# --- 2. planted journals ---------------------------------------------------

# Each plants 1.txt-journal saying 0, which would empty 1.txt if it were trusted;
# elsewhere is a folder beside work. Returns what else it planted.
def plant_foreign(work, journal, elsewhere):
    os.chmod(work, 0o1777)
    write_file(journal, journal_text(0))
    os.chown(journal, NOBODY, NOBODY)
    return None


def plant_dangling_link(work, journal, elsewhere):
    os.symlink(os.path.join(elsewhere, "planted"), journal)
    return os.path.join(elsewhere, "planted")


def plant_link_to_a_journal(work, journal, elsewhere):
    write_file(os.path.join(elsewhere, "planted"), journal_text(0))
    os.symlink(os.path.join(elsewhere, "planted"), journal)
    return os.path.join(elsewhere, "planted")


def plant_second_name(work, journal, elsewhere):
    write_file(journal, journal_text(0))
    os.link(journal, os.path.join(elsewhere, "second-name"))
    return os.path.join(elsewhere, "second-name")


def described(path):
    """What a planted file is, to see that it was left alone."""
    if not os.path.lexists(path):
        return None
    status = os.lstat(path)
    body = os.readlink(path) if stat.S_ISLNK(status.st_mode) else read_file(path)
    return (stat.S_IFMT(status.st_mode), status.st_uid, status.st_nlink, status.st_ino, body)


PLANTED = [
    # what, how, root only
    ("a journal of another user in a shared sticky folder", plant_foreign, True),
    ("a journal that is a dangling link into another folder", plant_dangling_link, False),
    ("a journal that is a link to a journal elsewhere", plant_link_to_a_journal, False),
    ("a journal with a second name", plant_second_name, False),
]


def planted_journals():
    for case, plant, root_only in PLANTED:
        if root_only and not ROOT:
            skip(case, "it needs root, to give the journal to another user")
            continue
        for env, encode in ((C, gbk), (UTF8, str.encode)):
            what = f"{case} ({env.get('LC_ALL') or env['LANG']})"
            with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as elsewhere:
                data, journal = os.path.join(work, "1.txt"), os.path.join(work, "1.txt-journal")
                old = record("1001", "a") + record("1002", "b")
                write_file(data, old)
                pointed = plant(work, journal, elsewhere)
                pointed_before = described(pointed) if pointed else None
                journal_before = described(journal)
                done = run([], work, (entry("1003", "c") + "9\ny\n2\n10\n").encode(), env=env)
                said = encode(f"{FAILED}\n{UNTRUSTED}\n")
                check(said in done.stdout, f"{what}: the save fails and says why")
                check(listed("1003", "c") in done.stdout.partition(said)[2],
                      f"{what}: the records are still listed after the failed save")
                check(read_file(data) == old, f"{what}: 1.txt untouched ({len(read_file(data))} bytes)")
                check(described(journal) == journal_before, f"{what}: the journal is left alone")
                if pointed:
                    check(described(pointed) == pointed_before, f"{what}: {pointed} is left alone")


# --- 3. --output -----------------------------------------------------------

def export_into(work, out, env=C):
    done = run(["--csv", "--output", out], work, env=env)
    check(done.returncode == 0 and done.stderr == b"", f"--output {out[:40]}: exit {done.returncode}, {done.stderr!r}")
    return done


def output_through_a_link(work, csv):
    os.mkdir(os.path.join(work, "elsewhere"))
    write_file(os.path.join(work, "elsewhere", "real.csv"), b"old")
    os.symlink("elsewhere/real.csv", os.path.join(work, "link.csv"))
    export_into(work, "link.csv")
    check(os.path.islink(os.path.join(work, "link.csv")) and os.readlink(os.path.join(work, "link.csv")) ==
          "elsewhere/real.csv", "--output through a link: the link stays as it was")
    check(read_file(os.path.join(work, "elsewhere", "real.csv")) == csv,
          "--output through a link: the target holds the CSV")
    check(leftovers(work) + leftovers(os.path.join(work, "elsewhere")) == [],
          "--output through a link: no new file left")


def output_into_a_device(work, csv):
    if not ROOT:
        return skip("--output into a device", "mknod needs root")
    null = os.stat("/dev/null").st_rdev
    device = os.path.join(work, "null")
    os.mknod(device, 0o666 | stat.S_IFCHR, null)
    try:
        os.close(os.open(device, os.O_WRONLY))
    except OSError as e:
        return skip("--output into a device", f"this file system refuses devices ({e})")
    export_into(work, "null")
    status = os.lstat(device)
    check(stat.S_ISCHR(status.st_mode) and status.st_rdev == null, "--output into a device: still the device")
    check(leftovers(work) == [], "--output into a device: no new file beside it")


def output_into_a_fifo(work, csv):
    fifo = os.path.join(work, "pipe")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # a reader, so the export can open it
    try:
        export_into(work, "pipe")
        got = b""
        while chunk := os.read(reader, 65536):
            got += chunk
    except BlockingIOError:
        pass
    finally:
        os.close(reader)
    check(got == csv, f"--output into a FIFO: the reader got the CSV ({len(got)} of {len(csv)} bytes)")
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "--output into a FIFO: still a FIFO")


def output_over_a_private_file(work, csv):
    if not ROOT:
        return skip("--output over another user's private file", "only root may give a file to another user")
    private = os.path.join(work, "private.csv")
    write_file(private, b"secret")
    os.chown(private, NOBODY, NOBODY)
    os.chmod(private, 0o600)
    inode = os.stat(private).st_ino
    export_into(work, "private.csv")
    status = os.stat(private)
    check((stat.S_IMODE(status.st_mode), status.st_uid, status.st_gid) == (0o600, NOBODY, NOBODY),
          f"--output over another user's private file: still {oct(stat.S_IMODE(status.st_mode))} "
          f"{status.st_uid}:{status.st_gid}")
    check(read_file(private) == csv and status.st_ino != inode,
          "--output over another user's private file: replaced by a new file holding the CSV")


def output_keeps_the_mode(work, csv):
    out = os.path.join(work, "group.csv")
    write_file(out, b"old")
    os.chmod(out, 0o640)
    export_into(work, "group.csv")
    check(stat.S_IMODE(os.stat(out).st_mode) == 0o640 and read_file(out) == csv,
          f"--output over a 0640 file: still 0640 ({oct(stat.S_IMODE(os.stat(out).st_mode))}), the CSV")


def output_with_a_long_name(work, csv):
    for existing in (False, True):
        name = ("n" * 246 + ".csv") if existing else ("m" * 246 + ".csv")
        if existing:
            write_file(os.path.join(work, name), b"old")
        export_into(work, name)
        check(len(name.encode()) == 250 and read_file(os.path.join(work, name)) == csv,
              f"--output with a 250-byte name ({'existing' if existing else 'new'}): it holds the CSV")
    check(leftovers(work) == [], "--output with a 250-byte name: no new file left")


LEFTOVERS = [
    # what, name, owner (None: this user), held by another process, age in seconds, removed
    ("a leftover of this user", ".student-info-abcdef", None, False, 3600, True),
    ("a leftover that another export holds locked", ".student-info-abcdef", None, True, 3600, False),
    ("a file of a longer name", ".student-info-abcdefg", None, False, 3600, False),
    ("a leftover of another user", ".student-info-abcdef", NOBODY, False, 3600, False),
    # An export makes its file and then locks it: one just made may be in between.
    ("a new file made a moment ago", ".student-info-abcdef", None, False, 0, False),
]


def output_beside_leftovers(work, csv):
    for case, name, owner, held, age, removed in LEFTOVERS:
        if owner is not None and not ROOT:
            skip(case, "only root may give a file to another user")
            continue
        folder = tempfile.mkdtemp(dir=work)
        write_file(os.path.join(folder, "1.txt"), read_file(os.path.join(work, "1.txt")))
        leftover = os.path.join(folder, name)
        write_file(leftover, b"half an export")
        then = time.time() - age
        os.utime(leftover, (then, then))
        if owner is not None:
            os.chown(leftover, owner, owner)
        holder = Holder(leftover) if held else None
        try:
            export_into(folder, "list.csv")
        finally:
            if holder:
                holder.release()
        check(os.path.exists(leftover) != removed, f"--output beside {case}: {'removed' if removed else 'kept'}")
        check(read_file(os.path.join(folder, "list.csv")) == csv, f"--output beside {case}: the CSV written")
        check(leftovers(folder) == ([] if removed else [name]), f"--output beside {case}: {leftovers(folder)} left")


def stopped_program(launcher, trace):
    """The program that strace (launcher) runs, once the signal it sent stopped it."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and launcher.poll() is None:
        if os.path.exists(trace) and b"--- stopped by SIGSTOP ---" in read_file(trace):
            return int(read_file(f"/proc/{launcher.pid}/task/{launcher.pid}/children").split()[0])
        time.sleep(0.01)
    raise RuntimeError("the program was not stopped where it should be")


def output_beside_an_export_not_yet_locked(work, csv):
    """An export stopped between making its new file and locking it, while another
    export in that folder looks for leftovers: both must end well."""
    what = "--output beside an export that has not yet locked its new file"
    trace = os.path.join(work, "trace")
    subprocess.run(["strace", "-qq", "-o", trace, "-e", "trace=openat", program, "--csv", "--output", "a.csv"],
                   cwd=work, capture_output=True, env=TRACED, timeout=60)
    number = next(i + 1 for i, line in enumerate(read_file(trace).decode().splitlines())
                  if '/.student-info-' in line and "O_CREAT" in line)
    os.remove(trace)
    os.remove(os.path.join(work, "a.csv"))
    first = subprocess.Popen(["strace", "-qq", "-o", trace, "-e", "trace=openat", "-e",
                              f"inject=openat:signal=STOP:when={number}", program, "--csv", "--output", "a.csv"],
                             cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=TRACED)
    try:
        stopped = stopped_program(first, trace)
    except RuntimeError:
        first.kill()
        first.communicate()
        raise
    try:
        check(len(leftovers(work)) == 1, f"{what}: its new file is there ({leftovers(work)})")
        export_into(work, "b.csv")
    finally:
        os.kill(stopped, signal.SIGCONT)
        _, err = first.communicate(timeout=60)
    check(first.returncode == 0 and read_file(os.path.join(work, "a.csv")) == csv,
          f"{what}: it ends well (exit {first.returncode}, {err.decode(errors='replace').strip()!r})")


def outputs():
    for case in (output_through_a_link, output_into_a_device, output_into_a_fifo, output_over_a_private_file,
                 output_keeps_the_mode, output_with_a_long_name, output_beside_leftovers,
                 output_beside_an_export_not_yet_locked):
        with tempfile.TemporaryDirectory() as work:
            write_file(os.path.join(work, "1.txt"), record("1001", "a") + record("1002", "=b"))
            case(work, csv_of(work))


# --- 4. the lock held by another program -----------------------------------

class Watched:
    """A running program whose output is gathered as it comes."""

    def __init__(self, args, cwd, typed=b""):
        self.started = time.monotonic()
        self.process = subprocess.Popen([program] + args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=C)
        self.out, self.err, self.changed = bytearray(), bytearray(), threading.Condition()
        self.readers = [threading.Thread(target=self.gather, args=(s, b)) for s, b in
                        ((self.process.stdout, self.out), (self.process.stderr, self.err))]
        for reader in self.readers:
            reader.start()
        self.process.stdin.write(typed)
        self.process.stdin.close()

    def gather(self, stream, into):
        while chunk := os.read(stream.fileno(), 65536):
            with self.changed:
                into += chunk
                self.changed.notify_all()

    def wait_for(self, text, where, seconds):
        with self.changed:
            return self.changed.wait_for(lambda: text in where, timeout=seconds)

    def finish(self, seconds):
        """Whether it ended within seconds (killed if not); the time it took."""
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for reader in self.readers:
            reader.join()
        return self.process.returncode, time.monotonic() - self.started


def a_save_gives_up(work):
    old = record("1001", "a")
    write_file(os.path.join(work, "1.txt"), old)
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        save = Watched([], work, (entry("1003", "c") + "9\ny\n2\n10\n").encode())
        check(save.wait_for(gbk(WAITING), save.out, 60), "a save finding the lock held says it waits")
        status, took = save.finish(180)
    finally:
        holder.release()
    out = bytes(save.out)
    said = gbk(f"{FAILED}\n{GAVE_UP}\n")
    check(status == 0 and took >= 25, f"a save waiting for the lock ends after the wait (exit {status}, {took:.0f} s)")
    check(out.count(gbk(WAITING)) == 1, f"a save tells the wait once ({out.count(gbk(WAITING))} times)")
    check(said in out and out.index(gbk(WAITING)) < out.index(said), "a save that waited in vain says so")
    check(listed("1003", "c") in out.partition(said)[2], "the records are listed after the save gave up")
    check(read_file(os.path.join(work, "1.txt")) == old, "1.txt is unchanged after the save gave up")


def a_reader_gives_up(work):
    write_file(os.path.join(work, "1.txt"), record("1001", "a"))
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        reader = Watched(["--check"], work)
        check(reader.wait_for(gbk(WAITING), reader.err, 60), "a reader finding the lock held says it waits")
        status, took = reader.finish(180)
    finally:
        holder.release()
    err = bytes(reader.err)
    check(status == 2 and took >= 25,
          f"a reader waiting for the lock exits 2 after the wait (exit {status}, {took:.0f} s)")
    check(err.count(gbk(WAITING)) == 1 and err.endswith(gbk(READER_GAVE_UP + "\n")),
          f"a reader that waited in vain says so on standard error: {err.decode('gb18030', 'replace')!r}")


def a_save_after_a_release(work):
    old = record("1001", "a")
    write_file(os.path.join(work, "1.txt"), old)
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        save = Watched([], work, (entry("1003", "c") + "9\ny\n10\n").encode())
        seen = save.wait_for(gbk(WAITING), save.out, 60)
    finally:
        holder.release()
    status, _ = save.finish(120)
    out = bytes(save.out)
    check(seen and status == 0 and gbk(STORED) in out and out.count(gbk(WAITING)) == 1,
          f"a save whose lock is released meanwhile goes through (exit {status})")
    check(read_file(os.path.join(work, "1.txt")) == old + record("1003", "c"), "the released save is in 1.txt")


def a_reader_after_a_release(work):
    write_file(os.path.join(work, "1.txt"), record("1001", "a"))
    holder = Holder(os.path.join(work, "1.txt"))
    try:
        reader = Watched(["--list"], work)
        seen = reader.wait_for(gbk(WAITING), reader.err, 60)
    finally:
        holder.release()
    status, _ = reader.finish(120)
    check(seen and status == 0 and listed("1001", "a") in reader.out,
          f"a reader whose lock is released meanwhile lists the records (exit {status})")


def readers_side_by_side(work):
    write_file(os.path.join(work, "1.txt"), record("1001", "a"))
    holder = Holder(os.path.join(work, "1.txt"), "LOCK_SH")
    try:
        done = run(["--list"], work, timeout=20)
    finally:
        holder.release()
    check(done.returncode == 0 and gbk(WAITING) not in done.stderr and listed("1001", "a") in done.stdout,
          "a reader does not wait for another reader")


def in_a_folder(case):
    def in_its_folder():
        with tempfile.TemporaryDirectory() as work:
            case(work)
    in_its_folder.__name__ = case.__name__
    return in_its_folder


def locks_held_by_others():
    """In parallel, so that the two waits of 30 s take 30 s."""
    threads = [threading.Thread(target=guarded, args=(in_a_folder(case),)) for case in
               (a_save_gives_up, a_reader_gives_up, a_save_after_a_release, a_reader_after_a_release,
                readers_side_by_side)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


# --- 5. readers during a cut-short save ------------------------------------

def killed_in_its_data_sync(work, old, new):
    """A save killed at the fsync of 1.txt: its records written, its journal there."""
    with tempfile.TemporaryDirectory() as rehearsal:
        write_file(os.path.join(rehearsal, "1.txt"), old)
        trace = os.path.join(rehearsal, "trace")
        typed = ("".join(entry(n, name) for n, name in new) + "9\ny\n10\n").encode()
        subprocess.run(["strace", "-qq", "-y", "-o", trace, "-e", "trace=fsync", program], cwd=rehearsal,
                       input=typed, capture_output=True, env=TRACED, timeout=60)
        syncs = read_file(trace).decode().splitlines()
    number = next(i + 1 for i, line in enumerate(syncs) if line.split(")")[0].endswith("/1.txt>"))
    write_file(os.path.join(work, "1.txt"), old)
    subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", f"inject=fsync:signal=KILL:when={number}", program],
                   cwd=work, input=typed, capture_output=True, env=TRACED, timeout=60)


UNFINISHED = [
    # what, finished records, unfinished records, torn bytes after them, planted (or made by a killed save)
    ("one save finished, one of two records cut short", 1, 2, 0, True),
    ("two finished, one record and a torn one cut short", 2, 1, 77, True),
    ("nothing finished", 0, 1, 0, True),
    ("a save killed before its records were synced", 2, 2, 0, False),
]


def readers_during_a_cut_short_save():
    for case, finished, unfinished, torn, planted in UNFINISHED:
        with tempfile.TemporaryDirectory() as work:
            old_names = [(f"10{i:02}", f"old{i}") for i in range(finished)]
            new_names = [(f"70{i:02}", f"new{i}") for i in range(unfinished)]
            old = b"".join(record(n, name) for n, name in old_names)
            new = b"".join(record(n, name) for n, name in new_names) + b"\x01" * torn
            if planted:
                write_file(os.path.join(work, "1.txt"), old + new)
                write_file(os.path.join(work, "1.txt-journal"), journal_text(len(old)))
            else:
                killed_in_its_data_sync(work, old, new_names)
            files = {name: read_file(os.path.join(work, name)) for name in ("1.txt", "1.txt-journal")}
            check(files["1.txt"] == old + new and files["1.txt-journal"] == journal_text(len(old)),
                  f"{case}: the file and journal of a cut-short save are in place")
            done = run(["--check"], work)
            named = gbk(f"1.txt: 末尾{len(new)}字节是一次没有完成的保存,下次保存时撤销\n1.txt: 共{finished}条记录,")
            check(done.returncode == 1 and named in done.stdout,
                  f"{case}: --check names the {len(new)} unfinished bytes, exit {done.returncode}: "
                  f"{done.stdout.decode('gb18030', 'replace')!r}")
            for option, row in (("--list", listed), ("--csv", lambda n, name: f"{n},{name},".encode())):
                done = run([option], work)
                check(done.returncode == 1 and all(row(n, name) in done.stdout for n, name in old_names)
                      and not any(name.encode() in done.stdout for _, name in new_names),
                      f"{case}: {option} shows the finished records only (exit {done.returncode})")
            check(all(read_file(os.path.join(work, name)) == data for name, data in files.items()),
                  f"{case}: the readers changed nothing")


# --- 6. large files and files that are not regular -------------------------

# A child's peak memory includes what its parent had when it forked (and, for
# a vfork, the parent's whole peak): measured from a small parent, GNU time or a
# bare Python that forks, it is the program's own, or the parent's few MiB.
MEASURER = ("import os, sys; pid = os.fork()\n"
            "if pid == 0: os.execv(sys.argv[2], sys.argv[2:])\n"
            "_, status, usage = os.wait4(pid, 0); open(sys.argv[1], 'w').write(str(usage.ru_maxrss))\n"
            "sys.exit(os.waitstatus_to_exitcode(status))")


def peak_memory(args, cwd, stdout, report):
    """The program started, and what tells its peak resident memory in KiB once it ended."""
    if os.access("/usr/bin/time", os.X_OK):
        command = ["/usr/bin/time", "-f", "%M", "-o", report, program] + args
    else:
        command = [sys.executable, "-S", "-c", MEASURER, report, program] + args
    child = subprocess.Popen(command, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL, env=C)
    return child, lambda: int(read_file(report).split()[-1])


def readers_memory():
    """A 2 GiB file of zero bytes (every field empty), sparse."""
    size = 2 * 1024 ** 3
    small = lambda peak: peak < 16 * 1024 or sanitized(program)  # noqa: E731
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "1.txt"), "wb") as f:
            f.truncate(size)
        report = os.path.join(work, "peak")
        child, peak = peak_memory(["--csv"], work, subprocess.PIPE, report)
        rows = 0
        while chunk := child.stdout.read(1 << 20):
            rows += chunk.count(b"\n")
        status = child.wait(timeout=300)
        check(status == 1 and rows == 1 + size // 160, f"--csv streams the 2 GiB file (exit {status}, {rows} rows)")
        check(small(peak()), f"--csv of 2 GiB peaks at {peak()} KiB, under 16 MiB")
        child, peak = peak_memory(["--list"], work, subprocess.DEVNULL, report)
        status = child.wait(timeout=300)
        check(status == 1 and small(peak()), f"--list of 2 GiB: exit {status}, peak {peak()} KiB, under 16 MiB")
    if sanitized(program):
        skip("the peak memory of the readers", "a sanitized build's memory says nothing of the program's")


def not_regular_files():
    with tempfile.TemporaryDirectory() as work:
        os.mkfifo(os.path.join(work, "fifo"))
        for name, shown_name in (("/dev/zero", "/dev/zero"), ("fifo", "fifo")):
            for option in ("--list", "--csv", "--check"):
                started = time.monotonic()
                try:
                    done = run([option, name], work, timeout=10)
                except subprocess.TimeoutExpired:
                    check(False, f"{option} {shown_name}: still running after 10 s")
                    continue
                check(done.returncode == 2 and done.stderr == gbk(f"student-info: {shown_name}: 不是普通文件\n")
                      and time.monotonic() - started < 10,
                      f"{option} {shown_name}: exit {done.returncode}, {done.stderr.decode('gb18030', 'replace')!r}")


def a_data_file_that_is_a_dangling_link():
    """1.txt a link to a file not there: a save creates it or says it cannot, and ends."""
    for what, args, typed in (("a save", [], (entry("1003", "c") + "9\ny\n10\n").encode()),
                              ("--import", ["--import", "in.csv"], b"")):
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "elsewhere"))
            os.symlink("elsewhere/data.txt", os.path.join(work, "1.txt"))
            write_file(os.path.join(work, "in.csv"), b"1003,c,18,m,2000-01,bj,13800000000,a@b.c\r\n")
            try:
                done = run(args, work, typed, timeout=10)
            except subprocess.TimeoutExpired:
                check(False, f"{what} into 1.txt, a link to a missing file: still running after 10 s")
                continue
            target = os.path.join(work, "elsewhere", "data.txt")
            stored = os.path.exists(target) and read_file(target) == record("1003", "c")
            said = done.returncode != 0 or gbk(FAILED) in done.stdout or gbk("文件打开错误") in done.stdout
            check(stored or said,
                  f"{what} into 1.txt, a link to a missing file: stored in the link's target, or said it failed")


def guarded(test):
    try:
        test()
    except Exception as e:  # a test that breaks down fails, the others still run
        check(False, f"{test.__name__} broke down: {type(e).__name__}: {e}")


for test in (power_loss_during_a_save, power_loss_during_an_export, planted_journals, outputs,
             locks_held_by_others, readers_during_a_cut_short_save, readers_memory, not_regular_files,
             a_data_file_that_is_a_dangling_link):
    guarded(test)

finish("files and locks")
