"""Private buses for the tests and figures that read a program with
screen-reader clients: pyatspi in this process, or Orca. The probe's tests
(tests/shell) and the window tests against the real program share it.

`AccessibilitySession` starts a session bus (dbus-daemon) of its own and on
it the accessibility bus (at-spi-bus-launcher --launch-immediately
--a11y=1), whose bus starts the registry when first asked. The launcher is
started without DISPLAY, so that it writes no AT_SPI_BUS property on the
shared test display's root window; clients find the bus through the
session bus's org.a11y.Bus instead. `environment` is what a program started
on these buses needs. Every process started here ends with the test process,
even when that is killed.

`start_orca` starts Orca with preferences of its own whose speech server
(tests/shell/silent_speech_server.py) speaks nothing: Orca logs each
utterance ("SPEECH OUTPUT: '...'") in its debug log, which `OrcaLog` reads.
Needs Debian's /usr/bin/python3 for pyatspi.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import tessavo_window

HERE = os.path.dirname(os.path.abspath(__file__))
SHELL_TESTS = os.path.join(os.path.dirname(HERE), "shell")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"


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


class Daemon:
    """A process of the test's, ended with it, and stopped at the end."""

    def __init__(self, args, env, **kwargs):
        self.process = subprocess.Popen(args, env=env, preexec_fn=die_with_parent, **kwargs)

    def stop(self):
        tessavo_window.stop_process(self.process)
        if self.process.stdout:
            self.process.stdout.close()


def start_session_bus(env, config=None):
    """A dbus-daemon for `env`, with the standard session configuration or
    the file `config`; returns (daemon, address)."""
    args = ["dbus-daemon", "--nofork", "--print-address=1"]
    args += ["--config-file=" + config] if config else ["--session"]
    daemon = Daemon(args, env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.process.stdout.readline().strip()
    if not address:
        daemon.stop()
        raise RuntimeError("dbus-daemon gave no address")
    return daemon, address


def wait_for_bus_name(address, name, timeout=10.0):
    """Whether `name` gets an owner on the bus at `address` within `timeout`.
    Asking before the launcher took its name would start a second launcher
    through the bus's service activation."""
    from gi.repository import Gio, GLib
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                                         Gio.DBusCallFlags.NONE, 1000, None)
            if reply.unpack()[0]:
                return True
            time.sleep(0.02)
        return False
    finally:
        connection.close_sync(None)


