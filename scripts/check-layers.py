#!/usr/bin/env python3
"""Checks the sources against the layer map in HACKING.md.

HACKING.md holds, under "## Layers", a diagram of every target and a fenced
block `layers` with one line per folder of src/:

    folder: the folders its files may include from

A file under src/FOLDER/ may include "OTHER/..." only when OTHER is FOLDER
itself or listed for FOLDER. A line

    no-toolkit: FOLDER ...

names the folders whose files include no toolkit at all: neither Qt's
headers nor Windows' (windows.h and its kin). Every library and program that
src/ declares in CMake must appear in the diagram. Prints each breach and
exits 1 on any.
"""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parent.parent
src = top / "src"
hacking = (top / "HACKING.md").read_text(encoding="utf-8")

section = re.search(r"^## Layers\n(.*?)(?=^## )", hacking, re.S | re.M)
if not section:
    sys.exit("HACKING.md has no '## Layers' section")
block = re.search(r"^```layers\n(.*?)^```", section.group(1), re.S | re.M)
if not block:
    sys.exit("HACKING.md's '## Layers' has no ```layers block")

allowed = {}
toolkit_free = set()
for line in block.group(1).splitlines():
    line = line.split("#", 1)[0].strip()
    if not line:
        continue
    folder, _, deps = line.partition(":")
    if folder.strip() == "no-toolkit":
        toolkit_free |= set(deps.split())
        continue
    allowed[folder.strip()] = set(deps.split())

folders = {p.name for p in src.iterdir() if p.is_dir()}
problems = []
for folder in sorted(folders - allowed.keys()):
    problems.append(f"src/{folder}/ is not in the layer map")
for folder in sorted(allowed.keys() - folders):
    problems.append(f"the layer map names src/{folder}/, which does not exist")
for folder in sorted(toolkit_free - folders):
    problems.append(f"no-toolkit names src/{folder}/, which does not exist")
for folder, deps in allowed.items():
    for dep in sorted(deps - folders):
        problems.append(f"the layer map lets src/{folder}/ include src/{dep}/, which does not exist")

include = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')
# Qt's headers (<QString>, <QtCore/...>) and Windows' (<windows.h>, <commctrl.h>, ...).
toolkit = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*|'
                     r'(?i:windows|winuser|winbase|wingdi|commctrl|commdlg|shellapi|shlobj|'
                     r'oleacc|objbase|dbt|setupapi|winreg)\.h)>')
for path in sorted(src.rglob("*")):
    if path.suffix not in {".h", ".cpp", ".hpp", ".cc"}:
        continue
    folder = path.relative_to(src).parts[0]
    ok = allowed.get(folder, set()) | {folder}
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = include.match(text)
        if m and m.group(1) in folders and m.group(1) not in ok:
            problems.append(f"{path.relative_to(top)}:{number}: includes {m.group(1)}/, "
                            f"which src/{folder}/ may not")
        t = toolkit.match(text)
        if t and folder in toolkit_free:
            problems.append(f"{path.relative_to(top)}:{number}: includes <{t.group(1)}>, "
                            f"but src/{folder}/ uses no toolkit")

diagram = section.group(1)
declared = re.compile(r"^\s*add_(?:library|executable)\(\s*([A-Za-z0-9_.-]+)", re.M)
for cmake in sorted(src.rglob("CMakeLists.txt")):
    for target in declared.findall(cmake.read_text(encoding="utf-8")):
        if not re.search(rf"(?<![A-Za-z0-9_.-]){re.escape(target)}(?![A-Za-z0-9_-])", diagram):
            problems.append(f"{cmake.relative_to(top)}: target {target} is not in HACKING.md's diagram")

for p in problems:
    print(p)
if problems:
    print(f"layer check: {len(problems)} problem(s)", file=sys.stderr)
    sys.exit(1)
print("layer check: every include and target follows HACKING.md")
