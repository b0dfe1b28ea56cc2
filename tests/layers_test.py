#!/usr/bin/env python3
"""Each folder of src/ is one layer, and a file includes only headers of its own
layer and of those below it:

    app -> storage -> records -> console -> text

storage sees the record type of records/, never the other way round. The files
of platform/posix/ and platform/win32/ implement headers of the layers and the
interfaces that lie directly in platform/ (headers only, which any layer may
include, and which include only text/ and each other). A platform's folder is
chosen by CMake: no layer file includes anything in it, and a platform file
includes only its own platform's headers. Platform files hold primitives, no
rule of this program's files, so the words of those rules (the journal,
leftovers, the temporary names, the backup's .bak) never appear in them. A change that breaks
this fails here, naming the line.

Usage: layers_test.py [SRC_DIR]   (the src/ beside this folder when not given)
"""
import os
import re
import sys
import tempfile

LAYERS = ["text", "console", "records", "storage", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
POLICY_WORDS = re.compile(r"journal|leftover|temporar|\.student-info-|\.bak\b", re.IGNORECASE)


def layer_of(relative_path):
    """The layer a path under src/ belongs to: its first folder."""
    return relative_path.split("/", 1)[0]


def platform_of(relative_path):
    """The platform folder of a path under src/platform/ (posix, win32, ...);
    None for an interface that lies directly in platform/."""
    parts = relative_path.split("/")
    return parts[1] if len(parts) > 2 else None


def violations(src):
    """Every include that goes up, sideways into an unknown folder, or into a platform's folder."""
    found = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            own = layer_of(relative)
            if own not in LAYERS and own != "platform":
                found.append(f"{relative}: lies in no layer ({own}/)")
                continue
            if own == "platform" and platform_of(relative) is None and not name.endswith(".h"):
                found.append(f"{relative}: platform/ holds the interfaces only; code lies in a platform's folder")
                continue
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    problem = judge(relative, match.group(1)) if match else None
                    if own == "platform" and POLICY_WORDS.search(line):
                        problem = f"'{POLICY_WORDS.search(line).group(0)}': platform files hold primitives, not policy"
                    if problem:
                        found.append(f"{relative}:{number}: {problem}")
    return found


def judge(relative, included):
    own = layer_of(relative)
    target = layer_of(included)
    if target == "platform":
        return judge_platform_include(relative, included)
    if target not in LAYERS:
        return f"includes {included}, which lies in no layer"
    if own == "platform":
        if platform_of(relative) is None and target != LAYERS[0]:
            return f"includes {included}: an interface in platform/, which any layer includes, sees only {LAYERS[0]}/"
        return None
    if LAYERS.index(target) > LAYERS.index(own):
        return f"includes {included}: {own}/ may not use the layer above it ({target}/)"
    return None


def judge_platform_include(relative, included):
    """The interfaces directly in platform/ are for everyone; a platform's folder only for itself."""
    wanted = platform_of(included)
    if wanted is None:
        return None
    if layer_of(relative) != "platform":
        return f"includes {included}: platform files are chosen by CMake, never included by a layer"
    if platform_of(relative) is None:
        return f"includes {included}: an interface in platform/ holds for every platform, so includes none"
    if platform_of(relative) != wanted:
        return f"includes {included}: a platform file includes only its own platform's headers"
    return None


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def check_the_checker():
    """A planted tree with one fault of each kind: each must be found, the rest not."""
    planted = {
        "text/encoding.h": '#include "console/console.h"\n',       # up
        "console/console.h": '#include "text/converter.h"\n',       # down: fine
        "records/student.h": '#include "storage/data_file.h"\n',   # up
        "storage/save.cpp": '#include "records/student.h"\n',      # down: fine
        "app/main.cpp": '#include "platform/posix/files.h"\n',     # a platform's folder
        "app/command_line.cpp": '#include "platform/reasons.h"\n',  # an interface: fine
        "console/keys.cpp": '#include "platform/win32/wide.h"\n',  # a platform's folder
        "platform/posix/files.cpp": '#include "storage/data_file.h"\n',  # fine
        "platform/posix/console.cpp": '#include "platform/win32/wide.h"\n',  # another platform
        "platform/win32/console.cpp": '#include "platform/win32/wide.h"\n',  # its own: fine
        "platform/win32/reasons.cpp": '#include "platform/reasons.h"\n',  # an interface: fine
        "platform/reasons.h": '#include "text/converter.h"\n',      # the bottom layer: fine
        "platform/limits.h": '#include "storage/save.h"\n',        # an interface that looks up
        "platform/paths.h": '#include "platform/posix/paths.h"\n',  # an interface into a platform
        "platform/reasons.cpp": "\n",                             # code beside the interfaces
        "platform/win32/files.cpp": "// the journal's trust rule\n",  # policy in a platform file
        "misc/odd.cpp": "\n",                                      # no layer
    }
    with tempfile.TemporaryDirectory() as root:
        for relative, text in planted.items():
            write(root, relative, text)
        found = violations(root)
    expected_prefixes = [
        "app/main.cpp:1:",
        "console/keys.cpp:1:",
        "misc/odd.cpp:",
        "platform/limits.h:1:",
        "platform/paths.h:1:",
        "platform/posix/console.cpp:1:",
        "platform/reasons.cpp:",
        "platform/win32/files.cpp:1:",
        "records/student.h:1:",
        "text/encoding.h:1:",
    ]
    got_prefixes = sorted(p for p in expected_prefixes if any(v.startswith(p) for v in found))
    if got_prefixes != expected_prefixes or len(found) != len(expected_prefixes):
        print("the layer check itself is wrong; it found:", *found, sep="\n  ")
        return False
    return True


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    if not check_the_checker():
        return 1
    found = violations(src)
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
