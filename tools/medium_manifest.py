"""The medium's manifest in SETUP.exe: the fixed slot that SETUP.exe checks setup.kv and the
partner installers against (setup/base/medium_manifest.h has the same layout).

    slot = find_slot(data)               # the slot's file offset (ValueError: none, or two)
    read_manifest(data)                  # [(name, digest bytes)...]; [] for an empty slot
    stamp(data, [(name, digest)...])     # the image bytes with the slot filled (and the checksum)
    file_digest(path)                    # SHA-256 of a file

The slot: the marker "Kavrin.Medium.1" and its NUL (16 bytes), the number of files listed (32
bits, little-endian; 0: empty), then 4 entries of a name (16 bytes, NUL-padded) and its SHA-256.
"""
import hashlib
import struct

from pe_image import PeImage, pe_checksum

MARKER = b"Kavrin.Medium.1\0"
FILES = 4
NAME_ROOM = 16
DIGEST_SIZE = 32
SLOT_SIZE = len(MARKER) + 4 + FILES * (NAME_ROOM + DIGEST_SIZE)
# The files SETUP.exe checks: its archive and the partner installers it may start.
CHECKED_NAMES = ("setup.kv", "gtbxp.exe", "gtb9x.exe", "gds.exe")


def find_slot(data):
    first = data.find(MARKER)
    if first < 0:
        raise ValueError("carries no manifest slot (not a SETUP.exe of this project)")
    if data.find(MARKER, first + 1) >= 0:
        raise ValueError("carries the manifest's marker twice")
    return first


def read_manifest(data):
    slot = find_slot(data)
    count = struct.unpack_from("<I", data, slot + len(MARKER))[0]
    if count > FILES:
        raise ValueError(f"its manifest lists {count} files, more than its {FILES} places")
    entries = []
    for index in range(count):
        entry = slot + len(MARKER) + 4 + index * (NAME_ROOM + DIGEST_SIZE)
        name = data[entry:entry + NAME_ROOM].rstrip(b"\0").decode("ascii", "replace")
        entries.append((name, data[entry + NAME_ROOM:entry + NAME_ROOM + DIGEST_SIZE]))
    return entries


def stamp(data, entries):
    """DATA (a SETUP.exe, unsigned) with its slot listing ENTRIES; the PE checksum, where the
    image has one, made right again."""
    if len(entries) > FILES:
        raise ValueError(f"{len(entries)} files, the manifest has places for {FILES}")
    names = [name.lower() for name, _ in entries]
    for name in names:
        if name not in CHECKED_NAMES:
            raise ValueError(f"{name}: SETUP.exe checks only {', '.join(CHECKED_NAMES)}")
    if len(set(names)) != len(names):
        raise ValueError("a file named twice")
    image = PeImage("SETUP.exe", data)
    if image.certificate_table is not None:
        raise ValueError("is signed already: the manifest goes in before the signature")
    slot = find_slot(data)
    body = struct.pack("<I", len(entries))
    for name, digest in entries:
        body += name.encode("ascii").ljust(NAME_ROOM, b"\0") + digest
    body = body.ljust(SLOT_SIZE - len(MARKER), b"\0")
    stamped = bytearray(data)
    stamped[slot + len(MARKER):slot + SLOT_SIZE] = body
    if struct.unpack_from("<I", stamped, image.checksum_offset)[0] != 0:
        struct.pack_into("<I", stamped, image.checksum_offset, pe_checksum(bytes(stamped), image.checksum_offset))
    return bytes(stamped)


def file_digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.digest()
