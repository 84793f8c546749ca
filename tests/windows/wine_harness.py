"""What the Windows tests that drive programs under Wine share: one wineserver
for the whole test, programs started through a launcher script, windows
found among the hidden ones Wine makes, and registry edits with `wine reg`.

These tests run alone (CTest RUN_SERIAL) in the build tree's prefix, so the
wineserver `wine_session` ends at the start and the close is only ever theirs.
"""

import contextlib
import os
import stat
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests", "window"))
import tessavo_window as tw  # noqa: E402


@contextlib.contextmanager
def wine_session():
    """A persistent wineserver with the prefix's services started: without
    it the server ends 3 s after each program and every `wine reg` or start
    boots Wine again (five seconds instead of half a second), and services
    started by a program would inherit and hold open its output pipes."""
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-k"], timeout=60, **quiet)
    subprocess.run(["wineserver", "-w"], timeout=60, **quiet)
    subprocess.run(["wineserver", "-p"], timeout=60, check=True, **quiet)
    subprocess.run(["wine", "reg", "query", r"HKCU\Control Panel"], timeout=120, **quiet)
    try:
        yield
    finally:
        subprocess.run(["wineserver", "-k"], timeout=60, **quiet)


def launcher(directory, exe, name=None):
    """A script that execs Wine on `exe`, so that the harness starts it as one
    program: Wine keeps the process id, which finds its window."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, (name or os.path.basename(exe)) + ".sh")
    with open(path, "w") as script:
        script.write(f'#!/bin/sh\nexec wine "{exe}" "$@"\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class WineProgram(tw.Program):
    """A program under Wine. Wine also makes hidden windows for it (the
    IME's, GLFW's message window); its own is the visible one titled Tessavo.
    Standard error goes to a file: Wine processes the program starts (the
    desktop, the clipboard manager) inherit it and outlive the program, so a
    pipe would never reach its end."""

    def __init__(self, *args, **options):
        self.stderr_file = tempfile.TemporaryFile()
        super().__init__(*args, stderr=self.stderr_file, **options)

    def stop(self):
        """Ends the process as Program.stop does; returns its standard error."""
        super().stop()
        self.stderr_file.seek(0)
        stderr = self.stderr_file.read()
        self.stderr_file.close()
        return stderr

    def find_window(self):
        if self.window is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", "^Tessavo$"], capture_output=True, text=True, timeout=10)
            ids = found.stdout.split()
            self.window = int(ids[0]) if ids else None
        return self.window


def wine_reg(*args, check=True):
    """`wine reg` with `args`. A change the tool refuses is asked again, twice
    at most: under load Wine's reg.exe now and then ends with status 1 and
    nothing done, while the program under test has no part in that step."""
    for attempt in range(3):
        done = subprocess.run(["wine", "reg", *args], capture_output=True, text=True, timeout=60)
        if done.returncode == 0 or not check:
            return done
        time.sleep(0.5)
    raise subprocess.CalledProcessError(done.returncode, done.args, done.stdout, done.stderr)


def set_dword(key, name, value):
    wine_reg("add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")


def set_string(key, name, value):
    wine_reg("add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f")


def query_value(key, name):
    """The value's data as `wine reg query` prints it, or None when it is not set."""
    out = wine_reg("query", key, "/v", name, check=False)
    if out.returncode != 0:
        return None
    for line in out.stdout.splitlines():
        fields = line.split(None, 2)
        if len(fields) >= 2 and fields[0] == name and fields[1].startswith("REG_"):
            return fields[2] if len(fields) == 3 else ""
    return None


def delete_value(key, name):
    wine_reg("delete", key, "/v", name, "/f", check=False)
