"""The life cycle of Wine in the tests: its environment, booting a prefix, an X display, the
prefix's wineserver. scripts/wine-run, scripts/wine-stop, tests/e2e/run_scenario.py and
bench/run all start and end Wine through these functions.

  prefix   a Wine prefix of one of two kinds: "win32", a 32-bit Windows, or "win64", a 64-bit
           Windows that runs the 32-bit programs under WoW64 (wine64 beside wine32). Booted once
           under the lock PREFIX.lock with the tests' settings (no crash dialog, unmanaged windows)
           and marked PREFIX/.ready: the build root's wineprefix (or $WINEPREFIX) of wine-run, and
           the e2e template, which run_scenario.py copies (with hard links) into a fresh prefix
           for each scenario. A build root holds one of each per kind (kind_path).
  display  the caller's DISPLAY, else an Xvfb that chooses a free display itself (-displayfd).
           Either one per prefix, shared by all of its programs and left running for the next
           ones (PREFIX.xvfb.pid, PREFIX.display; wine-run), or one per run that ends with its
           runner (run_scenario.py, bench/run).
  server   the prefix's wineserver, started before its first program with no pipe of the
           caller's (ctest waits until every holder of a test's output pipe has ended), lingering
           a few seconds after its last program; ended with wineserver -k.
Every server and Xvfb is ended by whoever started it: run_scenario.py when its scenario ends,
scripts/wine-stop for the per-prefix ones once the win32 tier has run.
Wine refuses a prefix under the other kind's WINEARCH, so every environment names the prefix's
own (wine_env).
"""
import ctypes
import errno
import fcntl
import os
import shutil
import signal
import subprocess
from contextlib import contextmanager
from pathlib import Path

# The variables every Wine program of the tests runs with. WINEDEBUG and WINEDLLOVERRIDES are
# defaults that the caller's environment overrides.
WINE_ENV = {
    "WINEARCH": "win32",
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono and Gecko prompts
}
CALLER_MAY_SET = ("WINEDEBUG", "WINEDLLOVERRIDES")

# The prefix kinds (WINEARCH): a 32-bit Windows, and a 64-bit one with WoW64.
PREFIX_KINDS = ("win32", "win64")

# The Program Files folder of a 32-bit program in each kind of prefix: the value of ProgramFilesDir
# in the registry's 32-bit view, which a 64-bit Windows keeps apart for its 32-bit programs.
PROGRAM_FILES_32 = {"win32": r"C:\Program Files", "win64": r"C:\Program Files (x86)"}


def kind_path(path, kind):
    """The place of `path`'s prefix (or its run folder) of that kind: `path` itself for win32,
    path-win64 for win64, so that both kinds live side by side in one build root."""
    return str(path) if kind == "win32" else f"{path}-{kind}"


def prefix_kind(prefix):
    """The kind that the prefix's registry records (its "#arch=" line), or None before its boot."""
    try:
        with open(Path(prefix) / "system.reg", encoding="latin-1") as registry:
            for line in registry:
                if line.startswith("#arch="):
                    return line.strip()[len("#arch="):]
    except OSError:
        pass
    return None


# The exit code of `wineserver -p` when the prefix's server is already running.
SERVER_RUNNING = 2


class WineError(Exception):
    pass


class CannotRun(WineError):
    """This machine cannot run Wine, or not the kind of prefix asked for. The tests and benchmark
    parts that need it skip: their runners exit with SKIPPED, which ctest counts as skipped."""


class No32BitPrograms(CannotRun):
    """The machine does not run 32-bit x86 programs (a kernel without 32-bit support, as in some
    virtual machines), so wine32 cannot start."""


class NoWine64(CannotRun):
    """A win64 prefix was asked for where 64-bit Wine cannot run: wine64 is not installed, or the
    machine does not run x86-64 programs."""


SKIPPED = 77

# A 32-bit x86 program that wine32's packages bring: Debian's i386 dynamic loader.
I386_PROGRAM = "/lib/ld-linux.so.2"


# Debian's 64-bit Wine loader (package wine64), which a win64 prefix needs beside wine32's.
WINE64_LOADER = "/usr/lib/wine/wine64"

