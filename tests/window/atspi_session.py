"""A private accessibility bus, and Orca on it, for the tests that read a
program with screen-reader clients (pyatspi in this process, or Orca): the
window tests against the real program and the shell tests against the probe.

`AccessibilitySession` starts a session bus (dbus-daemon) of its own and on
it the accessibility bus (at-spi-bus-launcher --launch-immediately
--a11y=1), whose bus starts the registry when first asked. The launcher is
started without DISPLAY, so that it writes no AT_SPI_BUS property on the
shared test display's root window; clients find the bus through the
session bus's org.a11y.Bus instead. `environment` is what a program started
on these buses needs. `start_orca` starts Orca with preferences of its own
whose speech server (tests/shell/silent_speech_server.py) speaks nothing:
Orca logs each utterance ("SPEECH OUTPUT: '...'") in its debug log, which
`OrcaLog` reads. Needs Debian's /usr/bin/python3 for pyatspi.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SHELL_TESTS = os.path.join(os.path.dirname(HERE), "shell")
sys.path.insert(0, HERE)
import tessavo_window as tw  # noqa: E402

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"
# Set by `run_window_test` for the run of a window test.
SESSION = None


def missing_packages():
    """The Debian packages the session needs that are not installed."""
    missing = []
    if shutil.which("dbus-daemon") is None:
        missing.append("dbus-daemon")
    if not (os.path.exists(LAUNCHER) and os.path.exists(REGISTRY)):
        missing.append("at-spi2-core")
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        import pyatspi  # noqa: F401
    except (ImportError, ValueError):
        missing.append("python3-pyatspi")
    return missing


def die_with_parent():
    """In a child before exec: ends the child when the test process dies,
    even when it is killed (a timeout), so no bus outlives the test."""
    import ctypes
    pr_set_pdeathsig = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


def start_session_bus(env, config=None):
    """A dbus-daemon for `env`, with the standard session configuration or
    the file `config`; returns (process, address)."""
    args = ["dbus-daemon", "--nofork", "--print-address=1"]
    args += ["--config-file=" + config] if config else ["--session"]
    bus = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           preexec_fn=die_with_parent)
    address = bus.stdout.readline().strip()
    if not address:
        tw.stop_process(bus)
        raise RuntimeError("dbus-daemon gave no address")
    return bus, address


class AccessibilitySession:
    """With `display` false, neither the programs started on the buses nor
    this process see a display, so no client can read a bus address from an
    X root window."""

    def __init__(self, display=True):
        self.work = tempfile.mkdtemp(prefix="tessavo-a11y-")
        self.processes = []
        env = dict(os.environ)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        if not display:
            env.pop("DISPLAY", None)
        # The launcher puts the accessibility bus's socket here.
        env["XDG_RUNTIME_DIR"] = self.work
        try:
            bus, env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(env)
        except RuntimeError:
            self.close()
            raise
        self.processes.append(bus)
        self.environment = env
        launcher_env = dict(env)
        launcher_env.pop("DISPLAY", None)
        self.processes.append(subprocess.Popen([LAUNCHER, "--launch-immediately", "--a11y=1"], env=launcher_env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                               preexec_fn=die_with_parent))
        # This process is a client too: libatspi reads the session bus from
        # the environment when it first connects.
        self.saved_environment = dict(os.environ)
        os.environ.update({k: env[k] for k in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        if not display:
            os.environ.pop("DISPLAY", None)
        if not self.wait_for_name("org.a11y.Bus"):
            self.close()
            raise RuntimeError("at-spi-bus-launcher never took org.a11y.Bus")

    def wait_for_name(self, name, timeout=10.0):
        """Whether `name` gets an owner on the session bus within `timeout`
        (asking before the launcher took its name would start a second one)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            owner = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                env=self.environment, capture_output=True, text=True)
            if "boolean true" in owner.stdout:
                return True
            time.sleep(0.02)
        return False

    def close(self):
        for process in reversed(self.processes):
            tw.stop_process(process)
        self.processes = []
        if hasattr(self, "saved_environment"):
            os.environ.clear()
            os.environ.update(self.saved_environment)
        shutil.rmtree(self.work, ignore_errors=True)


