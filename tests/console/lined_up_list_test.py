"""--list on a terminal: each column starts where the widest cell above or
below it ends, two columns on; a row wider than the terminal gives a block of
`heading: value` lines a record. In tmux (UTF-8), where the screen is read back
as a person sees it, and on a terminal of the test's own (a pseudo-terminal of
a set width) in a GB18030 locale, whose bytes tmux cannot show. What --list
says beside its rows (standard error, the exit status, the empty file's text)
is the same on a terminal as through a pipe.

Usage: lined_up_list_test.py PROGRAM
"""
import fcntl
import os
import pty
import shutil
import struct
import subprocess
import sys
import termios
import time
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import (C, DEADLINE, Program, check, finish, gbk, journal_text, read_file, record,  # noqa: E402
                    records, run_tests, skip, write_file)

program = Program(sys.argv[1:])
HEADINGS = ["学号", "姓名", "年龄", "性别", "出生年月", "地址", "电话号码", "E-mail地址"]
ROWS = [
    ["2023001", "张三", "18", "男", "2005-01", "北京", "13800000001", "zs@example.com"],
    ["2023002", "欧阳娜娜", "19", "女", "2004-12", "上海市浦东", "13800000002", "oyn@example.com"],
    ["2023003", "Alice", "20", "F", "2003-05", "Beijing", "13800000003", "alice@ex.com"],
    ["2023004", "王𠀀明", "21", "男", "2002-02", "ＡＢＣ路", "13800000004", "w@e.cn"],
    ["2023005", "李小龙", "22", "男", "2001-11", "龘㐀", "13800000005", "li@e.cn"],
]


def columns_of(character):
    """A terminal's columns for a character: two for East Asian wide and full-width ones."""
    wide = unicodedata.category(character) != "Cn" and unicodedata.east_asian_width(character) in "WF"
    return 2 if wide else 1


def width(text):
    return sum(columns_of(c) for c in text)


def column_starts(rows):
    """Where each column starts: after the widest cell of the one before, and two spaces."""
    starts = [0]
    for column in range(len(HEADINGS) - 1):
        starts.append(starts[-1] + max(width(row[column]) for row in [HEADINGS] + rows) + 2)
    return starts


def cell_at(line, start, end):
    """The text of a line between two screen columns, without the spaces after it."""
    column, text = 0, ""
    for character in line:
        if start <= column and (end is None or column < end):
            text += character
        column += columns_of(character)
    return text.rstrip(" ")


def check_rows(lines, rows, where):
    starts = column_starts(rows)
    check(len(lines) == len(rows) + 1, f"{where}: a header and {len(rows)} rows: {lines}")
    for number, (line, row) in enumerate(zip(lines, [HEADINGS] + rows)):
        for column, text in enumerate(row):
            end = starts[column + 1] if column + 1 < len(starts) else None
            check(cell_at(line, starts[column], end) == text,
                  f"{where}: line {number + 1} has {text!r} from column {starts[column]}: {line!r}")
        check(line == line.rstrip(" "), f"{where}: line {number + 1} ends in spaces: {line!r}")


def check_blocks(lines, rows, where):
    """A block a record, a blank line between two; each value one column past
    the widest heading's colon."""
    value_start = max(width(h) for h in HEADINGS) + 2
    expected = []
    for row in rows:
        if expected:
            expected.append("")
        expected += [(h + ":").ljust(value_start - (width(h) - len(h))) + value for h, value in zip(HEADINGS, row)]
    check(lines == expected, f"{where}: the blocks:\n" + "\n".join(lines))
    for line in lines:
        if line:
            check(cell_at(line, value_start, None) in [value for row in rows for value in row],
                  f"{where}: a value starts at column {value_start}: {line!r}")


# ---- tmux --------------------------------------------------------------------

def in_tmux(work, columns, name):
    """The screen of a tmux terminal of that many columns, once --list has ended
    there: its lines down to the one that tells the status, and the status."""
    socket = f"student-info-lined-up-{os.getpid()}-{name}"
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    command = f"LC_ALL=C.UTF-8 '{program.path}' --list 2> errors; echo \"ended $?\"; sleep {DEADLINE}"
    subprocess.run(tmux + ["new-session", "-d", "-s", "s", "-x", str(columns), "-y", "80", "-c", work, command],
                   env=env, check=True)
    try:
        deadline = time.monotonic() + DEADLINE
        while True:
            screen = subprocess.run(tmux + ["capture-pane", "-p", "-t", "s"], env=env, capture_output=True,
                                    text=True).stdout.split("\n")
            ended = [i for i, line in enumerate(screen) if line.startswith("ended ")]
            if ended or time.monotonic() > deadline:
                break
            time.sleep(0.02)  # polling the screen, with a deadline
    finally:
        subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)
    if not check(ended, f"{name}: --list ended on the screen"):
        return [], ""
    return screen[:ended[0]], screen[ended[0]]


