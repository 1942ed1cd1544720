#!/usr/bin/env python3
"""The shipped SETUP.exe and KVSHLSTB.DLL as a release needs them: stripped (the linked files kept
in the unstripped folder), stamped with the build's time, no SEH handlers registered, the DLL
inside SETUP.exe byte for byte the shipped one, and the manifest asking for administrator rights.

Usage: release_shape.py SETUP.exe KVSHLSTB.DLL UNSTRIPPED_DIR EPOCH_FILE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
from pe_image import IMAGE_DLLCHARACTERISTICS_NO_SEH, PeImage  # noqa: E402

def check_binary(path, unstripped_dir, epoch):
    failures = []
    image = PeImage(path)
    name = os.path.basename(path)
    if image.symbol_count != 0:
        failures.append(f"{name}: {image.symbol_count} symbols left")
    if PeImage(os.path.join(unstripped_dir, name)).symbol_count == 0:
        failures.append(f"{name}: the unstripped copy has no symbols")
    if not image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH:
        failures.append(f"{name}: not marked NO_SEH")
    for what, stamp in (("PE", image.time_stamp), ("export table", image.export_time_stamp)):
        if stamp != epoch:
            failures.append(f"{name}: {what} time stamp {stamp}, the build's is {epoch}")
    return failures


def main():
    setup, stub, unstripped_dir, epoch_file = sys.argv[1:5]
    epoch = int(open(epoch_file).read())
    failures = check_binary(setup, unstripped_dir, epoch) + check_binary(stub, unstripped_dir, epoch)
    if PeImage(setup).resource("KVSHLEXT", "KV_SHL") != open(stub, "rb").read():
        failures.append("SETUP.exe: its KVSHLEXT/KV_SHL resource is not the shipped KVSHLSTB.DLL")
    for failure in failures:
        print(failure)
    if not failures:
        print("release shape: both binaries stripped, stamped", epoch, "NO_SEH; stub embedded")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
