"""The widget theme follows the desktop's appearance, as the XDG desktop
portal reports it on the session bus.

Run as `test_desktop_theme.py --binary PATH` under the display scripts/test
provides. Each case starts a private session bus (dbus-daemon) and a
stand-in portal (stand_in_portal.py, which needs Python's dbus and gi
modules) answering one way, starts the program on that bus and judges the
theme from a screenshot: the dark theme fills the amount fields with its
frame colour over the white card and writes their text in white; the light
theme fills them white and writes in black. Exits 77, the skip status,
without a display, dbus-daemon or a Python that has those modules.
"""

import contextlib
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PORTAL_PYTHON = None

# ImGui's dark frame fill (0.16, 0.29, 0.48) at alpha 0.54 over the
# card's white, and the light theme's text colour, which no colour of the
# board's own comes near.
DARK_FIELD_FILL = (139, 157, 183)
LIGHT_TEXT = (0, 0, 0)


def near(pixel, colour, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def theme_of(image):
    """ "dark" or "light" from the pixels of the board, or a description of
    what was found when it is neither."""
    pixels = image.pixels((0, 0, image.width, image.height))
    field_fill = sum(1 for p in pixels if near(p, DARK_FIELD_FILL))
    black = image.count(LIGHT_TEXT)
    if field_fill > 3000 and black == 0:
        return "dark"
    if field_fill == 0 and black > 20:
        return "light"
    return f"neither: {field_fill} pixels of the dark field fill, {black} black"


def python_with_dbus():
    for candidate in [sys.executable, "/usr/bin/python3"]:
        if candidate and os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import dbus, dbus.mainloop.glib, gi.repository.GLib"],
                capture_output=True).returncode == 0:
            return candidate
    return None


@contextlib.contextmanager
def private_bus():
    """A session bus of its own; yields its address."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        address = daemon.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon gave no address")
        yield address
    finally:
        daemon.kill()
        daemon.communicate()


@contextlib.contextmanager
def stand_in_portal(address, mode):
    """The stand-in portal on the bus at `address`, answering as `mode`."""
    portal = subprocess.Popen([PORTAL_PYTHON, os.path.join(HERE, "stand_in_portal.py"), address, mode],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if portal.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in portal did not start")
        yield portal
    finally:
        portal.kill()
        portal.communicate()


def program_environment(address):
    environment = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    environment.pop("XDG_RUNTIME_DIR", None)  # no way to the desktop's own bus
    return environment


def settled_shot(program, name):
    if program.wait_for_panel() is None:
        raise AssertionError("the panel fill never appeared")
    time.sleep(0.5)
    return program.shot(name)


class DesktopThemeTest(unittest.TestCase):
    def test_the_first_answer_decides_the_theme(self):
        cases = [
            ("light", "light"),
            ("dark", "dark"),
            ("no-preference", "dark"),
            ("wrong-type", "dark"),
            ("not-found", "dark"),
            ("read-only", "light"),
        ]
        for mode, expected in cases:
            with self.subTest(mode), private_bus() as address, stand_in_portal(address, mode), \
                    tw.Program(environment=program_environment(address)) as program:
                self.assertEqual(theme_of(settled_shot(program, "theme-" + mode)), expected)
                self.assertEqual(program.close(), 0)

    def test_a_portal_that_never_answers_leaves_dark_and_a_close_while_asked_ends_the_program(self):
        with private_bus() as address, stand_in_portal(address, "never") as portal:
            with tw.Program(environment=program_environment(address)) as program:
                self.assertIsNotNone(program.wait_for_panel())
                self.assertEqual(portal.stdout.readline().strip(), "called ReadOne")
                # Closed while the question is still out: the process ends.
                # How soon, against the 1 s the question is allowed, is
                # bench/close_figures.py's figure, taken on a quiet machine.
                self.assertEqual(program.close(timeout=10), 0)
            with tw.Program(environment=program_environment(address)) as program:
                time.sleep(1.2)  # past the 1 s limit
                self.assertEqual(theme_of(settled_shot(program, "theme-never")), "dark")

    def test_no_bus_gives_dark(self):
        environment = program_environment("unix:path=/nonexistent/tessavo-test-bus")
        with tw.Program(environment=environment) as program:
            self.assertEqual(theme_of(settled_shot(program, "theme-no-bus")), "dark")
            self.assertEqual(program.close(), 0)

    def test_a_change_while_running_switches_the_theme(self):
        with private_bus() as address, stand_in_portal(address, "dark") as portal, \
                tw.Program(environment=program_environment(address)) as program:
            self.assertEqual(theme_of(settled_shot(program, "theme-before-change")), "dark")
            for value, expected in [(2, "light"), (0, "dark")]:
                portal.stdin.write(f"change {value}\n")
                portal.stdin.flush()
                while portal.stdout.readline().strip() != "changed":
                    pass
                # No input reaches the window: the watcher has to wake it.
                time.sleep(0.5)
                self.assertEqual(theme_of(program.shot(f"theme-after-change-{value}")), expected)


if __name__ == "__main__":
    PORTAL_PYTHON = python_with_dbus()
    if PORTAL_PYTHON is None:
        print("no Python with the dbus and gi modules: skipping the desktop-theme tests")
        sys.exit(77)
    sys.exit(tw.run_main(__name__, tools=("dbus-daemon",)))
