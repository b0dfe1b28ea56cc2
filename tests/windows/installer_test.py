"""The Windows installer under wine, in a prefix and a home folder of its own:
a silent install, what it put where, the Start menu's shortcuts, the entry in
Apps & features, the installed program run as its shortcut runs it, a second
install over the first, and a silent uninstall that leaves the user's data
folder.

Usage: installer_test.py WINE_SH VERSION INSTALLER.exe
       installer_test.py WINE_SH VERSION --build MINGW_BUILD_DIR
With --build the installer is first made from that build by cpack, in a
folder of the test's own (so that it cannot meet another cpack run there).
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, here)
from checks import DEADLINE, check, finish, gbk  # noqa: E402
from shell_link import read_shell_link  # noqa: E402

wine = os.path.abspath(sys.argv[1])
version = sys.argv[2]
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\student-info"
DATA_FOLDER = "学生信息"
SHORTCUT = "学生信息管理系统.lnk"
A_RECORD = b"1\n1001 abc 18 m 2000-01 bj 13800000000 a@b.c\n9\ny\ny\n10\n"


def made_installer(build, work):
    """The installer cpack makes from the MinGW build, in a folder of work."""
    packages = os.path.join(work, "packages")
    subprocess.run(["cpack", "-G", "NSIS", "-B", packages, "--config", os.path.join(build, "CPackConfig.cmake")],
                   check=True, capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    found = glob.glob(os.path.join(packages, f"student-info-{version}-win64.exe"))
    if not found:
        sys.exit(f"cpack made no student-info-{version}-win64.exe")
    return found[0]


class Prefix:
    """A wine prefix with its own home folder (wine links Documents there)."""

    def __init__(self, work):
        self.path = os.path.join(work, "prefix")
        self.env = dict(os.environ, HOME=os.path.join(work, "home"), LC_ALL="C.UTF-8")
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"):
            self.env.pop(name, None)
        os.mkdir(self.env["HOME"])
        self.drive_c = os.path.join(self.path, "drive_c")

    def wine(self, *words, cwd=None, typed=b""):
        return subprocess.run([wine, self.path, *words], cwd=cwd, env=self.env, input=typed,
                              capture_output=True, timeout=DEADLINE)

    def unix_path(self, windows_path):
        drive, _, rest = windows_path.partition(":\\")
        check(drive.upper() == "C", f"{windows_path} is on drive C:")
        return os.path.join(self.drive_c, *rest.split("\\"))

    def registry_values(self, key):
        """The key's string values, read from reg export's file (reg query's
        output has only the console's code page, too narrow for Chinese), or
        None when there is no such key."""
        exported = os.path.join(self.env["HOME"], "exported.reg")
        if os.path.exists(exported):
            os.remove(exported)
        if self.wine("reg", "export", key, "exported.reg", "/y", cwd=self.env["HOME"]).returncode != 0:
            return None
        values = {}
        for line in open(exported, "rb").read().decode("utf-16").splitlines():
            name, equals, value = line.partition("=")
            if equals and name.startswith('"') and value.startswith('"'):
                values[name.strip('"')] = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        return values


def wait_until(condition, seconds=DEADLINE):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.1)
    return True


def start_menu(prefix):
    """The shortcuts' folder, for every user as an elevated install makes them."""
    programs = os.path.join(prefix.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")
    found = glob.glob(os.path.join(programs, "*", SHORTCUT))
    return os.path.dirname(found[0]) if found else None


# Installed where the sources have it.
IMPORT_TEMPLATE = os.path.join(here, "..", "..", "docs", "导入模板.csv")


def check_installed_files(folder):
    names = ["student-info.exe", "使用说明.txt", "LICENSE", "Uninstall.exe"]
    if os.path.exists(IMPORT_TEMPLATE):
        names.append("导入模板.csv")
    for name in names:
        check(os.path.isfile(os.path.join(folder, name)), f"the install holds {name}")


def check_shortcuts(prefix, menu, install_folder):
    """The program's shortcut: its target, arguments and working folder; that
    folder, made by the installer. Returns the folder."""
    link = read_shell_link(open(os.path.join(menu, SHORTCUT), "rb").read())
    check(link["target"] == r"C:\Program Files\student-info\student-info.exe",
          f"the shortcut runs the installed program, not {link['target']!r}")
    check(link.get("arguments") == "--edit 1.txt", f"the shortcut's arguments: {link.get('arguments')!r}")
    working = link.get("working_folder", "")
    check(working.lower().endswith("\\documents\\" + DATA_FOLDER) and "\\public\\" not in working.lower(),
          f"the shortcut works in the user's Documents\\{DATA_FOLDER}, not {working!r}")
    data_folder = prefix.unix_path(working)
    check(os.path.isdir(data_folder), f"the installer made {working}")
    help_link = os.path.join(menu, "使用说明.lnk")
    check(os.path.isfile(help_link), "a shortcut to 使用说明.txt")
    if os.path.isfile(help_link):
        target = read_shell_link(open(help_link, "rb").read())["target"]
        check(target.startswith("C:\\Program Files\\student-info\\") and target.endswith(".txt"),
              f"the shortcut to 使用说明.txt names a text of the install, not {target!r}")
    return data_folder


def check_uninstall_entry(prefix):
    entry = prefix.registry_values(UNINSTALL_KEY)
    if not check(entry is not None, f"Apps & features has an entry: {UNINSTALL_KEY}"):
        return
    check(entry.get("DisplayVersion") == version, f"Apps & features names version {version}: {entry}")
    check(entry.get("DisplayName") == "学生信息管理系统", f"Apps & features names the program: {entry}")
    check(entry.get("UninstallString") == r'"C:\Program Files\student-info\Uninstall.exe"',
          f"the entry names the uninstaller: {entry}")


def check_runs_as_the_shortcut(prefix, install_folder, data_folder):
    program = os.path.join(install_folder, "student-info.exe")
    done = prefix.wine(program, "--version")
    check(done.returncode == 0 and done.stdout.replace(b"\r", b"") == f"student-info {version}\n".encode(),
          f"the installed program says its version: {done.stdout!r} {done.stderr!r}")
    done = prefix.wine(program, "--edit", "1.txt", cwd=data_folder, typed=A_RECORD)
    check(done.returncode == 0, f"a record added and saved through --edit 1.txt: status {done.returncode}")
    saved = os.path.join(data_folder, "1.txt")
    check(os.path.isfile(saved) and os.path.getsize(saved) == 160, "1.txt holds the record, in the data folder")
    done = prefix.wine(program, "--edit", "1.txt", cwd=data_folder, typed=b"10\n")
    check(done.stdout.startswith(gbk("正在编辑1.txt,共1条记录")), f"the shortcut's command opens it: {done.stdout[:60]!r}")


def check_uninstalled(prefix, install_folder, menu, data_folder):
    # The uninstaller runs on as a copy of itself: what it removes is polled for.
    done = prefix.wine(os.path.join(install_folder, "Uninstall.exe"), "/S")
    check(done.returncode == 0, f"the silent uninstall starts: status {done.returncode}")
    check(wait_until(lambda: not os.path.exists(install_folder)), "the install folder is removed")
    check(wait_until(lambda: not os.path.exists(menu)), "the Start menu's shortcuts are removed")
    check(prefix.registry_values(UNINSTALL_KEY) is None, "the Apps & features entry is removed")
    check(os.path.isfile(os.path.join(data_folder, "1.txt")), f"Documents\\{DATA_FOLDER}\\1.txt is left")


def test_install_and_uninstall(installer, work):
    prefix = Prefix(work)
    subprocess.run([wine, prefix.path, "start"], env=prefix.env, check=True, timeout=DEADLINE * 2)
    try:
        done = prefix.wine(installer, "/S")
        check(done.returncode == 0, f"the silent install: status {done.returncode}")
        install_folder = os.path.join(prefix.drive_c, "Program Files", "student-info")
        check_installed_files(install_folder)
        menu = start_menu(prefix)
        if not check(menu is not None, f"the Start menu holds {SHORTCUT}"):
            return
        data_folder = check_shortcuts(prefix, menu, install_folder)
        check_uninstall_entry(prefix)
        check_runs_as_the_shortcut(prefix, install_folder, data_folder)
        # Installed again over itself, as an upgrade is: the data stays, one entry.
        done = prefix.wine(installer, "/S")
        check(done.returncode == 0, f"a second silent install: status {done.returncode}")
        check_installed_files(install_folder)
        check(start_menu(prefix) == menu, "the shortcuts where they were")
        check_uninstall_entry(prefix)
        check(os.path.getsize(os.path.join(data_folder, "1.txt")) == 160, "the second install leaves 1.txt")
        check_uninstalled(prefix, install_folder, menu, data_folder)
    finally:
        subprocess.run([wine, prefix.path, "stop"], env=prefix.env, timeout=DEADLINE)


def main():
    with tempfile.TemporaryDirectory() as work:
        if sys.argv[3] == "--build":
            installer = made_installer(os.path.abspath(sys.argv[4]), work)
        else:
            installer = os.path.abspath(sys.argv[3])
        test_install_and_uninstall(installer, work)
    finish("installer_test")


main()
