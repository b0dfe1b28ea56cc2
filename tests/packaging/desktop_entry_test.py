"""The Linux desktop entry: valid for desktop-file-validate (where it is
installed), the fields the menu shows, and its Exec line run as a desktop
runs it: split by the entry's own quoting rules, with a fake HOME, a fake
xdg-user-dir on PATH or none, and the program replaced by a stub that
records the folder it runs in and its arguments.

Usage: desktop_entry_test.py FILE.desktop
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, finish, run_tests, skip  # noqa: E402

entry_file = os.path.abspath(sys.argv[1])
DATA_FOLDER = "学生信息"
STUB = """#!/bin/sh
pwd > "$RECORD"
for word in "$@"; do echo "$word" >> "$RECORD"; done
"""


def entry_values():
    """The keys of the [Desktop Entry] group, their values still escaped."""
    values, group = {}, None
    for line in open(entry_file, encoding="utf-8").read().splitlines():
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
        elif group == "Desktop Entry" and "=" in line and not line.startswith("#"):
            key, _, value = line.partition("=")
            values[key.strip()] = value.strip()
    return values


def unescaped_string(value):
    """A value of type string: \\s, \\n, \\t, \\r and \\\\ undone."""
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_arguments(command):
    """The Exec line's words: split at spaces, a double-quoted word taken
    whole with \\", \\`, \\$ and \\\\ in it undone."""
    words, word, quoted, i, started = [], [], False, 0, False
    while i < len(command):
        c = command[i]
        if quoted and c == "\\" and i + 1 < len(command) and command[i + 1] in '"`$\\':
            word.append(command[i + 1])
            i += 2
            continue
        if c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started:
                words.append("".join(word))
            word, started = [], False
        else:
            word.append(c)
            started = True
        i += 1
    check(not quoted, "every quote of the Exec line is closed")
    if started:
        words.append("".join(word))
    return words


def test_validates(work):
    validator = shutil.which("desktop-file-validate")
    if validator is None:
        skip("desktop-file-validate", "not installed (Debian: desktop-file-utils)")
        return
    done = subprocess.run([validator, entry_file], capture_output=True, text=True)
    check(done.returncode == 0 and done.stdout + done.stderr == "",
          f"desktop-file-validate says nothing: {done.stdout}{done.stderr}")


def test_menu_fields(work):
    values = entry_values()
    wanted = {"Type": "Application", "Terminal": "true", "Name": "Student records",
              "Name[zh_CN]": "学生信息管理系统", "Categories": "Education;", "Icon": "student-info"}
    for key, value in wanted.items():
        check(values.get(key) == value, f"{key}={value}, not {values.get(key)!r}")
    for key in ("Comment", "Comment[zh_CN]"):
        check(values.get(key, "") != "", f"the entry has a {key}")


def run_exec_line(work, home, documents_tool):
    """Runs the Exec line with only the stub, sh, mkdir and documents_tool
    (a script's text, or None) on PATH; what the stub recorded."""
    tools = os.path.join(work, "bin")
    os.makedirs(tools, exist_ok=True)
    for tool in ("sh", "mkdir"):
        os.symlink(shutil.which(tool), os.path.join(tools, tool))
    scripts = {"student-info": STUB}
    if documents_tool is not None:
        scripts["xdg-user-dir"] = documents_tool
    for name, text in scripts.items():
        path = os.path.join(tools, name)
        with open(path, "w") as script:
            script.write(text)
        os.chmod(path, 0o755)
    record = os.path.join(work, "record")
    env = {"HOME": home, "PATH": tools, "RECORD": record, "LC_ALL": "C.UTF-8"}
    words = exec_arguments(unescaped_string(entry_values()["Exec"]))
    done = subprocess.run(words, cwd="/", env=env, capture_output=True, timeout=30)
    check(done.returncode == 0, f"the Exec line runs: status {done.returncode}, {done.stderr!r}")
    return open(record, encoding="utf-8").read().splitlines() if os.path.exists(record) else []


def prints(folder):
    return f'#!/bin/sh\n[ "$1" = DOCUMENTS ] && echo "{folder}"\n'


def test_exec_line_edits_1_txt_in_the_documents_folder(work):
    cases = [
        # what, the documents folder xdg-user-dir names (relative to home), its script, where it runs
        ("a documents folder the desktop names", prints("$HOME/文 档"), "文 档"),
        ("one named but not made yet, beside a space in the home's name", prints("$HOME/新/文档"), "新/文档"),
        ("no xdg-user-dir: the home folder", None, ""),
        ("xdg-user-dir failing: the home folder", "#!/bin/sh\nexit 1\n", ""),
        ("xdg-user-dir naming nothing: the home folder", "#!/bin/sh\necho\n", ""),
    ]
    for number, (what, tool, documents) in enumerate(cases):
        case_work = os.path.join(work, str(number))
        home = os.path.join(case_work, "my home")
        os.makedirs(home)
        recorded = run_exec_line(case_work, home, tool)
        folder = os.path.join(home, documents, DATA_FOLDER) if documents else os.path.join(home, DATA_FOLDER)
        check(recorded == [folder, "--edit", "1.txt"], f"{what}: ran as {recorded}, not in {folder}")
        check(os.path.isdir(folder), f"{what}: {folder} made")
    # An existing folder with its data is used as it is.
    home = os.path.join(work, "existing", "home")
    os.makedirs(os.path.join(home, DATA_FOLDER))
    with open(os.path.join(home, DATA_FOLDER, "1.txt"), "wb") as data:
        data.write(b"x" * 160)
    recorded = run_exec_line(os.path.join(work, "existing"), home, None)
    check(recorded[:1] == [os.path.join(home, DATA_FOLDER)], f"an existing data folder: ran as {recorded}")
    check(os.path.getsize(os.path.join(home, DATA_FOLDER, "1.txt")) == 160, "its 1.txt untouched")


run_tests([test_validates, test_menu_fields, test_exec_line_edits_1_txt_in_the_documents_folder])
finish("desktop_entry_test")
