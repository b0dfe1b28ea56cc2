"""Two --edit sessions on one file, and the save as a new file.

Usage: edit_merge_test.py PROGRAM
       edit_merge_test.py --windows WINE_SH PREFIX PROGRAM.exe   (all but the POSIX cases)
- Two editors change different records: the later save merges, both changes
  are kept, and its table then holds the merge; again the other way round.
- They change or delete one record both: nothing is saved, and how many such
  records there are is told; the table can then be saved as a new file,
  which the session edits from then on.
- A merge of more than 100 records saves nothing; one of 100 saves.
- The save as a new file in a folder the program may not write, and at a
  link, which is never followed; in the C and a UTF-8 locale.
The dialogues are driven a step at a time (edit_dialogue.py).
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, NOBODY, ROOT, Program, check, entry, finish, gbk, leftovers, read_file, records,  # noqa: E402
                    run_tests, skip, student, write_file)
from edit_dialogue import (DELETED, MERGED_TEXT, SAVE_AS, STORED_TEXT, Dialogue, both_changed_text,  # noqa: E402
                           save_said, save_step, saved_as_text, too_many_text)

program = Program(sys.argv[1:])
windows = program.windows


def changed(row, field, value):
    """The record with one field changed: field 2 the age, 5 the address."""
    return row[:field] + (value,) + row[field + 1:]


# The type a modification asks for, of the fields changed here.
MODIFIED_TYPE = {2: 1, 5: 4}


def change(row, field, value):
    """What a modification by number of one field types."""
    return f"5\n{row[0]}\n{MODIFIED_TYPE[field]}\n{value}\n"


def delete(row):
    return f"7\n{row[0]}\n"


def listed_numbers(editor):
    """The numbers of the records the editor's table lists, in order."""
    out = editor.step("2\n") or b""
    return [number.decode() for number in re.findall(rb"^(\d+)\t", out, re.MULTILINE)]


def two_editors_keep_both_changes(work):
    """Each changes, deletes and enters records of its own (both enter one the
    same): each save after the other's merges, and the table is the merge."""
    data_file = os.path.join(work, "1.txt")
    rows = [student(f"910{i}", n) for i, n in enumerate(["张三", "李明", "王五", "赵六", "孙七"])]
    both, second_only = student("9110", "新甲"), student("9111", "新乙")
    write_file(data_file, records(rows))
    first, second = Dialogue(program, ["--edit"], work), Dialogue(program, ["--edit"], work)
    check(first.started() and second.started(), "two editors start on one file")
    first_typed = change(rows[1], 2, "30") + delete(rows[4]) + entry(both)
    check(first.step(first_typed, 3) is not None, "the first changes 9101, deletes 9104 and enters 9110")
    out = save_step(first, "the first editor's save")
    check(out.startswith(save_said(STORED_TEXT)), f"the first saves: {out!r}")
    aged = changed(rows[1], 2, "30")
    check(read_file(data_file) == records([rows[0], aged, rows[2], rows[3], both]), "the file is the first's table")

    second_typed = change(rows[2], 5, "上海") + delete(rows[3]) + entry(both) + entry(second_only)
    check(second.step(second_typed, 4) is not None, "the second changes 9102, deletes 9103, enters 9110 and 9111")
    out = save_step(second, "the second editor's save")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"the second merges: {out!r}")
    moved = changed(rows[2], 5, "上海")
    merged = records([rows[0], aged, moved, both, second_only])
    check(read_file(data_file) == merged,
          "the file: each change in its place, what either deleted gone, 9110 once, 9111 at the end")
    check(listed_numbers(second) == ["9100", "9101", "9102", "9110", "9111"], "the second's table is the merge")
    out = save_step(second, "the second editor's save again")
    check(out.startswith(save_said(STORED_TEXT)) and read_file(data_file) == merged,
          f"the file is the second's own now: {out!r}")

    check(first.step(change(rows[0], 5, "广州")) is not None, "the first changes 9100")
    out = save_step(first, "the first editor's save after the merge")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"the first merges in turn: {out!r}")
    merged = records([changed(rows[0], 5, "广州"), aged, moved, both, second_only])
    check(read_file(data_file) == merged, "the file holds the changes of both")
    check(listed_numbers(first) == ["9100", "9101", "9102", "9110", "9111"], "the first's table is the merge")
    out = save_step(second, "the second editor's save after the first's")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)) and read_file(data_file) == merged,
          f"the second, with no change of its own, takes the first's: {out!r}")
    for who, editor in (("first", first), ("second", second)):
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"the {who} editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


