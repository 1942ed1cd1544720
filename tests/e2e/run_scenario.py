#!/usr/bin/python3
"""Runs one e2e scenario: a fresh Wine prefix, the medium on C:, Xvfb, the Windows-side driver.

  run_scenario.py --root BUILD_ROOT --driver e2e_driver.exe --media DIR|--medium DIR|--iso FILE
                  --file FILE.scn --name NAME --out DIR [--display :N] [--keep]
                  [--prefix-kind win32|win64]

BUILD_ROOT holds the template prefix of each kind (BUILD_ROOT/e2e-template for win32, the
default, and BUILD_ROOT/e2e-template-win64, a 64-bit Windows that runs the installer under
WoW64), made once under a lock. The scenario gets OUT/prefix, a copy of it, with the medium
DIR/NAME of its `medium NAME` step (DIR/default without one) copied to C:\\Medium with its times,
and the volume label and serial of its `label` / `serial` steps (Wine reads them when its server
starts). With --iso the CD image's files are extracted to OUT/cdrom, which becomes drive D: with
the image's volume label (the one Windows reads), and the installer runs from there. Every path
may be relative. The driver learns the Program Files folder of a 32-bit program in that kind of
prefix from E2E_PROGRAM_FILES (the scenarios' {programfiles}).
Xvfb is started on a free display and stopped when the run ends, unless --display names a
display to use (the demo with a user at the screen); Wine is started and ended by
scripts/wine_life.py. Screenshots the driver saves as BMP are turned into PNG. The prefix is
deleted after a passing run unless --keep.
The run's wall time ends its output ("e2e: wall time S s, driver D s") and is kept in
OUT/wall-time (seconds).
Exit code: the driver's (0 pass, 1 a step failed, 2 bad scenario), 3 when the run timed out.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import wine_life  # noqa: E402
from wine_life import WINE_ENV  # noqa: E402,F401  (the variables, which a caller may extend)


def windows_path(path):
    """The path under Wine's Z: drive, which maps the Unix root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def split_words(line):
    """Words of a scenario line, as the driver splits them (quotes with "" for a quote, # comments)."""
    words, i = [], 0
    while i < len(line):
        c = line[i]
        if c in " \t\r\n":
            i += 1
            continue
        if c == "#":
            break
        word = ""
        if c == '"':
            i += 1
            while True:
                if i >= len(line):
                    raise ValueError("unterminated quote: " + line)
                if line[i] == '"':
                    if line[i + 1:i + 2] == '"':
                        word += '"'
                        i += 2
                        continue
                    i += 1
                    break
                word += line[i]
                i += 1
        else:
            while i < len(line) and line[i] not in " \t\r\n":
                word += line[i]
                i += 1
        words.append(word)
    return words


def host_steps(scenario_file, name):
    """The steps of scenario `name` that act before Wine starts: {verb: argument}."""
    found, inside, steps = False, False, {}
    for line in Path(scenario_file).read_text(encoding="latin-1").splitlines():
        words = split_words(line)
        if not words:
            continue
        if words[0] == "scenario":
            inside = len(words) > 1 and words[1] == name
            found = found or inside
        elif inside and words[0] in ("label", "serial", "medium", "fails-with") and len(words) == 2:
            steps[words[0]] = words[1]
    if not found:
        sys.exit(f"e2e: no scenario {name} in {scenario_file}")
    return steps


def ensure_template(root, kind="win32"):
    """BUILD_ROOT/e2e-template (of `kind`): a prefix booted by wine_life.boot_prefix (once,
    under its lock), with the listing of its shared files (MANIFEST)."""
    template = Path(wine_life.kind_path(Path(root) / "e2e-template", kind))
    wine_life.boot_prefix(template, finish=write_manifest, kind=kind)
    return template


MANIFEST = ".e2e-shared-files"


def write_manifest(template):
    (template / MANIFEST).write_text(json.dumps(shared_files(template)))


def shared_files(prefix):
    """{path: [size, mtime in ns]} of every file in SHARED_FOLDERS."""
    listing = {}
    for shared in SHARED_FOLDERS:
        for folder, _, files in os.walk(Path(prefix) / shared):
            for name in files:
                path = Path(folder) / name
                if path.is_file() and not path.is_symlink():
                    info = path.stat()
                    listing[path.relative_to(prefix).as_posix()] = [info.st_size, info.st_mtime_ns]
    return listing


