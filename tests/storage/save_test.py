"""Saves that are all or nothing: side by side, killed part way, on a new file.

Usage: save_test.py PROGRAM
       save_test.py --windows RUNNER... PROGRAM.exe   (the first test only)
- Several programs save into one 1.txt at once, one of them under a file size
  limit that makes its saves fail part way, one on a disk whose syncs fail now
  and then: the file must hold exactly the saves reported stored, each whole
  and contiguous. (Under wine: the same without failures, for the lock.)
- A save killed at each of its system calls in turn (strace's fault injection),
  then one more save: the file holds whole saves only.
- A save that creates 1.txt syncs the folder before it reports the save.
"""
import os
import re
import resource
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, DEADLINE, STORED, TRACED, Program, call_points, check, entry, finish,  # noqa: E402
                    killed_at, read_file, records, run_tests, student, traced, whole_saves, write_file)

program = Program(sys.argv[1:])
windows = program.windows
command = program.command


def session(writer, entries, saves):
    """What a program types: its records, then saves answered y, each followed by a key."""
    text = "".join(entry(student(f"{writer}-{i}", f"w{writer}", "bj")) for i in range(entries))
    return (text + "9\ny\n" * saves + "10\n").encode()


def concurrent_saves(work):
    writers, saves = 8, 20
    records_of = {str(w): 10 + w % 3 * 20 for w in range(writers)}
    save_of = {w: records(student(f"{w}-{i}", f"w{w}", "bj") for i in range(n)) for w, n in records_of.items()}
    limited = None if windows else "5"  # its saves fail once the file passes about 60 KB, the first part way

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (60000 + 77, 60000 + 77))

    # Its disk fails now and then (an fsync that reports an error): the save is
    # rolled back after all its records were written.
    failing = None if windows else "6"
    failing_disk = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=3+4"]

    children = []
    for w, n in records_of.items():
        children.append((w, subprocess.Popen(
            (failing_disk if w == failing else []) + command, cwd=work, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=TRACED,
            preexec_fn=limit if w == limited else None)))
    # All type at once, so that their saves overlap.
    results = {}
    threads = [threading.Thread(target=lambda w=w, child=child: results.__setitem__(
        w, child.communicate(session(w, records_of[w], saves), timeout=300))) for w, child in children]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    reported = {}
    for w, child in children:
        out, err = results[w]
        check(child.returncode == 0 and err == b"", f"writer {w} ends well")
        reported[w] = out.count(STORED)
    # A save whose rollback could not be synced leaves its journal for the next
    # save to finish: one more, of no records, does.
    subprocess.run(command, input=b"9\ny\n10\n", cwd=work, capture_output=True, check=True, timeout=DEADLINE)
    data = read_file(os.path.join(work, "1.txt"))
    found = whole_saves(data, save_of, key=lambda number: number.split("-")[0])
    check(found is not None, "the file holds whole, contiguous saves only")
    if found is not None:
        for w in records_of:
            check(found.count(w) == reported[w], f"writer {w}: {found.count(w)} saves in the file, "
                                                 f"{reported[w]} reported stored")
    # However the programs interleave, the limited one cannot store all its
    # saves: they alone would pass the limit.
    if windows:
        check(all(n == saves for n in reported.values()), f"every save stored: {reported}")
    else:
        check(reported[limited] < saves, f"the limited writer failed some saves ({reported[limited]} stored)")
        check(reported[failing] < saves, f"the failing disk failed some saves ({reported[failing]} stored)")
    check(not os.path.exists(os.path.join(work, "1.txt-journal")), "no journal is left")


SAVE_CALLS = "openat,flock,fstat,write,fsync,ftruncate,unlink,close,dup"


def save_call_points(work, typed):
    """Each system call of SAVE_CALLS from the save's opening of 1.txt on, as the
    syscall's name and its invocation number (strace counts each one apart)."""
    _, lines = traced(command, work, ["-e", "trace=" + SAVE_CALLS], typed, check=True)
    return call_points(lines, lambda line: '"1.txt"' in line)


def killed_saves(work):
    """Kills a save at each of its system calls in turn, then saves again."""
    typed = session("k", 3, 1)
    save = records(student(f"k-{i}", "wk", "bj") for i in range(3))
    data_file = os.path.join(work, "1.txt")
    write_file(data_file, save)
    points = save_call_points(work, typed)
    check(len(points) > 10, f"the save makes its calls ({len(points)})")
    killed_in_save = 0
    for name, number in points:
        write_file(data_file, save)  # an earlier save
        killed_at(name, number, command, work, typed)
        after_kill = os.path.getsize(data_file)
        killed_in_save += os.path.exists(data_file + "-journal")
        program.run([], work, typed, env=C)
        data = read_file(data_file)
        whole = data == save * (len(data) // len(save))
        check(whole and len(data) // len(save) in (2, 3),
              f"killed at {name} #{number} (file {after_kill} bytes): then {len(data)} bytes, whole saves: {whole}")
        check(not os.path.exists(data_file + "-journal"), f"killed at {name} #{number}: no journal left")
    check(killed_in_save > 0, "some kills fell inside a save, with its journal written")


def new_file_synced(work):
    _, lines = traced(command, work, ["-e", "trace=openat,fsync,write,flock"], session("n", 1, 1))
    created = next(i for i, line in enumerate(lines) if '"1.txt"' in line and "O_CREAT" in line and "= -1" not in line)
    folder_fds = {m.group(1) for line in lines[created:]
                  for m in [re.search(r'openat\(AT_FDCWD, "\.", [^)]*O_DIRECTORY[^)]*\) = (\d+)', line)] if m}
    reported = next(i for i, line in enumerate(lines) if "write(1" in line and i > created)
    synced = [i for i, line in enumerate(lines) if i > created and i < reported
              and any(f"fsync({fd})" in line for fd in folder_fds)]
    check(bool(synced), "the folder is synced after 1.txt is created and before the save is reported")


run_tests((concurrent_saves, killed_saves, new_file_synced), (concurrent_saves,) if windows else None)

finish("saves")
