#!/usr/bin/env python3
"""tools/check-medium against small media, each with one fault, and against CD images written by
tools/make-medium --iso (given relative paths): each fault is named in exactly one line; a sound
medium passes.

Usage: check_medium_test.py ROOT SETUP.exe MAIN_PROGRAM PASSWORD SIGNED_SETUP.exe SIGNER_CERT SCRATCH
(ROOT: the build root, whose out/host/setup-unzip check-medium runs; SIGNED_SETUP.exe: a build
signed, its stub included, by the certificate SIGNER_CERT, as signed.sh leaves them.)
"""
import os
import shutil
import subprocess
import sys
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "tools")
ROOT, SETUP, MAIN, PASSWORD, SIGNED_SETUP, SIGNER_CERT, SCRATCH = sys.argv[1:8]


def make_medium(folder, members, password=PASSWORD, setup=SETUP):
    """A medium in FOLDER: SETUP.exe, README.TXT with its time, and setup.kv of MEMBERS (stored
    name: bytes, folders allowed), deflated and encrypted by Info-ZIP zip."""
    shutil.rmtree(folder, ignore_errors=True)
    payload = folder + ".payload"
    shutil.rmtree(payload, ignore_errors=True)
    os.makedirs(folder)
    for name, data in members.items():
        path = os.path.join(payload, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    subprocess.run(["zip", "-q", "-9", "-X", "-D", "-P", password, os.path.join(folder, "setup.kv")]
                   + sorted(members), cwd=payload, check=True)
    shutil.copy(setup, os.path.join(folder, "SETUP.exe"))
    with open(os.path.join(folder, "README.TXT"), "wb") as f:
        f.write(b"Kavrin installation medium.\r\n")
    shutil.copystat(os.path.join(folder, "SETUP.exe"), os.path.join(folder, "README.TXT"))
    return folder


def sound_members():
    with open(MAIN, "rb") as f:
        return {"kavrin32.ex_": f.read(), "KAVRIN.TXT": b"Kavrin help text.\r\n" * 200}


def check_medium(medium, *options):
    result = subprocess.run([os.path.join(TOOLS, "check-medium"), "--root", ROOT, *options, medium],
                            capture_output=True, text=True)
    failures = [line for line in result.stdout.splitlines() if not line.startswith("check-medium:")]
    return result.returncode, failures, result.stdout + result.stderr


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


class CheckMedium(unittest.TestCase):
    def folder(self, name):
        return os.path.join(SCRATCH, name)

    def test_sound_medium_passes(self):
        code, failures, output = check_medium(make_medium(self.folder("sound"), sound_members()))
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
            ("no_readme", members, PASSWORD, file_missing("README.TXT"), "README.TXT: missing"),
            ("no_archive", members, PASSWORD, file_missing("setup.kv"), "setup.kv: missing"),
        ]
        for name, row_members, password, change, expected in rows:
            with self.subTest(name):
                folder = make_medium(self.folder(name), row_members, password)
                if change:
                    change(folder)
                code, failures, output = check_medium(folder)
                self.assertEqual(code, 1, output)
                self.assertEqual(len(failures), 1, output)
                alternatives = expected if isinstance(expected, tuple) else (expected,)
                self.assertTrue(any(text in failures[0] for text in alternatives), output)

    def test_signatures(self):
        broken_setup = os.path.join(SCRATCH, "broken-SETUP.exe")
        shutil.copy(SIGNED_SETUP, broken_setup)
        flip_byte(broken_setup, 0x600)  # in the code, covered by the signature
        setup_alone = os.path.join(SCRATCH, "alone-SETUP.exe")
        shutil.copy(SETUP, setup_alone)
        alone_cert = sign_alone(setup_alone, SCRATCH)
        rows = [
            # name, SETUP.exe, the certificate trusted, the one failure line (None: passes)
            ("signed", SIGNED_SETUP, SIGNER_CERT, None),
            ("broken_signature", broken_setup, SIGNER_CERT,
             "SETUP.exe: the signature does not verify (the file differs from what was signed)"),
            ("stub_unsigned", setup_alone, alone_cert, "KVSHLSTB.DLL in SETUP.exe: not signed, though SETUP.exe is"),
        ]
        for name, setup, ca, expected in rows:
            with self.subTest(name):
                code, failures, output = check_medium(
                    make_medium(self.folder(name), sound_members(), setup=setup), "--ca", ca)
                self.assertEqual((code, len(failures)), (1, 1) if expected else (0, 0), output)
                if expected:
                    self.assertIn(expected, failures[0])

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


if __name__ == "__main__":
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    unittest.main(argv=sys.argv[:1], verbosity=2)