def run_window_test(test_module_name, programs=()):
    """The entry of the window tests that read the real program on the
    session's buses: exits 77, the skip status, on a display without the
    packages or `programs` they need, and otherwise runs the test through
    `tw.run_main` with `SESSION` open."""
    global SESSION
    missing = missing_packages() + [name for name in programs if shutil.which(name) is None]
    if missing and os.environ.get("DISPLAY"):
        print("skipped: missing " + ", ".join(missing))
        return 77
    if not os.environ.get("DISPLAY"):
        return tw.run_main(test_module_name, tools=("xclip",))
    SESSION = AccessibilitySession()
    try:
        return tw.run_main(test_module_name, tools=("xclip",))
    finally:
        SESSION.close()
        SESSION = None


def load_pyatspi():
    """pyatspi, imported once the session's bus is in the environment."""
    import pyatspi
    return pyatspi


def pump(predicate, timeout=5.0):
    """Runs this process's GLib main context, where pyatspi delivers events,
    until `predicate()` holds or `timeout` passes; returns its last value."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.iteration(False):
            pass
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.005)


class EventLog:
    """pyatspi events of the given types while in a `with` block, as
    (type, source name, detail1)."""

    def __init__(self, pyatspi, *types):
        self.pyatspi = pyatspi
        self.types = types
        self.events = []

    def __enter__(self):
        self.pyatspi.Registry.registerEventListener(self._take, *self.types)
        return self

    def __exit__(self, *exc):
        self.pyatspi.Registry.deregisterEventListener(self._take, *self.types)

    def _take(self, event):
        try:
            name = event.source.name
        except Exception:  # a source gone by the time the event is read
            name = None
        self.events.append((event.type, name, event.detail1))

    def names(self, type_prefix, detail1=None):
        """The source names of the events of `type_prefix`, in order."""
        return [name for kind, name, detail in self.events
                if kind.startswith(type_prefix) and (detail1 is None or detail == detail1)]


# --- Orca ----------------------------------------------------------------------

# "SPEECH OUTPUT: 'text'", then the voice's name and its settings when not
# the default voice's.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?:\{[^{}]*\})?\s*$")

# Orca's preferences: the silent speech server and nothing else to drive.
ORCA_SETTINGS = {
    "general": {
        "speechServerFactory": "silent_speech_server",
        "speechServerInfo": None,
        "enableSpeech": True,
        "enableBraille": False,
        "enableBrailleMonitor": False,
        "enableSpeechMonitor": False,
    },
    "profiles": {"default": {"profile": ["Default", "default"]}},
    "pronunciations": {},
    "keybindings": {},
}


class OrcaLog:
    """The utterances in Orca's debug log, read as Orca writes them."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = ""
        self.spoken = []

    def read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8", errors="replace") as f:
            f.seek(self.offset)
            self.pending += f.read()
            self.offset = f.tell()
        *lines, self.pending = self.pending.split("\n")
        for line in lines:
            match = SPOKEN.search(line)
            if match:
                self.spoken.append(match.group(1))

    def wait_for(self, utterance, since, timeout=10.0):
        """Whether Orca said `utterance` after its first `since` utterances."""
        deadline = time.monotonic() + timeout
        while True:
            self.read()
            if utterance in self.spoken[since:]:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


def start_orca(environment, work, log_name):
    """Orca on the buses of `environment`, its preferences in `work` and its
    debug log `log_name` there; returns (process, its OrcaLog). Stop it
    (tw.stop_process) before the program and the buses, or it hangs on its
    way out."""
    prefs = os.path.join(work, "orca-prefs")
    os.makedirs(prefs, exist_ok=True)
    shutil.copy(os.path.join(SHELL_TESTS, "silent_speech_server.py"), prefs)
    with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
        json.dump(ORCA_SETTINGS, f)
    log = OrcaLog(os.path.join(work, log_name))
    # English role names, whatever the machine's locale.
    env = dict(environment, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("LANGUAGE", None)
    orca = subprocess.Popen(["orca", "-u", prefs, "--debug-file", log.path], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    return orca, log