def edit_after_another_edit(work):
    """Two editors read one file and change different records: each save after
    the other's merges, keeping both changes, and the table then holds them."""
    data_file = os.path.join(work, "1.txt")
    mine = [student(f"400{i}", n) for i, n in enumerate(["张三", "李明", "王五", "赵六"])]
    write_file(data_file, records(mine))
    first, second = Dialogue(program, ["--edit"], work), Dialogue(program, ["--edit"], work)
    check(first.started() and second.started(), "two editors start on one file")
    out = first.step("7\n4001\n")
    check(out is not None and DELETED in out, "the first deletes 4001")
    out = save_step(first, "the first editor's save")
    check(out.startswith(save_said(STORED_TEXT)), f"the first saves, keeping nothing of others: {out!r}")
    check(read_file(data_file) == records([mine[0], mine[2], mine[3]]), "the file is the first's table")

    out = second.step("7\n4003\n")
    check(out is not None and DELETED in out, "the second deletes 4003")
    out = save_step(second, "the second editor's save")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"the second merges with the first: {out!r}")
    merged = records([mine[0], mine[2]])
    check(read_file(data_file) == merged, "the file lacks what either deleted")
    out = save_step(second, "the second editor's save again")
    check(out.startswith(save_said(STORED_TEXT)), f"the file is the second's own now: {out!r}")
    check(read_file(data_file) == merged, "the file is still the merge")
    out = second.step("2\n")
    check(out is not None and gbk("4000") in out and gbk("4001") not in out and gbk("4003") not in out,
          "the second's table is the merge, without 4001")

    # The same length written anew: the first changes one age in place.
    out = first.step("5\n4002\n1\n30\n")
    check(out is not None, "the first changes the age of 4002")
    out = save_step(first, "the first editor's save of a change")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"the first merges its change: {out!r}")
    older = mine[2]
    aged = (older[0], older[1], "30") + older[3:]
    changed = records([mine[0], aged])
    check(read_file(data_file) == changed, "the file: 4003 deleted by the second, the age of 4002 by the first")
    out = save_step(second, "the second editor after a change in place")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"the second takes the change in place: {out!r}")
    check(read_file(data_file) == changed, "the file is the first's change")
    out = second.step("2\n")
    check(out is not None and gbk("4002\t王五\t30\t") in out, f"the second's table has the new age: {out!r}")
    for who, editor in (("first", first), ("second", second)):
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"the {who} editor ends well ({status}, {editor.err!r})")
    check(not leftovers(work), "no new file is left")


def edit_after_another_edit_in_utf8(work):
    """The same in a UTF-8 locale: typed and told in UTF-8, stored in GB18030."""
    data_file = os.path.join(work, "1.txt")
    rows = [student(f"920{i}", n) for i, n in enumerate(["张三", "李明", "王五"])]
    write_file(data_file, records(rows))
    first, second = (Dialogue(program, ["--edit"], work, utf8=True) for _ in range(2))
    check(first.started() and second.started(), "two editors start in a UTF-8 locale")
    check(first.step(delete(rows[0])) is not None and second.step(change(rows[2], 5, "深圳")) is not None,
          "the first deletes 9200, the second changes the address of 9202")
    out = save_step(first, "the first save in UTF-8")
    check(out.startswith(save_said(STORED_TEXT, utf8=True)), f"the first saves: {out!r}")
    out = save_step(second, "the second save in UTF-8")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT, utf8=True)), f"the second merges: {out!r}")
    check(read_file(data_file) == records([rows[1], changed(rows[2], 5, "深圳")]), "the file holds both changes")
    check(second.step(change(rows[1], 2, "40")) is not None and first.step(delete(rows[1])) is not None,
          "then both change 9201: one its age, the other deletes it")
    out = save_step(second, "the second's save of 9201")
    check(out.startswith(save_said(STORED_TEXT, utf8=True)), f"the second saves its change of 9201: {out!r}")
    out = save_step(first, "the first's save of 9201, refused", "")
    check(out.startswith(save_said(both_changed_text(1), SAVE_AS, utf8=True)), f"the first is refused: {out!r}")
    for who, editor in (("first", first), ("second", second)):
        status = editor.finish_unsaved()
        check(status == 0 and editor.err == b"", f"the {who} editor ends well ({status}, {editor.err!r})")


