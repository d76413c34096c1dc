#!/usr/bin/env python3
"""Reads the import tables of the Windows programs of a build (mingw's
objdump -p) and checks that each is a PE file of the expected kind (PE32 for
the 32-bit build, PE32+ for the 64-bit one) and imports only Windows' own
DLLs; and that the programs we ship, vpdiag.exe and vpdiag-cli.exe, import
from them only functions Windows 7 SP1 has: the DLL!function pairs of
packaging/windows/win7-imports.txt. (The test programs are held to the first
two rules only: they run under Wine here, never on a user's Windows.)

  check-win32-imports.py BUILD_DIR pe32|pe32+ [--list]

--list prints every DLL!function the shipped programs import, for a new entry in the
list (which is then checked against the documentation by hand, see the list's
head). Exit status 1 when a program breaks a rule, each named on stderr.
"""
import pathlib
import re
import subprocess
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent
ALLOWED = TOP / "packaging" / "windows" / "win7-imports.txt"
SHIPPED = ("vpdiag.exe", "vpdiag-cli.exe")
KINDS = {
    "pe32": ("x86_64-w64-mingw32-objdump", "pei-i386", "010b"),
    "pe32+": ("x86_64-w64-mingw32-objdump", "pei-x86-64", "020b"),
}


def read_list():
    """Windows' own DLLs (a DLL alone on a line, or before a '!'), and the pairs."""
    dlls, pairs = set(), set()
    for line in ALLOWED.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            dll, bang, function = line.partition("!")
            dlls.add(dll.lower())
            if bang:
                pairs.add((dll.lower(), function))
    return dlls, pairs


def imports(objdump, exe):
    """The file format, the optional header's magic, and (dll, function) pairs."""
    out = subprocess.run([objdump, "-p", str(exe)], check=True, capture_output=True,
                         text=True).stdout
    fmt = re.search(r"file format (\S+)", out)
    magic = re.search(r"^Magic\s+([0-9a-fA-F]+)", out, re.M)
    pairs, dll, in_table = [], None, False
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll, in_table = m.group(1).lower(), False
            continue
        if dll and re.match(r"\s*vma:\s+Hint/Ord", line):
            in_table = True
            continue
        if in_table:
            m = re.match(r"\s*[0-9a-fA-F]+\s+(\d+)\s+(\S+)?\s*$", line)
            if m:
                # A function imported by ordinal alone has no name.
                pairs.append((dll, m.group(2) or "#" + m.group(1)))
            elif not line.strip():
                in_table = False
                dll = None
    return (fmt.group(1) if fmt else "?"), (magic.group(1).lower() if magic else "?"), pairs


def main():
    args = [a for a in sys.argv[1:] if a != "--list"]
    if len(args) != 2 or args[1] not in KINDS:
        print(__doc__, file=sys.stderr)
        return 2
    build, kind = pathlib.Path(args[0]), args[1]
    objdump, want_format, want_magic = KINDS[kind]
    # The programs the build makes, not what a Wine prefix inside it holds.
    # (The packages' copies and the installers, NSIS's own stub, are left out.)
    def ours(p):
        folders = p.relative_to(build).parts[:-1]
        return (not any(f.startswith("wine") or f in ("package-stage", "CMakeFiles") for f in folders)
                and not p.name.endswith("-setup.exe"))
    exes = sorted(p for p in build.rglob("*.exe") if ours(p))
    if not exes:
        print(f"check-win32-imports: no programs in {build}", file=sys.stderr)
        return 1
    missing = [n for n in SHIPPED if n not in {p.name for p in exes}]
    if missing:
        print(f"check-win32-imports: {', '.join(missing)} not built in {build}", file=sys.stderr)
        return 1
    allowed_dlls, allowed = read_list()
    seen, faults = set(), 0
    for exe in exes:
        fmt, magic, pairs = imports(objdump, exe)
        name = exe.relative_to(build)
        if fmt != want_format or magic != want_magic:
            print(f"{name}: {fmt} (magic {magic}), not {kind}", file=sys.stderr)
            faults += 1
        for dll, function in pairs:
            if exe.name in SHIPPED:
                seen.add(f"{dll}!{function}")
            if dll not in allowed_dlls:
                print(f"{name}: imports from {dll}, not one of Windows' own DLLs the list names",
                      file=sys.stderr)
                faults += 1
            elif exe.name in SHIPPED and (dll, function) not in allowed:
                print(f"{name}: imports {dll}!{function}, not in {ALLOWED.relative_to(TOP)}",
                      file=sys.stderr)
                faults += 1
    if "--list" in sys.argv:
        print("\n".join(sorted(seen)))
    print(f"{len(exes)} programs of {build} are {kind} and import from Windows' own DLLs only; "
          f"{' and '.join(SHIPPED)} import {len(seen)} functions, "
          f"{'all' if not faults else 'not all'} on the Windows 7 list")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