def check_template_intact(template, prefix):
    """Names the shared files that something wrote into in place (changing the template as well)
    and has the template made afresh next time; empty when there are none."""
    try:
        manifest = json.loads((template / MANIFEST).read_text())
    except (OSError, ValueError):
        return []
    changed = [path for path, (size, mtime) in shared_files(prefix).items()
               if path in manifest and (Path(prefix) / path).stat().st_nlink > 1
               and manifest[path] != [size, mtime]]
    if changed:
        (template / ".ready").unlink(missing_ok=True)
    return changed


# Folders of the prefix that no one writes into: Wine's own DLLs and programs (about 570 MB; a
# win64 prefix keeps its 32-bit ones in syswow64).
SHARED_FOLDERS = ("drive_c/windows/system32", "drive_c/windows/syswow64", "drive_c/windows/winsxs")


def copy_prefix(template, prefix):
    """A prefix of its own for the scenario: a copy of the template in which the files of
    SHARED_FOLDERS are hard links to the template's (made in a moment, deleted in a moment)
    and everything else is copied. The driver's steps that write a file replace a linked file
    rather than write into it, so the template never changes."""
    subprocess.run(["cp", "-al", str(template), str(prefix)], check=True)
    for folder, _, files in os.walk(prefix):
        relative = Path(folder).relative_to(prefix).as_posix()
        if any(relative == shared or relative.startswith(shared + "/") for shared in SHARED_FOLDERS):
            continue
        for name in files:
            path = Path(folder) / name
            if path.is_symlink() or not path.is_file():
                continue
            private = path.with_name(name + ".e2e-copy")
            shutil.copy2(path, private)
            os.replace(private, path)


CD_DRIVE = "d:"


def mount_image(image, out, prefix):
    """The CD image's files, extracted to OUT/cdrom with their times, as drive D: of the prefix
    with the image's volume label; returns the drive as the driver names the medium's folder."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
    import medium_image
    folder = Path(out) / "cdrom"
    subprocess.run(["xorriso", "-osirrox", "on", "-indev", str(image), "-extract", "/", str(folder)],
                   check=True, capture_output=True)
    for path in [folder, *folder.iterdir()]:
        path.chmod(path.stat().st_mode | 0o200)  # so that the run's folder can be removed
    labels = medium_image.volume_labels(image)
    label = labels.joliet if labels.joliet is not None else labels.primary
    (folder / ".windows-label").write_text(label + "\n", encoding="latin-1")
    drive = Path(prefix) / "dosdevices" / CD_DRIVE
    drive.unlink(missing_ok=True)
    drive.symlink_to(folder)
    print(f"e2e: {image} on {CD_DRIVE.upper()} with the label {label!r}")
    return CD_DRIVE.upper()


def copy_medium(medium, prefix):
    """The medium to C:\\Medium with every file's time kept (README.TXT must keep SETUP.exe's)."""
    target = Path(prefix) / "drive_c" / "Medium"
    shutil.copytree(medium, target, copy_function=shutil.copy2, dirs_exist_ok=True)


def bmp_to_png(out):
    try:
        from PIL import Image
    except ImportError:
        return
    for bmp in Path(out).glob("*.bmp"):
        with Image.open(bmp) as image:
            image.save(bmp.with_suffix(".png"), optimize=True)
        bmp.unlink()


def stop_on_signal(number, frame):
    """SIGTERM ends the run as Ctrl-C does: through the clean-up of run()."""
    raise KeyboardInterrupt


def report_wall_time(out, started, driver_seconds):
    """The line that ends the run's output, and OUT/wall-time for whoever gathers them."""
    seconds = time.monotonic() - started
    (out / "wall-time").write_text(f"{seconds:.2f}\n")
    print(f"e2e: wall time {seconds:.1f} s, driver {driver_seconds:.1f} s")