def tmux_case(columns, check_lines, name):
    def test(work):
        if shutil.which("tmux") is None:
            skip(name, "no tmux")
            return
        write_file(os.path.join(work, "1.txt"), records(ROWS))
        lines, status = in_tmux(work, columns, name)
        check(status == "ended 0", f"{name}: {status}")
        check_lines(lines, ROWS, name)
        check(read_file(os.path.join(work, "errors")) == b"", f"{name}: nothing on standard error")
    test.__name__ = name
    return test


# ---- a terminal of the test's own ----------------------------------------------

def on_a_terminal(work, columns, locale, args=None):
    """Runs --list with standard output on a pseudo-terminal of that many
    columns: what it showed, in the locale's encoding, what it wrote to standard
    error and its exit status."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, columns, 0, 0))
    attributes = termios.tcgetattr(terminal)
    attributes[1] &= ~termios.ONLCR  # the line ends as written
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)
    child = subprocess.Popen(program.command + (args or ["--list"]), cwd=work, env=dict(os.environ, LC_ALL=locale),
                             stdin=subprocess.DEVNULL, stdout=terminal, stderr=subprocess.PIPE)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # EIO: the program has ended, and with it the terminal's last user
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    errors = child.stderr.read()
    return shown, errors, child.wait(timeout=DEADLINE)


def gb18030_case(columns, check_lines, name):
    def test(work):
        write_file(os.path.join(work, "1.txt"), records(ROWS))
        shown, errors, status = on_a_terminal(work, columns, "zh_CN.gb18030")
        check(status == 0 and errors == b"", f"{name}: status {status}, standard error {errors!r}")
        text = shown.decode("gb18030")
        check(text.endswith("\n"), f"{name}: the last line ends")
        check_lines(text.split("\n")[:-1], ROWS, name)
    test.__name__ = name
    return test


def piped(work, args=None):
    result = program.run(args or ["--list"], work, env=C)
    return result.stdout, result.stderr, result.returncode


def the_rest_is_as_through_a_pipe(work):
    """Files that make --list say more than its rows: what it says, and its
    status, are the same on a terminal; the rows show the same texts."""
    data = os.path.join(work, "1.txt")
    bad = record(("2023009", b"\xff\xfe", "18", "m", "2000-01", "bj", "13800000000", "a@b.c"))
    files = {
        "a field that is not text": records(ROWS[:2]) + bad,
        "a torn record at the end": records(ROWS[:2]) + b"2023",
        "no records": b"",
    }
    for what, content in files.items():
        write_file(data, content)
        shown, errors, status = on_a_terminal(work, 200, "C")
        through_a_pipe = piped(work)
        check((errors, status) == through_a_pipe[1:], f"{what}: {errors!r} {status}, through a pipe {through_a_pipe[1:]}")
        check(sorted(shown.split()) == sorted(through_a_pipe[0].split()), f"{what}: the texts {shown!r}")
    check(on_a_terminal(work, 200, "C")[0] == gbk("当前已存学生信息为0个\n"), "an empty file's text")
    # An unfinished save's records, and a journal that cannot be trusted.
    write_file(data, records(ROWS))
    for journal in (journal_text(2 * 160, data), b"not a journal\n"):
        write_file(data + "-journal", journal)
        shown, errors, status = on_a_terminal(work, 200, "C")
        through_a_pipe = piped(work)
        check((errors, status) == through_a_pipe[1:], f"journal {journal!r}: {errors!r} {status}")
        check(len(shown.split(b"\n")) == len(through_a_pipe[0].split(b"\n")), f"journal {journal!r}: {shown!r}")
    os.remove(data + "-journal")
    os.remove(data)
    shown, errors, status = on_a_terminal(work, 200, "C")
    check((shown, errors, status) == piped(work), f"a missing file: {shown!r} {errors!r} {status}")


run_tests([
    tmux_case(200, check_rows, "rows_in_tmux_at_200_columns"),
    tmux_case(100, check_rows, "rows_in_tmux_at_100_columns"),
    tmux_case(60, check_blocks, "blocks_in_tmux_at_60_columns"),
    gb18030_case(200, check_rows, "rows_on_a_gb18030_terminal_at_200_columns"),
    gb18030_case(60, check_blocks, "blocks_on_a_gb18030_terminal_at_60_columns"),
    the_rest_is_as_through_a_pipe,
])
finish("lined-up listing")
