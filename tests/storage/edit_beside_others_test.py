"""--edit beside other programs: plain saves, imports and other editors.

Usage: edit_beside_others_test.py PROGRAM
       edit_beside_others_test.py --windows WINE_SH PREFIX PROGRAM.exe   (all but the race)
- An --edit save keeps what plain saves and imports appended while it sat in
  the dialogue, and says how many, also on a file that was missing when it
  started; what it kept is its own from then on, counted and moved no more,
  also among three editors.
- After another program wrote the file anew (another editor's save, a change
  in place, a cut) it merges, or saves nothing when both changed one record;
  nor when others appended or wrote what is not sound records, or removed the
  file, which the next save then makes anew. Each refusal offers save-as.
- Appending saves racing with --edit saves, round after round, lose and
  repeat nothing.
The dialogue is driven a step at a time (edit_dialogue.py): each step is typed
only once the program has asked for it, and only after the other programs of
that step have ended.
"""
import os
import random
import stat
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (DEADLINE, IMPORTED, STORED, Program, check, class_list_csv, entry, finish,  # noqa: E402
                    leftovers, read_file, record, records, run_tests, student, whole_saves, write_file)
from edit_dialogue import (DELETED, INVALID_TEXT, KEPT, MERGED_TEXT, REMOVED_TEXT, SAVE_AS,  # noqa: E402
                           STORED_TEXT, Dialogue, both_changed_text, kept_line, kept_text, plain_save_started,
                           plain_saves, save_said, save_step)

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
    check(out.startswith(save_said(kept_text(7), STORED_TEXT)),
          f"the save says it kept 7 records of others, then that it stored: {out!r}")
    check(read_file(data_file) == records(table) + appended,
          "the file is the table's 4 records, then the 7 appended, in their order")
    check(stat.S_IMODE(os.stat(data_file).st_mode) == 0o640 or windows, "the file keeps its permissions")

    # Once more: the part the editor owns is now all it wrote, so the records
    # kept before stay where they are, and only the one appended since is new.
    result = plain_saves(program, work, [student("2004", "丁")])
    check(result.returncode == 0 and STORED in result.stdout, "another plain save is stored")
    appended += record(student("2004", "丁"))
    out = editor.step("8\n赵六\n")
    check(out is not None and DELETED in out, "the editor deletes 赵六")
    table = [r for r in table if r[1] != "赵六"]
    out = save_step(editor, "second save")
    check(out.startswith(save_said(kept_text(1), STORED_TEXT)), f"the second save keeps 1 more of others: {out!r}")
    check(read_file(data_file) == records(table) + appended,
          "after the second save: the table's 3 records, then all 8 appended")

    # A third save with nothing appended since has nothing of others to tell.
    out = save_step(editor, "third save")
    check(out.startswith(save_said(STORED_TEXT)), f"a save with nothing new appended just stores: {out!r}")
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


def edit_after_others_rewrote(work):
    """What another program does to the file while --edit sits in the dialogue
    and deletes 5003: the save merges, or saves nothing when the other
    program changed or deleted 5003 too, or wrote what is not sound records."""
    data_file = os.path.join(work, "1.txt")
    mine = [record(student(f"500{i}", n)) for i, n in enumerate(["张三", "李明", "王五", "赵六"])]
    extra = record(student("5009", "钱八"))
    refused = [both_changed_text(1), SAVE_AS]
    merged = [MERGED_TEXT, STORED_TEXT]
    cases = [  # what the other program leaves, what the save says, the file after it (None: as left)
        ("cut to 3 records", b"".join(mine[:3]), refused, None),
        ("cut to nothing", b"", refused, None),
        ("cut inside its last record", b"".join(mine)[:-1], [INVALID_TEXT, SAVE_AS], None),
        ("written anew, two records swapped", mine[1] + mine[0] + mine[2] + mine[3], merged,
         mine[1] + mine[0] + mine[2]),
        ("written anew with one more record and its first changed", mine[1] + mine[1] + mine[2] + mine[3] + extra,
         merged, mine[1] + mine[2] + extra),
        ("cut to 3 records and one appended", b"".join(mine[:3]) + extra, refused, None),
        ("written anew with a record of zero bytes", mine[0] + bytes(160) + mine[3], [INVALID_TEXT, SAVE_AS], None),
    ]
    for what, rewritten, said, after in cases:
        write_file(data_file, b"".join(mine))
        editor = Dialogue(program, ["--edit"], work)
        check(editor.started(), f"{what}: --edit starts")
        staged = os.path.join(work, "staged")
        write_file(staged, rewritten)
        os.replace(staged, data_file)
        out = editor.step("7\n5003\n")
        check(out is not None and DELETED in out, f"{what}: the editor deletes 5003")
        out = save_step(editor, what, *([""] if SAVE_AS in said else []))
        check(out.startswith(save_said(*said)), f"{what}: the save says {said}: {out!r}")
        check(read_file(data_file) == (rewritten if after is None else after), f"{what}: the file after the save")
        check(editor.finish_unsaved() == 0, f"{what}: the editor ends well")
    check(not leftovers(work), "no new file is left")