# What each of two editors types before they save, the first first, and how
# many records the second's save finds that both changed or deleted.
ROWS = [student(f"930{i}", n) for i, n in enumerate(["张三", "李明", "王五", "赵六", "孙七"])]
ONE_RECORD_CASES = [
    ("both change one record", [change(ROWS[1], 2, "30")], [change(ROWS[1], 2, "31")], 1),
    ("one deletes what the other changes", [delete(ROWS[1])], [change(ROWS[1], 2, "31")], 1),
    ("one changes what the other deletes", [change(ROWS[1], 5, "上海")], [delete(ROWS[1])], 1),
    ("both delete one record", [delete(ROWS[1])], [delete(ROWS[1])], 1),
    ("three records on both sides, and one on one side",
     [change(ROWS[0], 2, "30"), delete(ROWS[1]), change(ROWS[2], 2, "30")],
     [change(ROWS[0], 2, "31"), change(ROWS[1], 2, "31"), delete(ROWS[2]), delete(ROWS[3])], 3),
]


def both_change_one_record(work):
    """The second's save writes nothing and tells how many records both
    changed; the first case saves the table as a new file then, which the
    session goes on with."""
    data_file = os.path.join(work, "1.txt")
    for number, (what, first_steps, second_steps, both) in enumerate(ONE_RECORD_CASES):
        write_file(data_file, records(ROWS))
        first, second = Dialogue(program, ["--edit"], work), Dialogue(program, ["--edit"], work)
        check(first.started() and second.started(), f"{what}: two editors start")
        check(first.step("".join(first_steps), len(first_steps)) is not None, f"{what}: the first types")
        check(second.step("".join(second_steps), len(second_steps)) is not None, f"{what}: the second types")
        out = save_step(first, f"{what}: the first's save")
        check(out.startswith(save_said(STORED_TEXT)), f"{what}: the first saves: {out!r}")
        first_save = read_file(data_file)
        new_name = "mine.txt" if number == 0 else ""
        out = save_step(second, f"{what}: the second's save", new_name)
        told = [both_changed_text(both), SAVE_AS] + ([saved_as_text(new_name)] if new_name else [])
        check(out.startswith(save_said(*told)), f"{what}: the second's save says {told}: {out!r}")
        check(read_file(data_file) == first_save, f"{what}: the file is the first's save")
        if new_name:
            table = [ROWS[0], changed(ROWS[1], 2, "31")] + ROWS[2:]
            new_file = os.path.join(work, new_name)
            check(read_file(new_file) == records(table), f"{what}: the new file is the second's table")
            check(second.step(delete(ROWS[4])) is not None, f"{what}: the second deletes 9304")
            out = save_step(second, f"{what}: the second's save after the save as")
            check(out.startswith(save_said(STORED_TEXT)), f"{what}: the next save stores: {out!r}")
            check(read_file(new_file) == records(table[:4]) and read_file(data_file) == first_save,
                  f"{what}: it went into the new file; the file the session read is as the first left it")
            check(read_file(new_file + ".bak") == records(table), f"{what}: the new file's backup is the save as")
            os.remove(new_file)
            os.remove(new_file + ".bak")
        for who, editor in (("first", first), ("second", second)):
            status = editor.finish_unsaved()
            check(status == 0 and editor.err == b"", f"{what}: the {who} ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and sorted(os.listdir(work)) == ["1.txt", "1.txt.bak"],
          f"no other file is left but the backup of the last save: {sorted(os.listdir(work))}")


# Three editors on one file of f1 to f4, in turn: who, what it types, the
# names it types when asked for a new file, what its save says, and the file
# after it ("+" after a name: the change of that step; "*" a second one).
F = [student(f"990{i}", f"f{i + 1}") for i in range(4)]
THREE_EDITORS = [
    ("A", change(F[0], 2, "30"), [], [STORED_TEXT], "f1+ f2 f3 f4"),
    ("B", change(F[1], 2, "30"), [], [MERGED_TEXT, STORED_TEXT], "f1+ f2+ f3 f4"),
    ("C", delete(F[2]), [], [MERGED_TEXT, STORED_TEXT], "f1+ f2+ f4"),
    ("A", change(F[3], 2, "30"), [], [MERGED_TEXT, STORED_TEXT], "f1+ f2+ f4+"),
    ("C", change(F[0], 5, "上海"), [], [MERGED_TEXT, STORED_TEXT], "f1* f2+ f4+"),
    # B still has f1 as A changed it, which C has changed since.
    ("B", change(F[0], 2, "31"), [""], [both_changed_text(1), SAVE_AS], "f1* f2+ f4+"),
    ("B", "", ["b.txt"], [both_changed_text(1), SAVE_AS, saved_as_text("b.txt")], "f1* f2+ f4+"),
    ("A", "", [], [MERGED_TEXT, STORED_TEXT], "f1* f2+ f4+"),
]
THREE_EDITORS_VERSIONS = {
    "f1": F[0], "f2": F[1], "f3": F[2], "f4": F[3], "f1+": changed(F[0], 2, "30"), "f2+": changed(F[1], 2, "30"),
    "f4+": changed(F[3], 2, "30"), "f1*": changed(changed(F[0], 2, "30"), 5, "上海"),
}


