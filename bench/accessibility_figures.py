"""The accessibility bridge's figures, on private buses:

  /usr/bin/python3 bench/accessibility_figures.py BUILD

BUILD is a build tree with the tests and benchmarks. Prints
  1. accessibility_bench (the UI thread's cost of starting, closing and
     publishing) with no session bus, with a session bus but no
     accessibility bus, and with the accessibility bus and its registry;
  2. the time from starting the probe (tests/shell/accessibility_probe.cpp)
     to its bridge being embedded in the registry;
  3. 1000 reads of a property and 1000 GetText calls by a D-Bus client: the
     client's time per read and the CPU time the probe spent answering;
  4. the probe's CPU time and wake-ups over 5 s with nothing changing while
     a pyatspi client listens to every event a screen reader asks for, and
     (with a DISPLAY and Orca) over 10 s with Orca attached.
The CPU figures are the sum over the probe's threads of
/proc/PID/task/*/schedstat (time on CPU in ns, times scheduled).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "shell"))
sys.path.insert(1, os.path.join(HERE, "..", "tests", "window"))
import atspi_session  # noqa: E402
import test_accessibility_atspi as t  # noqa: E402


def cpu_of(pid):
    """(ns on CPU, times scheduled) summed over the threads of `pid`."""
    total = [0, 0]
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            fields = f.read().split()
        total[0] += int(fields[0])
        total[1] += int(fields[2])
    return total


def idle_with_orca(probe, env):
    """The probe's CPU over 10 s with Orca attached and nothing changing."""
    try:
        reader, _ = atspi_session.start_orca(env, t.WORK, "orca-debug.log")
    except RuntimeError as failure:
        print(f"## {failure}")
        return
    try:
        time.sleep(1)
        before = cpu_of(probe.process.pid)
        time.sleep(10)
        after = cpu_of(probe.process.pid)
        print(f"## idle 10 s with Orca attached: probe CPU {(after[0] - before[0]) / 1000:.0f} us, "
              f"scheduled {after[1] - before[1]} times")
    finally:
        reader.stop()


def run_bench(build, env, title):
    print(f"\n## accessibility_bench: {title}", flush=True)
    subprocess.run([os.path.join(build, "bench", "accessibility_bench")], env=env, check=True)


def main():
    build = os.path.abspath(sys.argv[1])
    missing = atspi_session.missing_packages()
    if missing:
        print("missing: " + ", ".join(missing))
        return 1
    t.PROBE = os.path.join(build, "tests", "shell", "accessibility_probe")
    t.WORK = tempfile.mkdtemp(prefix="tessavo-atspi-bench-")
    env = dict(os.environ)
    display = env.pop("DISPLAY", None)  # for Orca alone
    env.pop("AT_SPI_BUS_ADDRESS", None)
    env["XDG_RUNTIME_DIR"] = t.WORK
    daemons = []
    try:
        no_bus = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(t.WORK, "none"))
        run_bench(build, no_bus, "no session bus")

        config = os.path.join(t.WORK, "bare.conf")
        with open(config, "w") as f:
            f.write(t.BARE_SESSION_CONFIG.format(dir=t.WORK))
        bare, bare_address = t.start_session_bus(env, config)
        daemons.append(bare)
        run_bench(build, dict(env, DBUS_SESSION_BUS_ADDRESS=bare_address), "session bus, no accessibility bus")

        session, address = t.start_session_bus(env)
        daemons.append(session)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        daemons.append(t.Daemon([atspi_session.LAUNCHER, "--launch-immediately", "--a11y=1"], env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.environ.clear()
        os.environ.update(env)
        t.ENV = env
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib
        import pyatspi
        t.Atspi, t.Gio, t.GLib, t.pyatspi = Atspi, Gio, GLib, pyatspi
        t.BUS_FLAGS = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        atspi_session.wait_for_bus_name(address, "org.a11y.Bus")
        run_bench(build, env, "accessibility bus and registry")

        start = time.monotonic()
        probe = t.Probe(env)
        probe.wait_until_embedded()
        print(f"\n## probe start to embedded in the registry: {(time.monotonic() - start) * 1000:.1f} ms")

        bus = t.accessibility_bus()
        name = t.bus_name_of(bus, probe.process.pid)
        field = "/org/a11y/atspi/accessible/17"
        for label, interface, method, args in [
            ("Properties.Get Name", "org.freedesktop.DBus.Properties", "Get",
             GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name"))),
            ("Text.GetText", "org.a11y.atspi.Text", "GetText", GLib.Variant("(ii)", (0, -1))),
        ]:
            before = cpu_of(probe.process.pid)
            start = time.monotonic()
            for _ in range(1000):
                bus.call_sync(name, field, interface, method, args, None, Gio.DBusCallFlags.NONE, 5000, None)
            seconds = time.monotonic() - start
            after = cpu_of(probe.process.pid)
            print(f"## 1000 x {label}: client {seconds * 1000:.1f} us per read, "
                  f"probe CPU {(after[0] - before[0]) / 1000 / 1000:.1f} us per read")

        events = ["object:state-changed", "object:property-change", "object:text-changed",
                  "object:children-changed", "window:activate", "window:deactivate", "focus:"]
        seen = []
        pyatspi.Registry.registerEventListener(seen.append, *events)
        t.pump(lambda: False, 0.5)  # let the listeners' match rules settle
        before = cpu_of(probe.process.pid)
        t.pump(lambda: False, 5.0)
        after = cpu_of(probe.process.pid)
        print(f"## idle 5 s with a listening client: probe CPU {(after[0] - before[0]) / 1000:.0f} us, "
              f"scheduled {after[1] - before[1]} times, events {len(seen)}")
        pyatspi.Registry.deregisterEventListener(seen.append, *events)
        if display and shutil.which("orca"):
            idle_with_orca(probe, dict(env, DISPLAY=display))
        probe.quit()
        bus.close_sync(None)
        return 0
    finally:
        for daemon in reversed(daemons):
            daemon.stop()
        shutil.rmtree(t.WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