# Once tried, per program: None where it starts, else the OSError that refused it.
_start_errors = {}


def start_error(program):
    """The OSError with which `program --version` does not start here, or None (tried once a
    process)."""
    if program not in _start_errors:
        try:
            subprocess.run([program, "--version"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            _start_errors[program] = None
        except OSError as error:
            _start_errors[program] = error
    return _start_errors[program]


def check_32bit_programs():
    """Raises No32BitPrograms when the kernel refuses to start a 32-bit x86 program."""
    error = start_error(I386_PROGRAM)
    if error is None or isinstance(error, FileNotFoundError):
        return  # runs, or not installed: wine itself says what is missing
    if error.errno != errno.ENOEXEC:
        raise error
    raise No32BitPrograms(f"this machine does not run 32-bit x86 programs ({I386_PROGRAM}: "
                          f"{error.strerror}), so wine32 cannot start")


def check_prefix_kind(kind):
    """Raises CannotRun when this machine cannot run a prefix of `kind`: every kind needs 32-bit
    programs (the programs under test are 32-bit), win64 also the 64-bit Wine loader."""
    if kind not in PREFIX_KINDS:
        raise WineError(f"unknown prefix kind {kind!r} (one of {', '.join(PREFIX_KINDS)})")
    check_32bit_programs()
    error = start_error(WINE64_LOADER) if kind == "win64" else None
    if isinstance(error, FileNotFoundError):
        raise NoWine64(f"no win64 prefix: {WINE64_LOADER} is missing (Debian's package wine64)")
    if error:
        raise NoWine64(f"no win64 prefix: {WINE64_LOADER} does not start here: {error.strerror}")


def wine_env(prefix, display=None, kind=None):
    """The caller's environment with the Wine variables for `prefix` (and `display` when given);
    Debian's own binaries first on PATH. WINEARCH is `kind`, else the kind the prefix records,
    else win32: Wine refuses a prefix of the other kind."""
    env = dict(os.environ)
    env.update({name: value for name, value in WINE_ENV.items()
                if not (name in CALLER_MAY_SET and os.environ.get(name))})
    env["WINEARCH"] = kind or prefix_kind(prefix) or "win32"
    env["WINEPREFIX"] = str(prefix)
    env["PATH"] = "/usr/bin:/bin:" + env.get("PATH", "")
    if display:
        env["DISPLAY"] = display
    return env


def quiet(args, env, timeout=120):
    """Runs a helper command with no input and its output discarded; its exit code."""
    return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout, check=False).returncode


@contextmanager
def locked(path):
    """Holds an exclusive flock on the file `path` (created when missing). The lock's file is
    not inherited by the programs started meanwhile (subprocess closes it for them)."""
    with open(path, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def boot_prefix(prefix, finish=None, kind="win32"):
    """Makes `prefix` a booted prefix of `kind` with Wine's crash dialog off (a crash exits instead
    of waiting) and unmanaged windows (no 2 s wait when a window hides without a window manager),
    once: under PREFIX.lock, so parallel callers wait for one boot, and only when PREFIX/.ready
    is missing. A ready prefix of the other kind is an error (nothing is deleted). finish(prefix),
    when given, runs after the boot, before the prefix is marked ready. Boots with no display."""
    check_prefix_kind(kind)
    prefix = Path(prefix)
    prefix.parent.mkdir(parents=True, exist_ok=True)
    with locked(f"{prefix}.lock"):
        if (prefix / ".ready").exists():
            found = prefix_kind(prefix) or "win32"
            if found != kind:
                raise WineError(f"{prefix} is a {found} prefix, not {kind}")
            return
        shutil.rmtree(prefix, ignore_errors=True)
        env = wine_env(prefix, kind=kind)
        env.pop("DISPLAY", None)
        quiet(["wineboot", "-i"], env, timeout=300)
        quiet(["wineserver", "-w"], env)
        quiet(["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
               "/t", "REG_DWORD", "/d", "0", "/f"], env)
        quiet(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
               "/d", "N", "/f"], env)
        quiet(["wineserver", "-w"], env)
        if finish:
            finish(prefix)
        (prefix / ".ready").touch()


def start_server(env, linger):
    """Starts the wineserver of env's prefix to outlive its last program by `linger` seconds,
    and when it was not running yet, one program, which starts Wine's background processes
    (services, explorer...): both with no pipe of the caller's. Under PREFIX.lock, so that a
    program started in parallel finds those processes already up."""
    with locked(env["WINEPREFIX"] + ".lock"):
        if quiet(["wineserver", f"-p{linger}"], env) != SERVER_RUNNING:
            quiet(["wine", "cmd.exe", "/c", "exit", "0"], env)


def stop_server(env):
    """Ends the wineserver of env's prefix and every program of it, and waits until it has ended."""
    quiet(["wineserver", "-k"], env, timeout=30)
    quiet(["wineserver", "-w"], env, timeout=30)


def end_with_parent():
    """In the child before exec: SIGTERM when its parent dies, even by SIGKILL (a ctest timeout)."""
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def start_xvfb(detached=False):
    """An Xvfb (1024x768x24) on a free display: (process, ":N").

    Xvfb chooses the display itself and writes its number to the -displayfd pipe once it serves
    it, so parallel starts never share one. It ends with its parent, unless `detached`: then it
    runs in a session of its own and outlives its starter (ended by process id)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            pass_fds=(write_end,), start_new_session=detached,
                            preexec_fn=None if detached else end_with_parent)
    os.close(write_end)
    with os.fdopen(read_end) as said:
        answer = said.readline().strip()
    if not answer.isdigit():
        xvfb.kill()
        xvfb.wait()
        raise WineError("Xvfb did not start")
    return xvfb, f":{answer}"


def stop_xvfb(xvfb):
    """Ends an Xvfb of start_xvfb() and waits for it."""
    xvfb.terminate()
    try:
        xvfb.wait(timeout=10)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait()


def running(pid):
    try:
        os.kill(pid, 0)
        return True
    except (OSError, ValueError):
        return False


def read_text(path):
    try:
        return Path(path).read_text().strip()
    except OSError:
        return ""


def prefix_display(prefix):
    """The display of every program of `prefix`: the caller's DISPLAY, else the prefix's own
    Xvfb, started once (under PREFIX.display.lock) and left running; its process id is in
    PREFIX.xvfb.pid and its display number in PREFIX.display."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    with locked(f"{prefix}.display.lock"):
        pid, number = read_text(f"{prefix}.xvfb.pid"), read_text(f"{prefix}.display")
        if pid.isdigit() and running(int(pid)) and number.isdigit():
            return f":{number}"
        xvfb, display = start_xvfb(detached=True)
        Path(f"{prefix}.xvfb.pid").write_text(f"{xvfb.pid}\n")
        Path(f"{prefix}.display").write_text(display[1:] + "\n")
        return display


def prefix_ready(prefix, kind="win32"):
    """Readies a prefix of `kind` that many programs share (wine-run's): its display, the boot
    once, its server up for 30 s after its last program. Returns the environment to run its
    programs in."""
    check_prefix_kind(kind)
    display = prefix_display(prefix)
    boot_prefix(prefix, kind=kind)
    env = wine_env(prefix, display, kind)
    start_server(env, 30)
    return env


def pid_files(root):
    """The PREFIX.xvfb.pid files under `root`; prefixes themselves are not searched."""
    for folder, folders, files in os.walk(root):
        folders[:] = [name for name in folders if not (Path(folder) / name / "dosdevices").exists()]
        yield from (Path(folder) / name for name in files if name.endswith(".xvfb.pid"))


def stop_prefixes(root):
    """Ends what prefix_ready() left running under the folder `root`: each prefix's wineserver
    and Xvfb (found by their PREFIX.xvfb.pid files)."""
    for pidfile in pid_files(root):
        prefix = str(pidfile)[:-len(".xvfb.pid")]
        if Path(prefix).is_dir():
            stop_server(wine_env(prefix))
        pid = read_text(pidfile)
        if pid.isdigit() and running(int(pid)):
            os.kill(int(pid), signal.SIGTERM)
        pidfile.unlink(missing_ok=True)
        Path(f"{prefix}.display").unlink(missing_ok=True)