def edit_of_a_removed_file(work):
    """The file that --edit read, or that its last save wrote, is removed
    meanwhile: the save makes nothing and says so; the next one makes the file
    anew with the table, and is the session's own again."""
    data_file = os.path.join(work, "1.txt")
    mine = [student("6001", "张三"), student("6002", "李明")]
    added, other = student("6003", "王五"), student("6009", "钱八")
    cases = [("a file of records", records(mine), mine + [added]),
             ("an empty file", b"", [added]),
             ("a file the editor's save created", None, [added])]
    for what, before, table in cases:
        if before is not None:
            write_file(data_file, before)
        editor = Dialogue(program, ["--edit"], work)
        check(editor.started() and editor.step(entry(added)) is not None, f"{what}: --edit starts, takes a record")
        if before is None:
            out = save_step(editor, f"{what}: the save that creates it")
            check(out.startswith(save_said(STORED_TEXT)), f"{what}: the first save creates the file: {out!r}")
        for attempt in ("", " again, after the save that made it anew"):
            os.remove(data_file)
            out = save_step(editor, f"{what}: the save after the removal{attempt}", "")
            check(out.startswith(save_said(REMOVED_TEXT, SAVE_AS)),
                  f"{what}: the save says the file is gone{attempt}: {out!r}")
            check(not os.path.exists(data_file) and not leftovers(work) and not os.path.exists(data_file + "-journal"),
                  f"{what}: the save{attempt} makes no file")
            out = save_step(editor, f"{what}: the next save{attempt}")
            check(out.startswith(save_said(STORED_TEXT)), f"{what}: the next save{attempt} stores: {out!r}")
            check(read_file(data_file) == records(table), f"{what}: the file{attempt} is made with the table")
        # Made by another program after the notice: a new file, whose records
        # are kept after the table.
        os.remove(data_file)
        out = save_step(editor, f"{what}: the save after the last removal", "")
        result = plain_saves(program, work, [other])
        check(out.startswith(save_said(REMOVED_TEXT, SAVE_AS)) and result.returncode == 0 and STORED in result.stdout,
              f"{what}: the file removed once more, then made by a plain save: {out!r}")
        out = save_step(editor, f"{what}: the save after another program made the file")
        check(out.startswith(save_said(kept_text(1), STORED_TEXT)), f"{what}: the other's record is kept: {out!r}")
        check(read_file(data_file) == records(table) + record(other), f"{what}: the table, then the other's record")
        # Removed and made again by another program between two saves: a file
        # written anew, which the save merges with; the records it lacks were
        # deleted there.
        os.remove(data_file)
        result = plain_saves(program, work, [other])
        out = save_step(editor, f"{what}: the save after the file was removed and made again")
        check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"{what}: the save merges: {out!r}")
        check(read_file(data_file) == record(other), f"{what}: the file is the other's")
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"{what}: the editor ends well ({status}, {editor.err!r})")
        os.remove(data_file)


def padded(fields):
    """A sound record whose name has a longer name's bytes after its terminator."""
    raw = bytearray(record(fields))
    raw[20 + 8:20 + 12] = b"abcd"
    return bytes(raw)


def edit_keeps_no_invalid_data_of_others(work):
    """Others appended, without a save's lock, bytes that are not sound
    records: the save writes nothing and says so, until --repair has moved
    them away. Padding is no problem: such a record is kept as it is."""
    data_file = os.path.join(work, "1.txt")
    mine = [student(f"700{i}", n) for i, n in enumerate(["张三", "李明", "王五"])]
    sound = record(student("7009", "钱八"))
    noise = bytes(random.Random(160).randrange(256) for _ in range(160))  # head -c 160 /dev/urandom
    cases = [("160 random bytes", noise, b""),
             ("a sound record, then 160 random bytes", sound + noise, sound),
             ("a record of zero bytes", bytes(160), b""),
             ("a name with no terminator", sound[:20] + b"x" * 20 + sound[40:], b""),
             ("a sound record and a torn end", sound + b"abc", sound),
             ("a torn end", sound[:100], b""),
             ("a padded record", padded(student("7008", "孙")), None)]
    for what, appended, left_by_repair in cases:
        write_file(data_file, records(mine))
        editor = Dialogue(program, ["--edit"], work)
        check(editor.started(), f"{what}: --edit starts")
        with open(data_file, "ab") as f:
            f.write(appended)
        out = editor.step("7\n7001\n")
        check(out is not None and DELETED in out, f"{what}: the editor deletes 7001")
        kept = appended
        if left_by_repair is not None:
            for attempt in ("", " again"):
                out = save_step(editor, f"{what}: the save{attempt}", "")
                check(out.startswith(save_said(INVALID_TEXT, SAVE_AS)),
                      f"{what}: the save{attempt} writes nothing: {out!r}")
                check(read_file(data_file) == records(mine) + appended and not leftovers(work),
                      f"{what}: the file{attempt} is as the other program left it")
            repaired = program.run(["--repair"], work)
            check(repaired.returncode == 0, f"{what}: --repair mends the file ({repaired.stderr!r})")
            kept = left_by_repair
        out = save_step(editor, f"{what}: the save of sound records")
        told = [kept_text(len(kept) // 160)] if kept else []
        check(out.startswith(save_said(*told, STORED_TEXT)), f"{what}: the save stores: {out!r}")
        check(read_file(data_file) == records([mine[0], mine[2]]) + kept,
              f"{what}: the table, then the sound records of others as they are")
        check(program.run(["--check"], work).returncode == 0, f"{what}: the file saved passes --check")
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"{what}: the editor ends well ({status}, {editor.err!r})")
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))


