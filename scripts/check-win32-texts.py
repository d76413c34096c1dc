#!/usr/bin/env python3
# The Win32 window reads its translations from i18n/*.ts, the files lupdate
# keeps from the Qt front end's sources. A text the Win32 window alone used
# would never reach those files, and would stay in the source language in
# every language. This finds each text the Win32 window looks up, with its
# context, and fails when a .ts file has no finished translation for it.
#
#   python3 scripts/check-win32-texts.py
#
# What it reads in src/win32/*.cpp and *.h:
#   Tr("context", "text" ...), TrIn(lang, "context", "text" ...);
#   a one-line helper `std::string T(const char* text) { return Tr("ctx", text); }`
#     and its calls T("text" ...);
#   Tr("context", kName) with `constexpr char kName[] = "text";`;
#   Tr("Form1", specs[i].caption): every caption of the layout table.
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

root = pathlib.Path(__file__).resolve().parent.parent
sources = sorted((root / "src" / "win32").glob("*.cpp")) + sorted(
    (root / "src" / "win32").glob("*.h"))
ts_files = sorted((root / "i18n").glob("vpdiag_*.ts"))

LITERALS = r'((?:\s*"(?:[^"\\]|\\.)*")+)'


def join_literals(text):
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    raw = "".join(parts)
    # C escapes of the sources: \n, \", \\, \uXXXX.
    raw = re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), raw)
    return raw.replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")


constants = {}
texts = set()  # (context, source, where)
for path in sources:
    code = path.read_text(encoding="utf-8")
    for m in re.finditer(r"constexpr\s+char\s+(k\w+)\[\]\s*=" + LITERALS, code):
        constants[m.group(1)] = join_literals(m.group(2))

for path in sources:
    code = path.read_text(encoding="utf-8")
    name = path.relative_to(root)
    for m in re.finditer(r'\bTr(?:In)?\((?:[^,()]+,\s*)?"([^"]+)",' + LITERALS + r"\s*\)", code):
        texts.add((m.group(1), join_literals(m.group(2)), name))
    for m in re.finditer(r'\bTr\("([^"]+)",\s*(k\w+)\)', code):
        if m.group(2) in constants:
            texts.add((m.group(1), constants[m.group(2)], name))
        else:
            sys.exit(f"{name}: {m.group(2)} is no text constant of src/win32")
    for helper in re.finditer(
            r"std::string\s+(\w+)\(const char\*\s*\w+\)\s*\{\s*return Tr\(\"([^\"]+)\",\s*\w+\);\s*\}",
            code):
        for m in re.finditer(r"\b" + helper.group(1) + r"\(" + LITERALS + r"\s*\)", code):
            texts.add((helper.group(2), join_literals(m.group(1)), name))
    if path.name == "layout.cpp":
        # ControlSpec{name, id, kind, parent, x, y, width, height, caption, ...}
        for m in re.finditer(r"\d+,\s*\d+,\s*\d+,\s*\d+,\s*\"((?:[^\"\\]|\\.)+)\"", code):
            texts.add(("Form1", join_literals('"' + m.group(1) + '"'), name))

if len(texts) < 10:
    sys.exit(f"found only {len(texts)} texts in src/win32: has the way it looks them up changed?")

failed = False
for ts in ts_files:
    finished = set()
    for context in ET.parse(ts).getroot().iter("context"):
        cname = context.findtext("name") or ""
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") in ("unfinished", "vanished",
                                                                  "obsolete"):
                continue
            finished.add((cname, message.findtext("source")))
    for context, source, where in sorted(texts, key=lambda t: (str(t[2]), t[0], t[1])):
        if (context, source) not in finished:
            print(f"{ts.relative_to(root)}: no finished translation of {source!r} "
                  f"in context {context!r} (used in {where})")
            failed = True

if failed:
    sys.exit("Win32 texts missing from the translations: add them where the Qt front end "
             "uses them, or mark them for lupdate")
print(f"Win32 texts: all {len(texts)} have a translation in each of {len(ts_files)} files")