def three_editors_merge_in_turn(work):
    """Each save merges with the saves of the other two since its own; the
    one that changes a record another changed since is refused, and saves
    the table as a new file."""
    data_file = os.path.join(work, "1.txt")
    write_file(data_file, records(F))
    editors = {who: Dialogue(program, ["--edit"], work) for who in "ABC"}
    check(all(editor.started() for editor in editors.values()), "three editors start on one file")
    for number, (who, typed, names, said, after) in enumerate(THREE_EDITORS, 1):
        where = f"step {number}: {who}"
        check(not typed or editors[who].step(typed) is not None, f"{where} types")
        out = save_step(editors[who], where, *names)
        check(out.startswith(save_said(*said)), f"{where}: the save says {said}: {out!r}")
        check(read_file(data_file) == records([THREE_EDITORS_VERSIONS[name] for name in after.split()]),
              f"{where}: the file is {after}")
    b_table = [changed(changed(F[0], 2, "30"), 2, "31"), changed(F[1], 2, "30"), F[2], F[3]]
    check(read_file(os.path.join(work, "b.txt")) == records(b_table), "b.txt holds B's table")
    for who, editor in editors.items():
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"{who} ends well ({status}, {editor.err!r})")
    check(not leftovers(work) and not os.path.exists(data_file + "-journal"), "no new file or journal is left")


def a_merge_of_more_than_a_hundred_records(work):
    """60 records; the first fills its table to 100 and deletes one; the
    second's merge is then 101 records, refused, and after one deletion 100."""
    data_file = os.path.join(work, "1.txt")
    rows = [student(f"94{i:02d}", f"学生{i}") for i in range(60)]
    filled = [student(f"95{i:02d}", f"甲{i}") for i in range(40)]
    mine = [student("9600", "乙一"), student("9601", "乙二")]
    write_file(data_file, records(rows))
    first, second = Dialogue(program, ["--edit"], work), Dialogue(program, ["--edit"], work)
    check(first.started() and second.started(), "two editors start on 60 records")
    check(first.step("".join(entry(r) for r in filled) + delete(rows[0]), 41) is not None,
          "the first enters 40 records and deletes 9400")
    out = save_step(first, "the first's save of 99 records")
    check(out.startswith(save_said(STORED_TEXT)), f"the first saves: {out!r}")
    first_save = records(rows[1:] + filled)
    check(read_file(data_file) == first_save, "the file holds the first's 99 records")
    check(second.step("".join(entry(r) for r in mine), 2) is not None, "the second enters 2 records")
    out = save_step(second, "the second's save of a merge of 101", "")
    check(out.startswith(save_said(too_many_text(101), SAVE_AS)), f"a merge of 101 records is refused: {out!r}")
    check(read_file(data_file) == first_save, "the file is the first's save")
    check(len(listed_numbers(second)) == 62, "the second's table keeps its 62 records")
    check(second.step(delete(mine[1])) is not None, "the second deletes one of its own")
    out = save_step(second, "the second's save of a merge of 100")
    check(out.startswith(save_said(MERGED_TEXT, STORED_TEXT)), f"a merge of 100 records saves: {out!r}")
    check(read_file(data_file) == first_save + records(mine[:1]), "the file holds all 100")
    check(len(listed_numbers(second)) == 100, "the second's table holds the 100")
    for who, editor in (("first", first), ("second", second)):
        status = editor.finish()
        check(status == 0 and editor.err == b"", f"the {who} editor ends well ({status}, {editor.err!r})")


def as_user(uid):
    return (lambda: (os.setgid(uid), os.setuid(uid))) if uid is not None else None


