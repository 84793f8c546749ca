"""A private accessibility bus for the window tests that read the real
program with screen-reader clients (pyatspi in this process, or Orca).

`AccessibilitySession` starts a session bus (dbus-daemon) of its own and on
it the accessibility bus (at-spi-bus-launcher --launch-immediately
--a11y=1), whose bus starts the registry when first asked. The launcher is
started without DISPLAY, so that it writes no AT_SPI_BUS property on the
shared test display's root window; clients find the bus through the
session bus's org.a11y.Bus instead. `environment` is what a program started
on these buses needs. Needs Debian's /usr/bin/python3 for pyatspi.
"""

import os
import shutil
import subprocess
import tempfile
import time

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


class AccessibilitySession:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="tessavo-a11y-")
        self.processes = []
        env = dict(os.environ)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        # The launcher puts the accessibility bus's socket here.
        env["XDG_RUNTIME_DIR"] = self.work
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            self.close()
            raise RuntimeError("dbus-daemon gave no address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.environment = env
        launcher_env = dict(env)
        launcher_env.pop("DISPLAY", None)
        self.processes.append(subprocess.Popen([LAUNCHER, "--launch-immediately", "--a11y=1"], env=launcher_env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # This process is a client too: libatspi reads the session bus from
        # the environment when it first connects.
        self.saved_environment = dict(os.environ)
        os.environ.update({k: env[k] for k in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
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
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout:
                process.stdout.close()
        self.processes = []
        if hasattr(self, "saved_environment"):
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
