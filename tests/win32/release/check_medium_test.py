#!/usr/bin/env python3
"""tools/check-medium against small media, each with one fault, and against CD images written by
tools/make-medium --iso (given relative paths): each fault is named in exactly one line; a sound
medium passes. tools/make-medium's refusals, each from a small product folder (a file of 4 GiB is
a sparse one, refused before anything is read), leave nothing behind; the same product folder
makes the same medium and image in two folders and two time zones. The media made here of
SETUP.exe as built carry no manifest: they are checked as development media (--development), but
where the manifest is what is tested.

Usage: check_medium_test.py ROOT SETUP.exe MAIN_PROGRAM PASSWORD SIGNED_MEDIUM SIGNER_CERT SCRATCH
(ROOT: the build root, whose out/host/setup-unzip check-medium runs; SIGNED_MEDIUM: a medium whose
SETUP.exe is stamped and signed, its stub included, by the certificate SIGNER_CERT, as signed.sh
leaves them.)
"""
import hashlib
import os
import shutil
import subprocess
import sys
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools")
ROOT, SETUP, MAIN, PASSWORD, SIGNED_MEDIUM, SIGNER_CERT, SCRATCH = sys.argv[1:8]
sys.path.insert(0, TOOLS)
from pe_image import PeImage, pe_checksum  # noqa: E402


def make_medium(folder, members, password=PASSWORD, setup=SETUP, zip_options=()):
    """A medium in FOLDER: SETUP.exe, README.TXT with its time, and setup.kv of MEMBERS (stored
    name: bytes, folders allowed), deflated and encrypted by Info-ZIP zip (and ZIP_OPTIONS)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    payload = write_payload(folder + ".payload", members)
    subprocess.run(["zip", "-q", "-9", "-X", "-D", *zip_options, "-P", password, os.path.join(folder, "setup.kv")]
                   + sorted(members), cwd=payload, check=True)
    shutil.copy(setup, os.path.join(folder, "SETUP.exe"))
    with open(os.path.join(folder, "README.TXT"), "wb") as f:
        f.write(b"Kavrin installation medium.\r\n")
    shutil.copystat(os.path.join(folder, "SETUP.exe"), os.path.join(folder, "README.TXT"))
    return folder


def sound_members():
    with open(MAIN, "rb") as f:
        return {"kavrin32.ex_": f.read(), "KAVRIN.TXT": b"Kavrin help text.\r\n" * 200}


def check_medium(medium, *options, env=None):
    root = [] if env else ["--root", ROOT]
    result = subprocess.run([os.path.join(TOOLS, "check-medium"), *root, *options, medium],
                            capture_output=True, text=True, env=env)
    failures = [line for line in result.stdout.splitlines() if not line.startswith("check-medium:")]
    return result.returncode, failures, result.stdout + result.stderr


def set_utf8_flag(archive, name):
    """Sets general purpose flag bit 11 (the name is UTF-8) in the local header of member NAME."""
    with open(archive, "r+b") as f:
        data = f.read()
        header = data.index(name.encode()) - 30  # the first copy of the name follows its local header
        assert data[header:header + 4] == b"PK\3\4"
        flags = int.from_bytes(data[header + 6:header + 8], "little") | 0x800
        f.seek(header + 6)
        f.write(flags.to_bytes(2, "little"))


def write_payload(folder, files):
    """A product folder: FILES (name: bytes, or an int for a sparse file of that size; a name
    with "/" makes a subfolder) with the time 2004-06-15 10:20:30 UTC."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if isinstance(data, int):
                f.truncate(data)
            else:
                f.write(data)
        os.utime(path, (1087294830, 1087294830))
    return folder


def run_make_medium(payload, out, *options, env=None):
    return subprocess.run([os.path.join(TOOLS, "make-medium"), "--setup", SETUP, "--payload", payload,
                           "--out", out, *options, ROOT], capture_output=True, text=True, env=env)


def flip_byte(path, offset):
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0xFF]))