def save_as_in_a_folder_it_may_not_write(work):
    """A file in a folder the user may not write: its save fails, and so does a
    new file beside it, told each time; a new file in the user's own folder,
    named in the locale's encoding, is written, and the next save goes there."""
    shared, own = os.path.join(work, "shared"), os.path.join(work, "own")
    rows = [student("9700", "张三"), student("9701", "李明"), student("9702", "王五")]
    # As root the program runs as another user, for whom a folder of root's is not to be written.
    user = NOBODY if ROOT else None
    for locale, encoded in (("C", gbk), ("C.UTF-8", str.encode)):
        for folder in (shared, own):
            os.makedirs(folder, exist_ok=True)
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
        data_file = os.path.join(shared, "1.txt")
        write_file(data_file, records(rows))
        if ROOT:
            os.chmod(work, 0o755)
            os.chown(data_file, NOBODY, NOBODY)
            os.chown(own, NOBODY, NOBODY)
        else:
            os.chmod(shared, 0o555)
        typed = delete(rows[0]) + "9\ny\n新班级.txt\n\t ../own/新班级.txt \n" + delete(rows[1]) + "9\ny\n10\n"
        done = program.run(["--edit"], shared, encoded(typed), env=dict(C, LC_ALL=locale), preexec_fn=as_user(user))
        os.chmod(shared, 0o755)
        out = done.stdout
        question, asked = encoded("请选择是否要存入已输入的学生信息(y/n)\n"), encoded(SAVE_AS.decode("gb18030"))
        failed = out.find(question)
        reasons = out[failed:].split(asked)
        expected = [encoded("数据存储失败,信息未能保存\n1.txt: "), encoded("新班级.txt: "),
                    encoded(saved_as_text("../own/新班级.txt") + "\n请按任意键继续. . .\n")]
        check(done.returncode == 0 and failed >= 0 and len(reasons) == 3 and
              reasons[0][len(question):].startswith(expected[0]) and reasons[1].startswith(expected[1]) and
              reasons[2].startswith(expected[2]),
              f"{locale}: the save and the new file beside it fail and say why, the one in the own folder is "
              f"written: {done.returncode}, {out[failed:]!r}")
        check(out.count(encoded(STORED_TEXT)) == 1, f"{locale}: then the next save stores")
        new_file = os.path.join(own.encode(), encoded("新班级.txt"))
        check(read_file(data_file) == records(rows) and os.listdir(shared) == ["1.txt"],
              f"{locale}: the shared folder is as it was: {os.listdir(shared)}")
        check(os.path.exists(new_file) and read_file(new_file) == records(rows[2:]),
              f"{locale}: the new file holds the table of the last save: {os.listdir(own.encode())}")


def save_as_never_follows_a_link(work):
    """A link, to a file or to nothing, and a folder are names that exist; the
    question comes again, and what a link leads to is left alone."""
    os.mkdir(os.path.join(work, "folder"))
    write_file(os.path.join(work, "there.txt"), b"x")
    os.symlink("nothing.txt", os.path.join(work, "to-nothing.txt"))
    os.symlink("there.txt", os.path.join(work, "to-there.txt"))
    row = student("9800", "张三")
    names = ["to-nothing.txt", "to-there.txt", "folder", "new.txt"]
    typed = entry(row) + "9\ny\n" + "".join(name + "\n" for name in names) + "10\n"
    done = program.run(["--edit", "missing/1.txt"], work, gbk(typed))
    told = b"".join(gbk(f"{name}已存在,请换一个文件名\n") + SAVE_AS for name in names[:3])
    check(done.returncode == 0 and SAVE_AS + told + gbk(saved_as_text("new.txt") + "\n") in done.stdout,
          f"the links and the folder exist; new.txt is written: {done.stdout!r}")
    check(not os.path.lexists(os.path.join(work, "nothing.txt")) and read_file(os.path.join(work, "there.txt")) == b"x",
          "nothing is made or written where a link leads")
    check(read_file(os.path.join(work, "new.txt")) == records([row]), "new.txt holds the table")


EVERY_TEST = (two_editors_keep_both_changes, edit_after_another_edit, edit_after_another_edit_in_utf8,
              both_change_one_record, three_editors_merge_in_turn, a_merge_of_more_than_a_hundred_records,
              save_as_in_a_folder_it_may_not_write, save_as_never_follows_a_link)
# Under wine: no UTF-8 locale for redirected streams, no permissions or links of POSIX.
WINE_TESTS = (two_editors_keep_both_changes, edit_after_another_edit, both_change_one_record,
              three_editors_merge_in_turn, a_merge_of_more_than_a_hundred_records)
if windows:
    skip("the UTF-8 locale, a folder it may not write, links", "POSIX only")
run_tests(EVERY_TEST, WINE_TESTS if windows else None)
finish("edit merges")
