#!/usr/bin/env python3
"""What may go into setup.kv, as the installer will create it: the rules shared by
tools/make-medium (the product folder, before packing) and tools/check-medium (the archive's
members, and the comparison of a medium with its product folder).

    tools/medium_content.py DIR     names, one line each, what in the product folder DIR would
                                    ship wrong; exit code 1 when there is anything, else 0

The installer extracts every member into its install folder under the member's stored name,
read as OEM text (only the last component, converted to the ANSI code page), with no folders;
its sizes and the archive's are 32-bit. A name passes when it is plain ASCII text that Windows
creates as given, does not take the place of a file the installer writes itself, and fits a path
in the proposed folder.
"""
import filecmp
import os
import struct
import subprocess
import sys
import tempfile

MAIN_PROGRAM = "kavrin32.ex_"
# The folder the installer proposes; a member's whole output path must fit in 259 characters.
DEFAULT_FOLDER = "C:\\Program Files\\Kavrin\\"
LONGEST_PATH = 259
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL"} | {f"{d}{n}" for d in ("COM", "LPT") for n in range(1, 10)}
REFUSED_CHARACTERS = set('<>:"|?*') | {chr(c) for c in range(32)} | {chr(127)}
# Files the installer writes into the install folder itself, or runs from its own folder.
INSTALLER_FILES = ("KVSHLSTB.DLL", "README.TXT", "SETUP.exe")
# 32-bit sizes: a member's and the archive's (the installer adds README.TXT's size to the
# archive's in 32 bits, and reads both as 32-bit file sizes).
SIZE_LIMIT = 1 << 32
UTF8_FLAG = 1 << 11
ZIP64_MARKER = 0xFFFFFFFF


def name_failure(name):
    """Why the installer cannot create the file NAME (a str, bytes as latin-1) as given at the top
    of its folder, or None."""
    if "/" in name or "\\" in name:
        return "lies in a folder (the installer writes no folders)"
    if name in ("", ".", ".."):
        return "names no file"
    if any(ord(c) > 127 for c in name):
        return "is not plain ASCII (the installer reads names as OEM text and would create another name)"
    refused = sorted(c for c in set(name) if c in REFUSED_CHARACTERS)
    if refused:
        return f"has a character Windows refuses in file names ({' '.join(repr(c) for c in refused)})"
    if name[-1] in ". ":
        return "ends with a dot or a blank (Windows drops it and makes another name)"
    if name.split(".")[0].upper() in DEVICE_NAMES:
        return "is a device name"
    shadowed = [own for own in INSTALLER_FILES if own.lower() == name.lower()]
    if shadowed:
        return f"would take the place of the installer's own {shadowed[0]}"
    if len(DEFAULT_FOLDER) + len(name) > LONGEST_PATH:
        return f"is too long for a path in {DEFAULT_FOLDER}"
    return None


def names_twice(names):
    """The names that follow an equal one without regard to case (Windows sees one file)."""
    seen, twice = set(), []
    for name in names:
        if name.lower() in seen:
            twice.append(name)
        seen.add(name.lower())
    return twice


def archive_bound(sizes_and_names):
    """The largest setup.kv that files of these sizes and names can make: zlib's bound of
    deflated data, the encryption header, the local and central headers, the end record."""
    total = 22
    for size, name in sizes_and_names:
        deflated = size + (size >> 12) + (size >> 14) + (size >> 25) + 13
        total += deflated + 12 + 30 + 46 + 2 * len(name)
    return total


def payload_failures(folder):
    """One line for each thing in the product folder FOLDER that would ship wrong."""
    failures, files = [], []
    for raw in sorted(os.listdir(os.fsencode(folder))):
        name = raw.decode("latin-1")
        path = os.path.join(folder, os.fsdecode(raw))
        if os.path.isdir(path):
            failures.append(f"{name}/: a subfolder (the installer writes no folders; its files would be left out)")
            continue
        if not os.path.isfile(path):
            failures.append(f"{name}: not a regular file")
            continue
        reason = name_failure(name)
        if reason:
            failures.append(f"{name!r} {reason}")
        size = os.path.getsize(path)
        if size >= SIZE_LIMIT - 1:
            failures.append(f"{name}: {size} bytes, 4 GiB or more: more than a member's 32-bit sizes hold")
        files.append((size, name))
    failures += [f"{name!r} is there twice (any case)" for name in names_twice(name for _, name in files)]
    if MAIN_PROGRAM not in {name.lower() for _, name in files}:
        failures.append(f"no {MAIN_PROGRAM} (the main program)")
    bound = archive_bound(files)
    if bound >= SIZE_LIMIT and not any(size >= SIZE_LIMIT - 1 for size, _ in files):
        total = sum(size for size, _ in files)
        failures.append(f"the payload's {total} bytes can make setup.kv 4 GiB or more, more than the installer's"
                        " 32-bit sizes hold")
    return failures


class Member:
    """A local header of the archive as the installer walks it."""

    def __init__(self, name, flags, zip64):
        self.name = name      # the stored name, bytes as latin-1
        self.flags = flags    # general purpose flags
        self.zip64 = zip64    # sizes given in a Zip64 extra field


