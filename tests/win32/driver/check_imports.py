#!/usr/bin/env python3
"""Holds the import table of a built Windows module to the installer's rules.

1. Every imported DLL is one that Windows maps from its known-DLL list (or that the known DLLs
   themselves load, as msvcrt), so that no DLL of that name planted beside the program is ever
   mapped: ALLOWED_DLLS, each with the reason it is imported.
2. Every imported function is one that Windows 98 exports (win98_exports.txt beside this script;
   a name not listed there fails: check that Windows 98's DLL exports it, then list it).
3. No function that the program binds at run time is imported statically (RUNTIME_BOUND).
4. PE subsystem and OS version 4.0 (Windows 98 refuses to start a program that asks for more).

Usage: check_imports.py --objdump OBJDUMP [--dlls kernel32,advapi32] MODULE
Prints the import table, DLL by DLL, with the reason for each.
"""
import argparse
import os
import re
import subprocess
import sys

# Known DLLs (or loaded by them), present on Windows 98, and why the installer imports each.
ALLOWED_DLLS = {
    "kernel32.dll": "files, modules, resources, profile files, processes (WinExec, CreateProcessA)",
    "user32.dll": "dialogs, message boxes, windows, window properties, cursors, strings",
    "gdi32.dll": "fonts, bitmaps and text drawing of the Meter and the hyperlink control",
    "advapi32.dll": "the registry",
    "shell32.dll": "ShellExecuteA (the maker's and the offers' web pages)",
    "msvcrt.dll": "the C run-time library (start-up, heap, folder creation, current folder)",
    "ole32.dll": "COM (known DLL)",
    "oleaut32.dll": "OLE automation (known DLL)",
    "comdlg32.dll": "common dialogs (known DLL)",
}

# Bound at run time by name, never imported: the shell browse functions and the token
# functions (not on every supported Windows), the version and common-controls functions (their
# DLLs are not known DLLs), the search-order functions (not on Windows 98) and the long-name
# lookup (not on Windows 95, where the program must still start to refuse the system).
RUNTIME_BOUND = {
    "SHBrowseForFolder", "SHBrowseForFolderA", "SHGetMalloc", "SHGetPathFromIDList",
    "SHGetPathFromIDListA", "AllocateAndInitializeSid", "CheckTokenMembership", "FreeSid",
    "GetFileVersionInfoSizeA", "GetFileVersionInfoA", "VerQueryValueA", "InitCommonControls",
    "InitCommonControlsEx", "SetDefaultDllDirectories", "SetDllDirectoryA", "GetLongPathNameA",
}


def read_win98_exports(path):
    exports = {}
    dll = None
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[(.+)\]", line)
            if m:
                dll = m.group(1).lower()
                exports.setdefault(dll, set())
            else:
                exports[dll].update(line.split())
    return exports


def read_imports(objdump, module):
    text = subprocess.run([objdump, "-p", module], check=True, capture_output=True,
                          text=True).stdout
    imports = {}
    dll = None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            imports.setdefault(dll, [])
            continue
        m = re.match(r"\t[0-9a-f]+\t\s*\d+\s+(\S+)", line)
        if m and dll:
            imports[dll].append(m.group(1))
        elif not line.strip():
            pass
        elif line.startswith(" vma:") or "Hint/Ord" in line:
            pass
        elif dll and not line.startswith("\t"):
            dll = None
    versions = {k: int(v, 16) if v.startswith("0x") else int(v)
                for k, v in re.findall(r"^(Major\w+Version|Minor\w+Version)\s+(\S+)", text, re.M)}
    return imports, versions


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dlls", help="comma-separated: the only DLLs this module may import")
    parser.add_argument("module")
    args = parser.parse_args()

    exports = read_win98_exports(os.path.join(os.path.dirname(__file__), "win98_exports.txt"))
    imports, versions = read_imports(args.objdump, args.module)
    allowed = set(ALLOWED_DLLS)
    if args.dlls:
        allowed = {d.strip().lower() + ("" if d.strip().lower().endswith(".dll") else ".dll")
                   for d in args.dlls.split(",")}
    faults = []
    print(f"Import table of {os.path.basename(args.module)}:")
    for dll in sorted(imports):
        names = sorted(set(imports[dll]))
        reason = ALLOWED_DLLS.get(dll, "NOT ALLOWED") if not args.dlls else (
            "allowed" if dll in allowed else "NOT ALLOWED")
        print(f"  {dll}: {reason}")
        print("    " + " ".join(names))
        if dll not in allowed:
            faults.append(f"{dll} is not a DLL this module may import (rule 1)")
            continue
        for name in names:
            if name in RUNTIME_BOUND:
                faults.append(f"{dll} {name} must be bound at run time, not imported (rule 3)")
            elif name not in exports.get(dll, set()):
                faults.append(f"{dll} {name}: not known to be exported by Windows 98; check it "
                              f"and list it in win98_exports.txt, or do without it (rule 2)")
    for field in ("MajorOSystemVersion", "MajorSubsystemVersion"):
        if field in versions and versions[field] != 4:
            faults.append(f"{field} is {versions[field]}, not 4 (rule 4)")
    for field in ("MinorOSystemVersion", "MinorSubsystemVersion"):
        if field in versions and versions[field] != 0:
            faults.append(f"{field} is {versions[field]}, not 0 (rule 4)")
    if not imports:
        faults.append("no import table found")
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
