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
PAUSE = gbk("请按任意键继续. . .\n")
REPLACED_TEXT = "数据文件已被另一个程序改写,本次没有保存"
REMOVED_TEXT = "数据文件已被删除,本次没有保存"
INVALID_TEXT = "文件中另有其他程序写入的无效数据,本次没有保存"
STORED_TEXT = "数据存储完毕"
REPLACED = gbk(REPLACED_TEXT)
DELETED = gbk("你已经删除成功")
KEPT = re.compile(re.escape(gbk("文件中另有")) + rb"(\d+)" + re.escape(gbk("条其他程序保存的记录")))


def kept_text(count):
    return f"文件中另有{count}条其他程序保存的记录,已保留在文件末尾"


def kept_line(count):
    return gbk(kept_text(count) + "\n")


def save_said(*lines):
    """What a save answered y writes, its lines between the question and the pause."""
    return SAVE_QUESTION + b"".join(gbk(line + "\n") for line in lines) + PAUSE


class Dialogue(Watched):
    """A program in its dialogue, typed to a step at a time: a step waits for
    the program's next prompt."""

    def __init__(self, program, args, cwd):
        super().__init__(program.command + args, cwd, program.env)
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
        self.type(gbk(typed))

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


def save_step(editor, what):
    """Selection 9 answered y; what the save printed, or None when the program
    did not ask again."""
    out = editor.step("9\ny\n")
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

