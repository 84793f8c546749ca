"""The widget theme follows the desktop's appearance, as the XDG desktop
portal reports it on the session bus.

Run as `test_desktop_theme.py --binary PATH` under the display scripts/test
provides. Each case starts a private session bus (dbus-daemon) and a
stand-in portal (stand_in_portal.py, which needs Python's dbus and gi
modules) answering one way, starts the program on that bus and judges the
theme from a screenshot: the dark theme fills the amount fields with its
frame colour and writes their text in white; the light theme fills them
white and writes in black. Captions and field texts are measured against
their fills in each state of each theme, and the portal's contrast key
turns the board black and white. Exits 77, the skip status, without a
display, dbus-daemon or a Python that has those modules.
"""

import collections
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

# ImGui's dark frame fill (0.16, 0.29, 0.48) at alpha 0.54 as it shows over
# its dark window (0.06, 0.06, 0.06), and the light theme's text colour,
# which no colour of the board's own comes near.
DARK_FIELD_FILL = (29, 47, 73)
LIGHT_TEXT = (0, 0, 0)
BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def luminance(pixel):
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """WCAG 2's contrast ratio of two 8-bit RGB colours."""
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def text_on_fill(image, box):
    """(contrast, fill, text) in `box`: the fill is its commonest colour and
    the text its pixel farthest from the fill. Antialiasing only brings
    glyph pixels nearer the fill, so the figure never flatters."""
    pixels = image.pixels(box)
    fill = collections.Counter(pixels).most_common(1)[0][0]
    text = max(pixels, key=lambda p: contrast(p, fill))
    return contrast(text, fill), fill, text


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
def stand_in_portal(address, mode, contrast_value=None):
    """The stand-in portal on the bus at `address`, answering as `mode`, and
    with `contrast_value` for the contrast key (none: not found)."""
    extra = [] if contrast_value is None else [str(contrast_value)]
    portal = subprocess.Popen([PORTAL_PYTHON, os.path.join(HERE, "stand_in_portal.py"), address, mode, *extra],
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
        # A contrast key that is absent (None) or 0 changes nothing.
        cases = [
            ("light", None, "light"),
            ("dark", None, "dark"),
            ("no-preference", None, "dark"),
            ("wrong-type", None, "dark"),
            ("not-found", None, "dark"),
            ("read-only", None, "light"),
            ("light", 0, "light"),
            ("no-preference", 0, "dark"),
        ]
        for mode, contrast_value, expected in cases:
            with self.subTest(mode=mode, contrast=contrast_value), private_bus() as address, \
                    stand_in_portal(address, mode, contrast_value), \
                    tw.Program(environment=program_environment(address)) as program:
                self.assertEqual(theme_of(settled_shot(program, f"theme-{mode}-{contrast_value}")), expected)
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
                tell(portal, f"change {value}")
                # No input reaches the window: the watcher has to wake it.
                time.sleep(0.5)
                self.assertEqual(theme_of(program.shot(f"theme-after-change-{value}")), expected)

    def test_captions_and_field_texts_are_readable_in_every_state_of_both_themes(self):
        layout = tw.Layout()
        server = tw.SheetServer.from_environment()
        self.addCleanup(server.stop)
        for mode in ("light", "dark"):
            with self.subTest(mode), private_bus() as address, stand_in_portal(address, mode), \
                    tw.Board(layout, environment=program_environment(address)) as board:
                board.start_painted()
                board.wait_for_status("updated", name=f"readable-{mode}-loaded")
                for what, ratio, fill, text in self.states(board, layout, mode):
                    print(f"{mode}: {what}: {ratio:.2f} ({text} on {fill})")
                    self.assertGreaterEqual(ratio, 4.5, f"{mode}: {what}: text {text} on {fill}")
                self.assertEqual(board.close(), 0)

    def states(self, board, layout, mode):
        """(state, contrast, fill, text) of the USD row's copy caption, the
        refresh caption and the USD amount's digits, each in its states."""
        copy, refresh, field = layout.copy_button[0], layout.refresh_button, layout.amount_field[0]
        boxes = {
            "copy": (copy[0] - 18, copy[1] - 8, copy[0] + 18, copy[1] + 8),
            "refresh": (refresh[0] - 22, refresh[1] - 7, refresh[0] + 22, refresh[1] + 7),
            # The right-aligned digits, where a selection lies under them.
            "amount": (field[0] + 24, field[1] - 6, field[0] + 56, field[1] + 6),
            # The converted amount left of the copy button, in its own colour.
            "result": (copy[0] - 90, copy[1] - 6, copy[0] - 40, copy[1] + 6),
        }
        measured = []

        def measure(state, element, previous=None):
            """Measures `element` once its fill is no longer `previous`
            (the frame showing the new state has come)."""
            box = boxes[element]
            image = tw.wait_until(lambda: (lambda i: i if previous is None or text_on_fill(i, box)[1] != previous
                                           else None)(board.capture()), 5, 0.03)
            if image is None:
                board.shot(f"readable-{mode}-{element}-{state}")
                self.fail(f"{element} never showed the state {state}")
            image.save(f"readable-{mode}-{element}-{state}")
            ratio, fill, text = text_on_fill(image, box)
            measured.append((f"{element} {state}", ratio, fill, text))
            return fill

        board.move_to((300, tw.HEIGHT - 20))
        board.wait_idle()
        for element, centre in (("copy", copy), ("refresh", refresh)):
            idle = measure("at rest", element)
            board.move_to(centre)
            hovered = measure("under the pointer", element, idle)
            board.xdotool("mousedown", "1")
            measure("pressed", element, hovered)
            # Released away from the button: no copy, no fetch.
            board.move_to((300, tw.HEIGHT - 20))
            board.xdotool("mouseup", "1")
            measure("at rest again", element, None)
        idle = measure("at rest", "amount")
        board.move_to((field[0] - 40, field[1]))
        hovered = measure("under the pointer", "amount", idle)
        # A click into the field selects its text; End leaves the caret alone.
        board.click((field[0] - 40, field[1]))
        board.move_to((300, tw.HEIGHT - 20))
        board.xdotool("key", "End")
        typing = measure("being typed in", "amount", hovered)
        board.xdotool("key", "ctrl+a")
        measure("selected", "amount", typing)
        board.xdotool("key", "Escape")
        # The converted amount selected with the mouse keeps its colour.
        card = measure("at rest", "result")
        board.move_to((copy[0] - 120, copy[1]))
        board.xdotool("mousedown", "1")
        board.move_to((copy[0] - 31, copy[1]))
        board.xdotool("mouseup", "1")
        measure("selected", "result", card)
        return measured

    def test_higher_contrast_is_black_and_white_outlined_and_follows_the_portal(self):
        layout = tw.Layout()
        with private_bus() as address, stand_in_portal(address, "dark", contrast_value=1) as portal, \
                tw.Program(environment=program_environment(address)) as program:
            program.wait_for_window()

            def panel_is(colour):
                return tw.wait_until(lambda: program.display.pixel(program.window, 3, 3) == colour, 10, 0.02)

            self.assertTrue(panel_is(BLACK), "the board is not black")
            program.wait_idle()
            shot = program.shot("contrast-dark")
            self.assert_black_and_white_outlined(shot, layout)
            for line, panel, name in [("change 2", WHITE, "contrast-light"), ("contrast 0", tw.PANEL_FILL, "contrast-off"),
                                      ("contrast 1", WHITE, "contrast-on-again")]:
                tell(portal, line)
                # No input reaches the window: the watcher has to wake it.
                self.assertTrue(panel_is(panel), f"after {line!r} the panel is {program.display.pixel(program.window, 3, 3)}")
                if panel == WHITE:
                    program.wait_idle()
                    self.assert_black_and_white_outlined(program.shot(name), layout)
            self.assertEqual(program.close(), 0)
        # A portal before ReadOne is asked with Read, for this key too.
        with private_bus() as address, stand_in_portal(address, "read-only", contrast_value=1), \
                tw.Program(environment=program_environment(address)) as program:
            program.wait_for_window()
            self.assertTrue(tw.wait_until(lambda: program.display.pixel(program.window, 3, 3) == WHITE, 10, 0.02),
                            f"the panel is {program.display.pixel(program.window, 3, 3)}, not white")
            self.assertEqual(program.close(), 0)

    def assert_black_and_white_outlined(self, image, layout):
        grey = [p for p in image.pixels((0, 0, image.width, image.height)) if p[0] == p[1] == p[2]]
        self.assertEqual(len(grey), image.width * image.height, "a pixel is neither black, white nor grey")
        # Above the refresh caption, a solid line in the ink: the button's
        # outline, one pixel thick, with the window colour above it.
        back = image.pixel(3, 3)
        x, y = layout.refresh_button

        def solid(row):
            return all(contrast(image.pixel(column, row), back) >= 4.5 for column in range(x - 10, x + 11))

        top = next((row for row in range(y, y - 20, -1) if solid(row)), None)
        self.assertIsNotNone(top, "no outline above the refresh button's caption")
        self.assertEqual(set(image.pixels((x - 10, top - 1, x + 11, top))), {back}, "the outline is not a thin line")

def tell(portal, line):
    """Sends the stand-in portal `line` and waits until it has sent the signal."""
    portal.stdin.write(line + "\n")
    portal.stdin.flush()
    while portal.stdout.readline().strip() != "changed":
        pass


if __name__ == "__main__":
    PORTAL_PYTHON = python_with_dbus()
    if PORTAL_PYTHON is None:
        print("no Python with the dbus and gi modules: skipping the desktop-theme tests")
        sys.exit(77)
    sys.exit(tw.run_main(__name__, tools=("dbus-daemon",)))