# Steps of three editors on one file of f1 f2: the editor, what it types
# before it saves, what its save says, and the file after it.
KEPT_ONCE = [
    ("A", "a", [STORED_TEXT], "f1 f2 a"),
    ("B", None, [kept_text(1), STORED_TEXT], "f1 f2 a"),
    ("A", "a2", [STORED_TEXT], "f1 f2 a a2"),
    ("B", "b", [kept_text(1), STORED_TEXT], "f1 f2 b a a2"),
    ("B", None, [STORED_TEXT], "f1 f2 b a a2"),
    ("C", None, [kept_text(3), STORED_TEXT], "f1 f2 b a a2"),
    ("C", "c", [STORED_TEXT], "f1 f2 c b a a2"),
    # Written anew by C: B and A merge, and all is their own from then on.
    ("B", "b2", [MERGED_TEXT, STORED_TEXT], "f1 f2 c b a a2 b2"),
    ("A", None, [MERGED_TEXT, STORED_TEXT], "f1 f2 c b a a2 b2"),
    ("C", None, [kept_text(1), STORED_TEXT], "f1 f2 c b a a2 b2"),
]
# The record B kept, and C then writes the file anew with its own record
# before it: for B the file is no longer what it wrote, and it merges.
KEPT_THEN_WRITTEN_AROUND = [
    ("A", "a", [STORED_TEXT], "f1 f2 a"),
    ("B", None, [kept_text(1), STORED_TEXT], "f1 f2 a"),
    ("C", "c", [kept_text(1), STORED_TEXT], "f1 f2 c a"),
    ("B", "b", [MERGED_TEXT, STORED_TEXT], "f1 f2 c a b"),
    ("C", None, [kept_text(1), STORED_TEXT], "f1 f2 c a b"),
    ("A", None, [MERGED_TEXT, STORED_TEXT], "f1 f2 c a b"),
]


def three_editors_keep_each_record_once(work):
    """Each editor's save keeps the records of others that it has not kept
    before, and tells just those; what it kept stays where it is, until
    another writes the file anew and the save merges."""
    data_file = os.path.join(work, "1.txt")
    rows = {name: student(f"8{i:03d}", name) for i, name in enumerate(["f1", "f2", "a", "a2", "b", "b2", "c"])}
    for what, steps in (("kept once", KEPT_ONCE), ("kept, then written around", KEPT_THEN_WRITTEN_AROUND)):
        write_file(data_file, records([rows["f1"], rows["f2"]]))
        editors = {who: Dialogue(program, ["--edit"], work) for who in "ABC"}
        check(all(editor.started() for editor in editors.values()), f"{what}: three editors start on one file")
        for number, (who, added, said, after) in enumerate(steps, 1):
            where = f"{what}, step {number}: {who}"
            if added is not None:
                check(editors[who].step(entry(rows[added])) is not None, f"{where} adds {added}")
            out = save_step(editors[who], where)
            check(out.startswith(save_said(*said)), f"{where}: the save says {said}: {out!r}")
            check(read_file(data_file) == records([rows[name] for name in after.split()]),
                  f"{where}: the file is {after}")
        for who, editor in editors.items():
            status = editor.finish()
            check(status == 0 and editor.err == b"", f"{what}: {who} ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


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
    kept_before = 0  # the records of others that the editor's saves kept so far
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
        kept = kept_before + (int(kept.group(1)) if kept else 0)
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
        # and whole saves of this one; it told only those it had not kept before.
        boundaries, at = {0}, 0
        for n in found:
            at += len(save_of[n]) // 160
            boundaries.add(at)
        check(before <= kept and kept in boundaries,
              f"round {r}: kept {kept} in all: at least the {before} of earlier rounds, ending between saves")
        order, kept_before = found, kept
    status = editor.finish()
    check(status == 0 and editor.err == b"", f"the racing editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


EVERY_TEST = (edit_keeps_what_others_appended, edit_of_a_missing_file_keeps_what_others_created,
              edit_after_others_rewrote, edit_of_a_removed_file,
              edit_keeps_no_invalid_data_of_others, three_editors_keep_each_record_once, edits_racing_with_appends)
# Under wine not the race, in which an --edit save fails now and then ("Access
# denied") while another program has the file open, waiting to save.
WINE_TESTS = EVERY_TEST[:-1]
run_tests(EVERY_TEST, WINE_TESTS if windows else None)
finish("edit beside others")
