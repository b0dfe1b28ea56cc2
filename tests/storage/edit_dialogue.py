"""The dialogue of --edit driven a step at a time, beside other programs, and
what its saves say: for the tests of --edit beside others.

A step is typed only once the program has asked for it (its menu's prompt
read back), so that nothing waits for a fixed time.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import STORED, Watched, check, entry, gbk  # noqa: E402

PROMPT = gbk("您所选择的功能是：")
SAVE_QUESTION = gbk("请选择是否要存入已输入的学生信息(y/n)\n")
LEAVE_QUESTION = gbk("表中有未保存的修改,确定要退出吗?(y/n)")
# Asked after a save that stored nothing; the name typed follows on its line.
SAVE_AS = gbk("可以把表中的记录另存为新文件,请输入文件名(直接按回车不另存):")
PAUSE = gbk("请按任意键继续. . .\n")
REPLACED_TEXT = "数据文件已被另一个程序改写,本次没有保存"
REMOVED_TEXT = "数据文件已被删除,本次没有保存"
INVALID_TEXT = "文件中另有其他程序写入的无效数据,本次没有保存"
STORED_TEXT = "数据存储完毕"
MERGED_TEXT = "已与另一个程序的修改合并"
REPLACED = gbk(REPLACED_TEXT)
DELETED = gbk("你已经删除成功")
KEPT = re.compile(re.escape(gbk("文件中另有")) + rb"(\d+)" + re.escape(gbk("条其他程序保存的记录")))


def kept_text(count):
    return f"文件中另有{count}条其他程序保存的记录,已保留在文件末尾"


def kept_line(count):
    return gbk(kept_text(count) + "\n")


def both_changed_text(count):
    return f"数据文件已被另一个程序改写,有{count}条记录两边都改了,本次没有保存"


def too_many_text(count):
    return f"合并后有{count}条记录,超过100条,本次没有保存"


def saved_as_text(name):
    return f"已另存为{name}"


def save_said(*lines, utf8=False):
    """What a save answered y writes between the question and the pause: its
    lines, each a text and its line end, and SAVE_AS where the save-as
    question comes; in UTF-8 for a dialogue in a UTF-8 locale."""
    def encoded(text):
        return text.encode() if utf8 else gbk(text)

    said = [encoded(SAVE_AS.decode("gb18030")) if line == SAVE_AS else encoded(line + "\n") for line in lines]
    return encoded(SAVE_QUESTION.decode("gb18030")) + b"".join(said) + encoded(PAUSE.decode("gb18030"))


class Dialogue(Watched):
    """A program in its dialogue, typed to a step at a time: a step waits for
    the program's next prompt."""

    def __init__(self, program, args, cwd, utf8=False):
        """utf8: in a UTF-8 locale, where it is typed to and writes in UTF-8."""
        super().__init__(program.command + args, cwd, dict(program.env, LC_ALL="C.UTF-8") if utf8 else program.env)
        self.encoding = "utf-8" if utf8 else "gb18030"
        self.prompt = PROMPT.decode("gb18030").encode(self.encoding)
        self.mark = 0

    def wait_for_prompts(self, count):
        """Until the program has asked for its selection count times in all;
        false when it ends before, or the deadline passes."""
        return self.wait_until(lambda: self.out.count(self.prompt) >= count)

    def started(self):
        return self.wait_for_prompts(1)

    def send(self, typed):
        """Types without waiting: what the program writes from here on is since()."""
        with self.changed:
            self.mark = len(self.out)
            self.asked = self.out.count(self.prompt)
        self.type(typed.encode(self.encoding))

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
        """Leaves the dialogue (selection 10), answering y when it asks first
        (the table has changes no save stored); the exit status."""
        self.send("10\n")
        if self.wait_until(lambda: LEAVE_QUESTION in self.out[self.mark:]):
            self.type(b"y\n")
        return self.ended()

    def finish_unsaved(self):
        """Leaves the dialogue with changes the table may hold unsaved:
        selection 10, and y should the program ask to make sure; the exit status."""
        return self.ended(b"10\ny\n")


def save_step(editor, what, *names):
    """Selection 9 answered y, and the names typed when the program asks for
    a new file's name; what the save printed, or "" when the program did not
    ask for a selection again."""
    out = editor.step("9\ny\n" + "".join(name + "\n" for name in names))
    check(out is not None, f"{what}: the editor asks again after its save")
    return out or b""


def plain_saves(program, cwd, rows, saves=1):
    """A dialogue without options: its records, then saves answered y, then leave.
    Each save appends every record of its table to 1.txt."""
    typed = "".join(entry(r) for r in rows) + "9\ny\n" * saves + "10\n"
    return program.run([], cwd, gbk(typed))


def plain_save_started(program, cwd, rows):
    """A plain dialogue that saves the records once: the program, and what to type to it."""
    typed = gbk("".join(entry(r) for r in rows) + "9\ny\n10\n")
    child = subprocess.Popen(program.command, cwd=cwd, env=program.env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return child, typed