def run(args):
    started = time.monotonic()
    out = Path(args.out).resolve()
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    steps = host_steps(args.file, args.name)

    template = ensure_template(args.root, args.prefix_kind)
    prefix = out / "prefix"
    copy_prefix(template, prefix)
    drive_c = prefix / "drive_c"
    if "label" in steps:
        (drive_c / ".windows-label").write_text(steps["label"] + "\n", encoding="latin-1")
    if "serial" in steps:
        (drive_c / ".windows-serial").write_text(steps["serial"] + "\n")
    medium_folder = r"C:\Medium"
    if getattr(args, "iso", None):  # callers that build their own arguments may leave it out
        medium_folder = mount_image(args.iso, out, prefix)
    else:
        medium = Path(args.medium) if args.medium else Path(args.media) / steps.get("medium", "default")
        if not (medium / "SETUP.exe").exists():
            sys.exit(f"e2e: no medium {medium}")
        copy_medium(medium, prefix)

    try:
        xvfb, display = (None, args.display) if args.display else wine_life.start_xvfb()
    except wine_life.WineError as error:
        sys.exit(f"e2e: {error}")
    env = wine_life.wine_env(prefix, display, args.prefix_kind)
    env["E2E_PROGRAM_FILES"] = wine_life.PROGRAM_FILES_32[args.prefix_kind]
    code = 3
    driver_seconds = 0.0
    try:
        # It outlives its last program by 10 s only, should this runner be killed.
        wine_life.start_server(env, 10)
        with open(out / "driver.log", "w") as log:
            driver_started = time.monotonic()
            driver = subprocess.Popen(
                ["wine", args.driver, windows_path(args.file), args.name, windows_path(out), medium_folder],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            try:
                code = driver.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                driver.kill()
                driver.wait()
                log.write(f"e2e: FAIL {args.name}: timed out after {args.timeout} s\n")
            driver_seconds = time.monotonic() - driver_started
    finally:
        wine_life.stop_server(env)
        if xvfb:
            wine_life.stop_xvfb(xvfb)
    changed = check_template_intact(template, prefix)
    if changed:
        with open(out / "driver.log", "a") as log:
            log.write("e2e: FAIL: written in place, although shared with the template prefix (which is"
                      " made afresh next time): " + ", ".join(changed) + "\n")
    bmp_to_png(out)
    log = (out / "driver.log").read_text(encoding="latin-1", errors="replace")
    sys.stdout.write(log)
    if "fails-with" in steps:
        # A scenario of the harness's self-test: its failure, with that text, is the pass.
        expected = steps["fails-with"]
        failed_as_expected = code == 1 and any(expected in line for line in log.splitlines())
        print(f"e2e: {'PASS' if failed_as_expected else 'FAIL'}: expected a failure with {expected!r}")
        code = 0 if failed_as_expected else 1
    if changed:
        code = 1
    if code == 0 and not args.keep:
        shutil.rmtree(prefix, ignore_errors=True)
    elif code != 0:
        print(f"e2e: the log, the screenshots and the prefix are in {out}")
    report_wall_time(out, started, driver_seconds)
    return code


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the build root (holds the template prefix)")
    parser.add_argument("--driver", required=True, help="e2e_driver.exe")
    parser.add_argument("--media", help="folder of media, each copied to C:\\Medium by name")
    parser.add_argument("--medium", help="this medium, whatever the scenario names")
    parser.add_argument("--iso", help="this CD image, on drive D: with its label, whatever the scenario names")
    parser.add_argument("--file", required=True, help="the scenario file")
    parser.add_argument("--name", required=True, help="the scenario")
    parser.add_argument("--out", required=True, help="output folder (emptied first)")
    parser.add_argument("--display", help="use this X display instead of starting Xvfb")
    parser.add_argument("--keep", action="store_true", help="keep the prefix after a passing run")
    parser.add_argument("--timeout", type=int, default=300, help="seconds for the whole run")
    parser.add_argument("--prefix-kind", choices=wine_life.PREFIX_KINDS, default="win32",
                        help="win32, or win64: a 64-bit Windows that runs the installer under WoW64")
    signal.signal(signal.SIGTERM, stop_on_signal)
    args = parser.parse_args()
    for name in ("root", "driver", "media", "medium", "iso", "file", "out"):
        if getattr(args, name):
            setattr(args, name, str(Path(getattr(args, name)).resolve()))
    try:
        sys.exit(run(args))
    except wine_life.CannotRun as error:
        print(f"e2e: skipped: {error}")
        sys.exit(wine_life.SKIPPED)


if __name__ == "__main__":
    main()