def sign_alone(path, scratch):
    """Signs PATH in place with a certificate of its own (the stub inside stays unsigned)."""
    key, cert = os.path.join(scratch, "key.pem"), os.path.join(scratch, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=Kavrin Test Signer"],
                   check=True, capture_output=True)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", path, "-out", path + ".signed"],
                   check=True, capture_output=True)
    os.replace(path + ".signed", path)
    return cert


RESUME = "R\u00e9sum\u00e9 \u00fc.txt"  # stored as its UTF-8 bytes


class CheckMedium(unittest.TestCase):
    def folder(self, name):
        return os.path.join(SCRATCH, name)

    def test_sound_medium_passes(self):
        code, failures, output = check_medium(make_medium(self.folder("sound"), sound_members()), "--development")
        self.assertEqual((code, failures), (0, []), output)

    def test_each_fault_is_one_line(self):
        def readme_hour_off(folder):
            readme = os.path.join(folder, "README.TXT")
            stat = os.stat(readme)
            os.utime(readme, ns=(stat.st_atime_ns, stat.st_mtime_ns + 3600 * 10**9))

        def damaged_member(folder):
            # The archive's middle: inside the main program's compressed data, its largest member.
            archive = os.path.join(folder, "setup.kv")
            flip_byte(archive, os.path.getsize(archive) // 2)

        def file_missing(name):
            return lambda folder: os.remove(os.path.join(folder, name))

        def utf8_flag(folder):
            set_utf8_flag(os.path.join(folder, "setup.kv"), RESUME)

        members = sound_members()
        rows = [
            # name, members, password of the archive, change to the medium, the one failure line
            ("readme_an_hour_off", members, PASSWORD, readme_hour_off, "README.TXT: last-write time"),
            # The encryption header's check byte lets a wrong password through in one archive of
            # 256 (zip fills the header with random bytes): the data then fails instead.
            ("wrong_password", members, "W" * 44, None,
             ("INCORRECT PASSWORD", "setup.kv: the installer's engine fails")),
            ("damaged_member", members, PASSWORD, damaged_member, "setup.kv: the installer's engine fails"),
            ("member_in_folder", {**members, "docs/KAVRIN.TXT": b"x"}, PASSWORD, None,
             "member 'docs/KAVRIN.TXT' lies in a folder"),
            ("missing_main_program", {"KAVRIN.TXT": b"help"}, PASSWORD, None, "no member kavrin32.ex_"),
            ("device_name", {**members, "CON.TXT": b"x"}, PASSWORD, None, "member 'CON.TXT' is a device name"),
            ("refused_character", {**members, "a?b.txt": b"x"}, PASSWORD, None,
             "member 'a?b.txt' has a character Windows refuses"),
            ("trailing_dot", {**members, "notes.": b"x"}, PASSWORD, None, "member 'notes.' ends with a dot"),
            ("name_twice", {**members, "kavrin.txt": b"x"}, PASSWORD, None, "member 'kavrin.txt' is there twice"),
            # Stored as its UTF-8 bytes, with and without the flag that says so; read as OEM text.
            ("non_ascii_name", {**members, RESUME: b"x"}, PASSWORD, None, "is not plain ASCII"),
            ("utf8_flag", {**members, RESUME: b"x"}, PASSWORD, utf8_flag, "has a UTF-8 name (flag bit 11)"),
            # Files the installer writes or runs itself, in any case.
            ("shadows_readme", {**members, "README.TXT": b"x"}, PASSWORD, None,
             "member 'README.TXT' would take the place of the installer's own README.TXT"),
            ("shadows_stub", {**members, "kvshlstb.dll": b"x"}, PASSWORD, None, "own KVSHLSTB.DLL"),
            ("shadows_setup", {**members, "setup.exe": b"x"}, PASSWORD, None, "own SETUP.exe"),
            ("no_readme", members, PASSWORD, file_missing("README.TXT"), "README.TXT: missing"),
            ("no_archive", members, PASSWORD, file_missing("setup.kv"), "setup.kv: missing"),
        ]
        for name, row_members, password, change, expected in rows:
            with self.subTest(name):
                folder = make_medium(self.folder(name), row_members, password)
                if change:
                    change(folder)
                code, failures, output = check_medium(folder, "--development")
                self.assertEqual(code, 1, output)
                self.assertEqual(len(failures), 1, output)
                alternatives = expected if isinstance(expected, tuple) else (expected,)
                self.assertTrue(any(text in failures[0] for text in alternatives), output)

    def test_zip64_member(self):
        # zip -fz writes every member as a Zip64 one, as it does by itself for a file of 4 GiB:
        # the sizes' marker in the local header, the real sizes in an extra field.
        folder = make_medium(self.folder("zip64"), sound_members(), zip_options=("-fz",))
        code, failures, output = check_medium(folder)
        self.assertEqual(code, 1, output)
        self.assertTrue(any("member 'kavrin32.ex_' is a Zip64 member" in line for line in failures), output)
        self.assertFalse(any("no member kavrin32.ex_" in line for line in failures), output)

    def test_compared_with_the_product_folder(self):
        payload = write_payload(self.folder("compare-payload"), sound_members())
        made = run_make_medium(payload, self.folder("compare-medium"))
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)

        def add_file(folder):
            with open(os.path.join(folder, "ADDED.TXT"), "wb") as f:
                f.write(b"added after packing")

        def change_file(folder):
            with open(os.path.join(folder, "KAVRIN.TXT"), "ab") as f:
                f.write(b"one more line\r\n")

        rows = [
            # name, change to a copy of the product folder, the one failure line (None: passes)
            ("same", None, None),
            ("file_added_after_packing", add_file, "setup.kv: no member 'ADDED.TXT', which the product folder has"),
            ("file_changed", change_file, "setup.kv: member 'KAVRIN.TXT' differs from the product folder's file"),
            ("file_removed", lambda folder: os.remove(os.path.join(folder, "KAVRIN.TXT")),
             "setup.kv: member 'KAVRIN.TXT' is not in the product folder"),
        ]
        for name, change, expected in rows:
            with self.subTest(name):
                copy = self.folder(f"compare-{name}")
                shutil.rmtree(copy, ignore_errors=True)
                shutil.copytree(payload, copy)
                if change:
                    change(copy)
                code, failures, output = check_medium(self.folder("compare-medium"), "--payload", copy)
                self.assertEqual((code, len(failures)), (1, 1) if expected else (0, 0), output)
                if expected:
                    self.assertEqual(failures[0], expected, output)

    def test_build_from_build_dir(self):
        medium = make_medium(self.folder("build-dir"), sound_members())
        code, failures, output = check_medium(medium, "--development", env={**os.environ, "BUILD_DIR": ROOT})
        self.assertEqual((code, failures), (0, []), output)
        self.assertIn(f"check-medium: build {os.path.realpath(ROOT)}\n", output)
        code, failures, output = check_medium(medium, "--development",
                                              env={**os.environ, "BUILD_DIR": self.folder("no-such-build")})
        self.assertNotEqual(code, 0, output)
        self.assertIn("no build", output)

    def test_labels_differ(self):
        # The primary descriptor keeps 17 characters, Joliet (which Windows reads) 16.
        medium = make_medium(self.folder("long-label"), sound_members())
        image = os.path.join(SCRATCH, "long-label.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-r", "-J", "-V", "KAVRIN_RELEASE_2R", "-o", image,
                        *(os.path.join(medium, name) for name in ("SETUP.exe", "setup.kv", "README.TXT"))],
                       check=True, capture_output=True)
        code, failures, output = check_medium(image, "--development")
        self.assertEqual((code, len(failures)), (1, 1), output)
        self.assertIn("the primary volume label 'KAVRIN_RELEASE_2R' and the Joliet label 'KAVRIN_RELEASE_2' differ",
                      failures[0])
        self.assertIn("label 'KAVRIN_RELEASE_2': the main program gets /installS", output)

    def test_signatures(self):
        def signed_medium(name):
            folder = self.folder(name)
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(SIGNED_MEDIUM, folder)
            return folder

        def flipped(folder):
            # In the code, covered by the signature; the file's time kept (README.TXT's binding).
            setup = os.path.join(folder, "SETUP.exe")
            stat = os.stat(setup)
            flip_byte(setup, 0x600)
            os.utime(setup, ns=(stat.st_atime_ns, stat.st_mtime_ns))
            return folder

        setup_alone = os.path.join(SCRATCH, "alone-SETUP.exe")
        shutil.copy(SETUP, setup_alone)
        alone_cert = sign_alone(setup_alone, SCRATCH)
        rows = [
            # name, medium, the certificate trusted, the failure lines (none: passes)
            ("signed", signed_medium("signed"), SIGNER_CERT, []),
            ("broken_signature", flipped(signed_medium("broken_signature")), SIGNER_CERT,
             ["SETUP.exe: the signature does not verify (the file differs from what was signed)"]),
            # Another certificate trusted than the signer's: both signatures fail.
            ("untrusted_signer", signed_medium("untrusted_signer"), alone_cert,
             ["SETUP.exe: the signature does not verify", "KVSHLSTB.DLL in SETUP.exe: the signature does not verify"]),
            ("stub_unsigned", make_medium(self.folder("stub_unsigned"), sound_members(), setup=setup_alone),
             alone_cert, ["KVSHLSTB.DLL in SETUP.exe: not signed, though SETUP.exe is"]),
        ]
        for name, medium, ca, expected in rows:
            with self.subTest(name):
                code, failures, output = check_medium(medium, "--ca", ca, "--development")
                self.assertEqual((code, len(failures)), (1 if expected else 0, len(expected)), output)
                for text, failure in zip(expected, failures):
                    self.assertIn(text, failure)

    def test_manifest(self):
        """make-medium's manifest read back by check-medium, and each way a medium stops matching it."""
        payload = os.path.join(SCRATCH, "manifest-payload")
        partners = os.path.join(SCRATCH, "manifest-partners")
        for folder in (payload, partners):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        for name, data in sound_members().items():
            with open(os.path.join(payload, name), "wb") as f:
                f.write(data)
        for name in ("gtbxp.exe", "gds.exe"):
            shutil.copy(MAIN, os.path.join(partners, name))

        def made(name):
            out = self.folder(name)
            result = subprocess.run([os.path.join(TOOLS, "make-medium"), "--setup", SETUP, "--payload", payload,
                                     "--password", PASSWORD, "--partner", os.path.join(partners, "gtbxp.exe"),
                                     "--partner", os.path.join(partners, "gds.exe"), "--out", out, ROOT],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            return out

        # Read back: the digests of the medium's own files, in SETUP.exe's slot and by check-medium.
        medium = made("manifest-sound")
        code, failures, output = check_medium(medium)
        self.assertEqual((code, failures), (0, []), output)
        shown = subprocess.run([os.path.join(TOOLS, "stamp-manifest"), "--show", os.path.join(medium, "SETUP.exe")],
                               capture_output=True, text=True, check=True).stdout
        for name in ("setup.kv", "gtbxp.exe", "gds.exe"):
            with open(os.path.join(medium, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            self.assertIn(f"{digest}  {name}", shown)
            self.assertIn(f"check-medium: manifest: {name} {digest}", output)
        # The slot is filled in place: the image as built but for the slot, its checksum right.
        with open(SETUP, "rb") as f:
            built = f.read()
        with open(os.path.join(medium, "SETUP.exe"), "rb") as f:
            stamped = f.read()
        image = PeImage("SETUP.exe", stamped)
        self.assertEqual(len(built), len(stamped))
        self.assertLessEqual(sum(a != b for a, b in zip(built, stamped)), 4 + 3 * 48 + 4)
        self.assertEqual(pe_checksum(stamped, image.checksum_offset),
                         int.from_bytes(stamped[image.checksum_offset:image.checksum_offset + 4], "little"))

        def replace(name, data):
            def change(folder):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            return change

        def archive_of_anyone(folder):
            # A setup.kv made by anyone: the same members, unencrypted.
            os.remove(os.path.join(folder, "setup.kv"))
            subprocess.run(["zip", "-q", "-X", "-j", os.path.join(folder, "setup.kv")]
                           + [os.path.join(payload, name) for name in sorted(os.listdir(payload))], check=True)

        rows = [
            # name, change to a medium made by make-medium, options, the one failure line
            ("archive_replaced", archive_of_anyone, (), "setup.kv: not the file SETUP.exe's manifest lists"),
            ("partner_changed", replace("gtbxp.exe", b"MZ another program"), (),
             "gtbxp.exe: not the file SETUP.exe's manifest lists"),
            ("partner_missing", lambda folder: os.remove(os.path.join(folder, "gds.exe")), (),
             "gds.exe: missing, though SETUP.exe's manifest lists it"),
            ("partner_unlisted", replace("gtb9x.exe", b"MZ"), (),
             "gtb9x.exe: on the medium, but not in SETUP.exe's manifest"),
            # --development accepts an empty slot only: a stamped SETUP.exe is still held to it.
            ("development_still_checks", replace("gtbxp.exe", b"MZ"), ("--development",),
             "gtbxp.exe: not the file SETUP.exe's manifest lists"),
            ("empty_slot", None, (), "SETUP.exe: its manifest is empty"),
        ]
        for name, change, options, expected in rows:
            with self.subTest(name):
                if change:
                    folder = made(name)
                    change(folder)
                else:
                    folder = make_medium(self.folder(name), sound_members())
                code, failures, output = check_medium(folder, *options)
                self.assertEqual((code, len(failures)), (1, 1), output)
                self.assertIn(expected, failures[0])

        # The slot is filled before signing, never after: stamping a signed SETUP.exe is refused.
        signed = os.path.join(SCRATCH, "signed-SETUP.exe")
        shutil.copy(os.path.join(SIGNED_MEDIUM, "SETUP.exe"), signed)
        result = subprocess.run([os.path.join(TOOLS, "stamp-manifest"), signed, os.path.join(medium, "setup.kv")],
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("signed already", result.stderr)

    def test_image_keeps_label_and_times(self):
        payload = os.path.join(SCRATCH, "iso-payload")
        shutil.rmtree(payload, ignore_errors=True)
        os.makedirs(payload)
        for name, data in sound_members().items():
            with open(os.path.join(payload, name), "wb") as f:
                f.write(data)
        rows = [("KAVRIN_R", "/installR"), ("KAVRIN", "/installS")]
        for label, letter in rows:
            with self.subTest(label):
                # Every path relative to the current folder.
                made = subprocess.run([os.path.join(TOOLS, "make-medium"), "--setup", os.path.relpath(SETUP, SCRATCH),
                                       "--payload", "iso-payload", "--password", PASSWORD, "--out", f"iso-{label}",
                                       "--iso", f"{label}.iso", "--label", label, os.path.relpath(ROOT, SCRATCH)],
                                      capture_output=True, text=True, cwd=SCRATCH)
                self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
                self.assertIn(f"label '{label}': the main program gets {letter}", made.stdout)
        # The image's README.TXT an hour off SETUP.exe's: read back from the image's own times.
        medium = self.folder("iso-KAVRIN_R")
        readme = os.path.join(medium, "README.TXT")
        stat = os.stat(readme)
        os.utime(readme, (stat.st_atime, stat.st_mtime + 3600))
        image = os.path.join(SCRATCH, "hour-off.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-r", "-J", "-V", "KAVRIN_R", "-o", image,
                        *(os.path.join(medium, name) for name in ("SETUP.exe", "setup.kv", "README.TXT"))],
                       check=True)
        code, failures, output = check_medium(image)
        self.assertEqual(code, 1, output)
        self.assertEqual(len(failures), 1, output)
        self.assertIn("README.TXT: last-write time", failures[0])


class MakeMedium(unittest.TestCase):
    def test_refusals_leave_nothing(self):
        members = sound_members()
        # A signed SETUP.exe with one byte changed: its signature no longer verifies. It is stamped
        # already, so make-medium takes it as it is (--development) and the check refuses it.
        broken_setup = os.path.join(SCRATCH, "refused-SETUP.exe")
        shutil.copy(os.path.join(SIGNED_MEDIUM, "SETUP.exe"), broken_setup)
        flip_byte(broken_setup, 0x600)
        rows = [
            # name, product folder, options, the line on standard error
            ("subfolder", {**members, "docs/GUIDE.TXT": b"x"}, (), "refused: docs/: a subfolder"),
            ("non_ascii_name", {**members, RESUME: b"x"}, (), "is not plain ASCII"),
            ("refused_character", {**members, "a?b.txt": b"x"}, (), "has a character Windows refuses"),
            ("device_name", {**members, "aux.dat": b"x"}, (), "'aux.dat' is a device name"),
            ("trailing_blank", {**members, "notes ": b"x"}, (), "ends with a dot or a blank"),
            ("shadows_stub", {**members, "KVSHLSTB.DLL": b"x"}, (), "would take the place of the installer's own"),
            ("name_twice", {**members, "kavrin.txt": b"x"}, (), "'kavrin.txt' is there twice"),
            ("no_main_program", {"KAVRIN.TXT": b"help"}, (), "refused: no kavrin32.ex_"),
            ("file_of_4_gib", {**members, "BIG.BIN": 1 << 32}, (), "BIG.BIN: 4294967296 bytes, 4 GiB or more"),
            ("payload_too_big", {**members, "A.BIN": 5 << 29, "B.BIN": 5 << 29}, (),
             "can make setup.kv 4 GiB or more"),
            ("wrong_password", members, ("--password", "W" * 44), "--password is not the password SETUP.exe carries"),
            ("label_too_long", members, ("--label", "KAVRIN_RELEASE_2R"), "more than 16 characters"),
            ("check_fails", members, ("--setup", broken_setup, "--ca", SIGNER_CERT, "--development"), "the check failed: nothing"),
        ]
        for name, files, options, expected in rows:
            with self.subTest(name):
                payload = write_payload(self.folder(f"refused-{name}"), files)
                out, image = payload + ".medium", payload + ".iso"
                made = run_make_medium(payload, out, "--iso", image, *options)
                errors = made.stderr.splitlines()
                self.assertEqual((made.returncode, len(errors)), (1, 1), made.stdout + made.stderr)
                self.assertIn(expected, errors[0])
                left = [entry for entry in os.listdir(SCRATCH) if entry.startswith(os.path.basename(out))
                        or entry.startswith("." + os.path.basename(out)) or entry == os.path.basename(image)]
                self.assertEqual(left, [], made.stdout + made.stderr)

    def test_same_medium_in_two_folders_and_time_zones(self):
        files = {**sound_members(), "KVDATA.BIN": bytes(range(256)) * 4000}
        made = []
        for place, zone in (("first", "UTC"), ("second", "Asia/Kathmandu")):
            payload = write_payload(self.folder(f"same-{place}/product"), files)
            out, image = self.folder(f"same-{place}/medium"), self.folder(f"same-{place}/kavrin.iso")
            result = run_make_medium(payload, out, "--iso", image,
                                     env={**os.environ, "TZ": zone, "SOURCE_DATE_EPOCH": "1700000000"})
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            made.append((out, image))
        (first, first_image), (second, second_image) = made
        for name in ("setup.kv", "SETUP.exe", "README.TXT"):
            with open(os.path.join(first, name), "rb") as a, open(os.path.join(second, name), "rb") as b:
                self.assertTrue(a.read() == b.read(), name)
            self.assertEqual(os.stat(os.path.join(first, name)).st_mtime, 1700000000, name)
        with open(first_image, "rb") as a, open(second_image, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the images differ")

    def folder(self, name):
        return os.path.join(SCRATCH, name)


if __name__ == "__main__":
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    unittest.main(argv=sys.argv[:1], verbosity=2)
