"""--edit beside other programs: plain saves, imports and other editors.

Usage: edit_beside_others_test.py PROGRAM
       edit_beside_others_test.py --windows WINE_SH PREFIX PROGRAM.exe   (all but the race)
- An --edit save keeps what plain saves and imports appended while it sat in
  the dialogue, and says how many, also on a file that was missing when it
  started.
- After another program wrote the file anew (another editor's save, a change
  in place, a cut, a torn end) it saves nothing.
- Appending saves racing with --edit saves, round after round, lose and
  repeat nothing.
The dialogue is driven a step at a time (edit_dialogue.py): each step is typed
only once the program has asked for it, and only after the other programs of
that step have ended.
"""
import os
import stat
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (DEADLINE, IMPORTED, STORED, Program, check, class_list_csv, entry, finish, gbk,  # noqa: E402
                    leftovers, read_file, record, records, run_tests, student, whole_saves, write_file)
from edit_dialogue import (DELETED, KEPT, REPLACED, Dialogue, kept_line, plain_save_started,  # noqa: E402
                           plain_saves, save_step)

program = Program(sys.argv[1:])
windows = program.windows


def edit_keeps_what_others_appended(work):
    """Plain saves append while --edit sits in the dialogue; its save writes its
    table and keeps their records after it, saying how many."""
    data_file = os.path.join(work, "1.txt")
    mine = [student(f"100{i}", n) for i, n in enumerate(["张三", "李明", "王五", "赵六", "孙七"])]
    write_file(data_file, records(mine))
    os.chmod(data_file, 0o640)
    editor = Dialogue(program, ["--edit"], work)
    check(editor.started(), "--edit starts its dialogue on a file of 5 records")

    # Other programs save meanwhile: two records, one record saved twice, and a
    # record that is field for field one the editor read.
    appended_saves = [([student("2001", "甲"), student("2002", "乙")], 1),
                      ([student("2003", "丙")], 2),
                      ([mine[2]], 1)]
    appended = b""
    for rows, saves in appended_saves:
        result = plain_saves(program, work, rows, saves)
        check(result.returncode == 0 and result.stdout.count(STORED) == saves,
              f"a plain save of {len(rows)} record(s) x{saves} beside --edit is stored")
        appended += records(rows) * saves
    imported = [student("2005", "戊"), student("2006", "己")]
    write_file(os.path.join(work, "class.csv"), class_list_csv(imported))
    result = program.run(["--import", "class.csv"], work)
    check(result.returncode == 0 and IMPORTED.search(result.stdout), "an --import beside --edit appends 2 records")
    appended += records(imported)
    check(read_file(data_file) == records(mine) + appended,
          "the plain saves and the import appended to the file --edit read")

    out = editor.step("7\n1001\n")
    check(out is not None and DELETED in out, "the editor deletes 1001")
    table = [r for r in mine if r[0] != "1001"]
    out = save_step(editor, "first save")
    check(kept_line(7) + STORED in out, f"the save says it kept 7 records of others, then that it stored: {out!r}")
    check(read_file(data_file) == records(table) + appended,
          "the file is the table's 4 records, then the 7 appended, in their order")
    check(stat.S_IMODE(os.stat(data_file).st_mode) == 0o640 or windows, "the file keeps its permissions")

    # Once more: the part the editor owns is now what it wrote, so the records
    # appended before are still kept, with those appended since.
    result = plain_saves(program, work, [student("2004", "丁")])
    check(result.returncode == 0 and STORED in result.stdout, "another plain save is stored")
    appended += record(student("2004", "丁"))
    out = editor.step("8\n赵六\n")
    check(out is not None and DELETED in out, "the editor deletes 赵六")
    table = [r for r in table if r[1] != "赵六"]
    out = save_step(editor, "second save")
    check(kept_line(8) + STORED in out, f"the second save kept 8 records of others: {out!r}")
    check(read_file(data_file) == records(table) + appended,
          "after the second save: the table's 3 records, then all 8 appended")

    # A third save with nothing appended since keeps the same 8, no more.
    out = save_step(editor, "third save")
    check(kept_line(8) + STORED in out, f"a save with nothing new appended keeps the same 8: {out!r}")
    check(read_file(data_file) == records(table) + appended, "the third save changes nothing")
    status = editor.finish()
    check(status == 0 and editor.err == b"", f"the editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


def edit_of_a_missing_file_keeps_what_others_created(work):
    data_file = os.path.join(work, "1.txt")
    editor = Dialogue(program, ["--edit"], work)
    check(editor.started(), "--edit starts on a missing file")
    result = plain_saves(program, work, [student("3001", "甲")])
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
    write_file(data_file, records(mine))
    first, second = Dialogue(program, ["--edit"], work), Dialogue(program, ["--edit"], work)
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
        editor = Dialogue(program, ["--edit"], work)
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
    editor = Dialogue(program, ["--edit"], work)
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
    write_file(data_file, records(table))
    editor = Dialogue(program, ["--edit"], work)
    check(editor.started(), "the racing editor starts")
    save_of = {}  # the first record's number of each appending save: its bytes
    order = []
    for r in range(rounds):
        children = []
        for w in range(writers):
            rows = [student(f"r{r}w{w}-{i}", f"写{w}") for i in range(1 + w % 3)]
            save_of[rows[0][0]] = records(rows)
            children.append(plain_save_started(program, work, rows))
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
        owned = records(table)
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


EVERY_TEST = (edit_keeps_what_others_appended, edit_of_a_missing_file_keeps_what_others_created,
              edit_after_another_edit, edit_after_others_rewrote, edits_racing_with_appends)
# Under wine not the race, in which an --edit save fails now and then ("Access
# denied") while another program has the file open, waiting to save.
WINE_TESTS = EVERY_TEST[:-1]
run_tests(EVERY_TEST, WINE_TESTS if windows else None)
finish("edit beside others")
