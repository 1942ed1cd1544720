#!/usr/bin/env python3
"""The shipped SETUP.exe and KVSHLSTB.DLL as a release needs them: stripped (the linked files kept
in the unstripped folder), stamped with the build's time, no SEH handlers registered, the DLL
inside SETUP.exe byte for byte the shipped one, the manifest asking for administrator rights,
and SETUP.exe unsigned with its medium manifest's slot empty (tools/make-medium fills and signs it).

Usage: release_shape.py SETUP.exe KVSHLSTB.DLL UNSTRIPPED_DIR EPOCH_FILE
"""
import os
import sys
import xml.dom.minidom

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
from pe_image import IMAGE_DLLCHARACTERISTICS_NO_SEH, PeImage  # noqa: E402
import medium_manifest  # noqa: E402

ASM_V3 = "urn:schemas-microsoft-com:asm.v3"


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


def check_manifest(setup):
    text = PeImage(setup).resource(24, 1)
    if text is None:
        return ["SETUP.exe: no manifest"]
    failures = []
    # asm.v3 is declared by each of its two top elements itself (no prefix on the root: the
    # trustInfo block keeps the form it has always had), and nowhere else.
    if text.count(ASM_V3.encode()) != 2:
        failures.append(f"manifest: {ASM_V3} declared {text.count(ASM_V3.encode())} times, not once on each"
                        " of trustInfo and application")
    document = xml.dom.minidom.parseString(text)
    levels = document.getElementsByTagNameNS(ASM_V3, "requestedExecutionLevel")
    if [(e.getAttribute("level"), e.getAttribute("uiAccess")) for e in levels] != [("requireAdministrator", "false")]:
        failures.append("manifest: not one requestedExecutionLevel requireAdministrator")
    trust = document.getElementsByTagNameNS(ASM_V3, "trustInfo")
    if len(trust) != 1 or trust[0].getAttribute("xmlns") != ASM_V3:
        failures.append("manifest: asm.v3 not declared on its trustInfo element")
    application = document.getElementsByTagNameNS(ASM_V3, "application")
    if len(application) != 1 or application[0].getAttribute("xmlns") != ASM_V3:
        failures.append("manifest: asm.v3 not declared on its application element")
    settings = {e.localName: e.firstChild.data if e.firstChild else ""
                for e in document.getElementsByTagNameNS("*", "*")
                if e.namespaceURI and e.namespaceURI.startswith("http://schemas.microsoft.com/SMI/")}
    if settings.get("dpiAware") != "true" or settings.get("dpiAwareness") != "system":
        failures.append("manifest: not system DPI-aware (dpiAware true, dpiAwareness system)")
    controls = [e.getAttribute("name") for e in document.getElementsByTagName("assemblyIdentity")]
    if "Microsoft.Windows.Common-Controls" not in controls:
        failures.append("manifest: the common controls' dependency is gone")
    return failures


def check_medium_slot(setup):
    """As built, SETUP.exe is unsigned and lists no file: it is a medium's only once stamped."""
    failures = []
    image = PeImage(setup)
    if image.certificate_table is not None:
        failures.append("SETUP.exe: signed by the build (make-medium signs it, after the manifest)")
    try:
        entries = medium_manifest.read_manifest(image.data)
        if entries:
            failures.append(f"SETUP.exe: its medium manifest lists {len(entries)} files as built")
    except ValueError as error:
        failures.append(f"SETUP.exe: {error}")
    return failures


def main():
    setup, stub, unstripped_dir, epoch_file = sys.argv[1:5]
    epoch = int(open(epoch_file).read())
    failures = check_binary(setup, unstripped_dir, epoch) + check_binary(stub, unstripped_dir, epoch)
    if PeImage(setup).resource("KVSHLEXT", "KV_SHL") != open(stub, "rb").read():
        failures.append("SETUP.exe: its KVSHLEXT/KV_SHL resource is not the shipped KVSHLSTB.DLL")
    failures += check_manifest(setup) + check_medium_slot(setup)
    for failure in failures:
        print(failure)
    if not failures:
        print("release shape: both binaries stripped, stamped", epoch, "NO_SEH; stub embedded; manifest ok;"
              " medium slot empty")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