def zip64_sizes(extra, compressed, uncompressed):
    """The sizes of a Zip64 extra field (id 1) for the local header's fields that hold the marker."""
    position = 0
    while position + 4 <= len(extra):
        tag, length = struct.unpack_from("<HH", extra, position)
        if tag == 1:
            values = list(struct.unpack_from(f"<{length // 8}Q", extra, position + 4))
            if uncompressed == ZIP64_MARKER and values:
                uncompressed = values.pop(0)
            if compressed == ZIP64_MARKER and values:
                compressed = values.pop(0)
        position += 4 + length
    return compressed, uncompressed


def skip_descriptor(f, zip64):
    """Passes over a data descriptor: its signature when there is one, the CRC-32 and the two
    sizes (8 bytes each in a Zip64 member's)."""
    if f.read(4) != b"PK\7\x08":
        f.seek(-4, os.SEEK_CUR)
    f.seek(4 + (16 if zip64 else 8), os.SEEK_CUR)


def read_members(archive):
    """The local headers front to back, as the installer walks them (each header's compressed
    size, and the data descriptor when flag bit 3 is set); a Zip64 member's real size is taken
    from its extra field, and its descriptor's size from its form, so that the walk goes on to
    the next member where the installer's would lose its way."""
    members = []
    with open(archive, "rb") as f:
        while True:
            fixed = f.read(30)
            if len(fixed) < 30 or fixed[:4] != b"PK\3\4":
                return members
            flags, compressed, uncompressed, name_length, extra_length = struct.unpack_from("<H10xIIHH", fixed, 6)
            name = f.read(name_length).decode("latin-1")
            extra = f.read(extra_length)
            zip64 = ZIP64_MARKER in (compressed, uncompressed)
            if zip64:
                compressed, uncompressed = zip64_sizes(extra, compressed, uncompressed)
            members.append(Member(name, flags, zip64))
            f.seek(compressed, os.SEEK_CUR)
            if flags & 8:
                skip_descriptor(f, zip64)


def member_failure(member):
    """Why the installer would not install MEMBER as its name says, or None."""
    if member.zip64:
        return "is a Zip64 member (zip's form for 4 GiB or more), which the installer cannot read"
    if member.flags & UTF8_FLAG and any(ord(c) > 127 for c in member.name):
        return ("has a UTF-8 name (flag bit 11), which the installer ignores: it reads the name as OEM text and"
                " would create another name")
    return name_failure(member.name)


def member_failures(archive):
    """One line for each member the installer would not create as given, and for a missing main program."""
    members = read_members(archive)
    failures = []
    for member in members:
        reason = member_failure(member)
        if reason:
            failures.append(f"setup.kv: member {member.name!r} {reason}")
    failures += [f"setup.kv: member {name!r} is there twice (any case)"
                 for name in names_twice(m.name for m in members if not member_failure(m))]
    if MAIN_PROGRAM not in {member.name.lower() for member in members}:
        failures.append(f"setup.kv: no member {MAIN_PROGRAM} (the main program)")
    return failures


def compare_with_payload(extracted, payload):
    """One line for each file that differs between the folder EXTRACTED (what the installer's
    engine wrote from setup.kv) and the product folder PAYLOAD: missing, extra or other bytes."""
    def files(folder):
        return {os.fsdecode(raw) for raw in os.listdir(os.fsencode(folder))
                if os.path.isfile(os.path.join(folder, os.fsdecode(raw)))}
    installed, product = files(extracted), files(payload)
    failures = [f"setup.kv: no member {name!r}, which the product folder has" for name in sorted(product - installed)]
    failures += [f"setup.kv: member {name!r} is not in the product folder" for name in sorted(installed - product)]
    failures += [f"setup.kv: member {name!r} differs from the product folder's file" for name in sorted(installed & product)
                 if not filecmp.cmp(os.path.join(extracted, name), os.path.join(payload, name), shallow=False)]
    return failures


def run_engine(engine, password, archive, target=None):
    """The installer's engine over ARCHIVE with CRC-32 checking: a test, or an extraction into
    TARGET. Its failure as one line, or nothing."""
    mode = [archive, target] if target else ["-t", archive]
    result = subprocess.run([engine, "--crc", "--quiet", "--password", password, *mode],
                            capture_output=True, text=True, errors="replace")
    if result.returncode == 0:
        return []
    messages = [line[len("message "):] for line in result.stdout.splitlines() if line.startswith("message ")]
    text = "; ".join(messages) or result.stderr.strip() or f"exit code {result.returncode}"
    return [f"setup.kv: the installer's engine fails: {text}"]


def compare_extracted(archive, engine, password, payload):
    """The installer's engine extracts ARCHIVE into a scratch folder, which is then compared with
    PAYLOAD; one line per failure."""
    with tempfile.TemporaryDirectory(prefix="check-medium.") as scratch:
        return run_engine(engine, password, archive, scratch) or compare_with_payload(scratch, payload)


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(__doc__.split("\n\n")[1])
    failures = payload_failures(sys.argv[1])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
