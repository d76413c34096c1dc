#!/usr/bin/env python3
# Every text the tool shows without Qt (the presentation both windows share,
# the command line, the reports and the history) is marked where it stands
# with VPDIAG_TRANSLATE_NOOP("context", "text"), which lupdate reads, and is
# looked up at run time in the table made from i18n/*.ts. A marked text that
# lupdate never read (its file missing from the SOURCES of
# src/i18n/CMakeLists.txt), or that nobody translated since, would stay in
# its source language in every language. This finds each marked text and
# fails when a .ts file has no finished translation for it, or when the file
# it stands in is not among lupdate's sources.
#
#   python3 scripts/check-texts.py
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

root = pathlib.Path(__file__).resolve().parent.parent
ts_files = sorted((root / "i18n").glob("vpdiag_*.ts"))
i18n_list = (root / "src" / "i18n" / "CMakeLists.txt").read_text(encoding="utf-8")

LITERALS = r'((?:\s*"(?:[^"\\]|\\.)*")+)'
MARK = re.compile(r'\bVPDIAG_TRANSLATE_NOOP\(\s*"([^"]+)",' + LITERALS + r"\s*\)")


def join_literals(text):
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    raw = "".join(parts)
    # C escapes of the sources: \n, \", \\, \uXXXX.
    raw = re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), raw)
    return raw.replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")


texts = set()  # (context, source, file)
problems = []
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in {".cpp", ".h"}:
        continue
    code = path.read_text(encoding="utf-8")
    found = [(m.group(1), join_literals(m.group(2))) for m in MARK.finditer(code)]
    if not found:
        continue
    name = path.relative_to(root)
    # The definition of the marker itself marks nothing.
    if path.name == "texts.h" or path.name == "cli_text.h":
        found = [f for f in found if f != ("context", "text")]
    if found and path.name not in i18n_list:
        problems.append(f"{name}: marks texts, but src/i18n/CMakeLists.txt does not give it to "
                        "lupdate")
    for context, source in found:
        texts.add((context, source, name))

if len(texts) < 50:
    sys.exit(f"found only {len(texts)} marked texts: has the way they are marked changed?")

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
            problems.append(f"{ts.relative_to(root)}: no finished translation of {source!r} "
                            f"(context {context}, {where}); run the update_translations target")

for p in problems:
    print(p)
if problems:
    sys.exit(1)
print(f"texts: all {len(texts)} marked texts have a translation in each of {len(ts_files)} files")