class AccessibilitySession:
    """With `display` false, neither the programs started on the buses nor
    this process see a display, so no client can read a bus address from an
    X root window. This process's environment points at the buses until
    `close`, as libatspi reads it when it first connects."""

    def __init__(self, display=True):
        self.work = tempfile.mkdtemp(prefix="tessavo-a11y-")
        self.daemons = []
        self.saved_environment = dict(os.environ)
        env = dict(os.environ)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        if not display:
            env.pop("DISPLAY", None)
        # The launcher puts the accessibility bus's socket here.
        env["XDG_RUNTIME_DIR"] = self.work
        try:
            bus, env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(env)
            self.daemons.append(bus)
            self.environment = env
            launcher_env = dict(env)
            launcher_env.pop("DISPLAY", None)
            self.daemons.append(Daemon([LAUNCHER, "--launch-immediately", "--a11y=1"], launcher_env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            os.environ.clear()
            os.environ.update(env)
            if not wait_for_bus_name(env["DBUS_SESSION_BUS_ADDRESS"], "org.a11y.Bus"):
                raise RuntimeError("at-spi-bus-launcher never took org.a11y.Bus")
        except BaseException:
            self.close()
            raise

    def close(self):
        for daemon in reversed(self.daemons):
            daemon.stop()
        self.daemons = []
        os.environ.clear()
        os.environ.update(self.saved_environment)
        shutil.rmtree(self.work, ignore_errors=True)


def load_pyatspi():
    """pyatspi, imported once the session's bus is in the environment."""
    import pyatspi
    return pyatspi


def text_of(accessible):
    """The whole text of a node with the Text interface, else None."""
    try:
        return accessible.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def all_nodes(accessible):
    """`accessible` and every node below it, in tree order."""
    yield accessible
    for child in accessible:
        yield from all_nodes(child)


def application_of(pyatspi, pid):
    """The registry's application of process `pid`, or None while it lists none."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def node_named(accessible, name):
    """The first node named `name` at or below `accessible`, or None."""
    return next((each for each in all_nodes(accessible) if each.name == name), None)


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
    (type, source, detail1, detail2, any_data), with the name each source had
    then in `source_names`."""

    def __init__(self, *types):
        self.types = types
        self.events = []
        self.source_names = []

    def __enter__(self):
        load_pyatspi().Registry.registerEventListener(self._take, *self.types)
        return self

    def __exit__(self, *exc):
        load_pyatspi().Registry.deregisterEventListener(self._take, *self.types)

    def _take(self, event):
        try:
            name = event.source.name
        except Exception:  # a source gone by the time the event is read
            name = None
        self.events.append((event.type, event.source, event.detail1, event.detail2, event.any_data))
        self.source_names.append(name)

    def _matching(self, type_prefix, detail1):
        return [(event, name) for event, name in zip(self.events, self.source_names)
                if event[0].startswith(type_prefix) and detail1 in (None, event[2])]

    def find(self, type_prefix, source_name=None, detail1=None):
        """The first event of `type_prefix` (from a source of that name, with
        that detail1), or None."""
        return next((event for event, name in self._matching(type_prefix, detail1)
                     if source_name in (None, name)), None)

    def names(self, type_prefix, detail1=None):
        """The source names of the events of `type_prefix`, in order."""
        return [name for _, name in self._matching(type_prefix, detail1)]


# --- Orca ----------------------------------------------------------------------

# "SPEECH OUTPUT: 'text'", then the voice's name and its settings when not
# the default voice's.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?:\{[^{}]*\})?\s*$")

# What is left of Orca's queue once it dropped events in a flood.
PRUNED = re.compile(r"EVENT MANAGER: \d+ events pruned\. New size: (\d+)")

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
    """The utterances in Orca's debug log, read as Orca writes them.

    An utterance counts as heard only once Orca has done with the events it
    had queued when it spoke. Orca speaks a new focus before it has done with
    it: it then notes the object's name as it is at that moment, and a name
    that changes in between, as a copy button's does when pressed at once, is
    taken for the one it noted and never spoken."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = ""
        self.spoken = []
        self.settled = 0  # how many of `spoken` Orca had done with
        self.processing = 0
        self.queued = 0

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
            elif line.startswith("vvvvv PROCESS "):
                self.processing += 1
            elif line.startswith("^^^^^ PROCESS "):
                self.processing = max(0, self.processing - 1)
            elif "EVENT MANAGER: Queueing " in line:
                self.queued += 1
            elif "EVENT MANAGER: Dequeued " in line:
                self.queued = max(0, self.queued - 1)
            elif (pruned := PRUNED.search(line)) is not None:  # a flood thinned out
                self.queued = int(pruned.group(1))
            if self.processing == 0 and self.queued == 0:
                self.settled = len(self.spoken)

    def heard(self):
        """The utterances Orca has done with, as far as the log tells now."""
        self.read()
        return self.spoken[:self.settled]

    def wait_for_match(self, pattern, since, timeout=10.0):
        """The first utterance after Orca's first `since` that matches the
        regular expression `pattern` in full, once heard; None when none
        comes within `timeout`."""
        deadline = time.monotonic() + timeout
        while True:
            found = next((u for u in self.heard()[since:] if re.fullmatch(pattern, u)), None)
            if found is not None or time.monotonic() >= deadline:
                return found
            time.sleep(0.02)

    def wait_for(self, utterance, since, timeout=10.0):
        """Whether Orca said `utterance` after its first `since` utterances."""
        return self.wait_for_match(re.escape(utterance), since, timeout) is not None


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


def start_orca(environment, work, log_name, presenting="Tessavo frame.", timeout=30.0):
    """Orca on the buses of `environment`, its preferences in `work` and its
    debug log `log_name` there; returns (its Daemon, its OrcaLog) once it has
    said `presenting`, as it does of the active window when it starts. Stop
    it before the program and the buses, or it hangs on its way out.

    Orca allows one instance per user and quits at once when it finds
    another: another test's, which may have started after this one looked.
    It is then started again once that one has ended."""
    prefs = os.path.join(work, "orca-prefs")
    os.makedirs(prefs, exist_ok=True)
    shutil.copy(os.path.join(SHELL_TESTS, "silent_speech_server.py"), prefs)
    with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
        json.dump(ORCA_SETTINGS, f)
    # English role names, whatever the machine's locale.
    env = dict(environment, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("LANGUAGE", None)
    output = os.path.join(work, log_name + ".out")
    others_deadline = time.monotonic() + 180
    while True:
        while other_orcas() and time.monotonic() < others_deadline:
            time.sleep(0.5)
        log = OrcaLog(os.path.join(work, log_name))
        with open(output, "w") as out:
            orca = Daemon(["orca", "-u", prefs, "--debug-file", log.path], env, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while orca.process.poll() is None and time.monotonic() < deadline:
            if log.wait_for(presenting, 0, timeout=0.2):
                return orca, log
        orca.stop()
        with open(output, encoding="utf-8", errors="replace") as out:
            said = out.read()
        if "Another screen reader process" in said and time.monotonic() < others_deadline:
            continue
        raise RuntimeError(f"Orca never said {presenting!r}; it said {log.spoken} and wrote {said!r}")
