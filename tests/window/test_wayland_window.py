"""The board as a native Wayland client, under a real compositor.

Run as `test_wayland_window.py --binary PATH --probe PATH`, as the other
window tests are. Each case starts weston's X11 back end inside the tests'
own X display, without Xwayland, so that the program can only be a Wayland
client (it is started without DISPLAY), at output scale 1 and 2. xdotool
drives weston's X window, whose input weston hands on through its seat;
wl-paste reads the Wayland clipboard; weston's screenshooter (its debug
protocol) reads the output's pixels, one device pixel each. A private session
bus carries the accessibility bus (atspi_session.py), read by pyatspi in this
process, and where a case asks, the stand-in desktop portal, as a desktop's
one bus carries both. Run by Debian's /usr/bin/python3, which has pyatspi.

Not testable here: fractional scales (weston 10 has no fractional-scale
protocol), and the app_id, which no weston client can read back.
"""

import contextlib
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_session  # noqa: E402
import tessavo_window as tw  # noqa: E402
import test_desktop_theme as theme  # noqa: E402
import test_screen_reader_window as reader  # noqa: E402
import xlib  # noqa: E402

RATES = tw.FIXTURE_RATES
SCALES = (1, 2)
# The output in points: the board (620 x 360) and libdecor's title bar fill
# it, so that wherever weston places the window, the output's centre is on
# the board. weston's own panel is off.
OUTPUT_POINTS = (640, 420)
BACKGROUND = (0x20, 0x30, 0x40)
# The difference of a picture from its own half-resolution copy, per pixel
# and channel where it differs (see `sharpness`): the board drawn at 2x
# scored 64, the same board drawn at 1x and stretched 10.
SHARPNESS_AT_2X = 30.0
# weston's key repeat: keys per second and the delay before the first, in ms.
REPEAT_RATE, REPEAT_DELAY = 20, 300
SESSION = None
pyatspi = None


class Weston:
    """weston on the X11 back end (or the headless one, which has no seat),
    with a runtime directory and socket of its own."""

    def __init__(self, scale, backend="x11"):
        self.scale = scale
        self.runtime = tempfile.TemporaryDirectory(prefix="tessavo-weston-")
        os.chmod(self.runtime.name, 0o700)
        self.socket = f"tessavo-{scale}"
        config = os.path.join(self.runtime.name, "weston.ini")
        with open(config, "w") as ini:
            ini.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nanimation=none\nstartup-animation=none\n"
                      "close-animation=none\nfocus-animation=none\n"
                      f"background-color=0xff{''.join(f'{c:02x}' for c in BACKGROUND)}\n"
                      f"[keyboard]\nrepeat-rate={REPEAT_RATE}\nrepeat-delay={REPEAT_DELAY}\n")
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name)
        environment.pop("WAYLAND_DISPLAY", None)
        # The X pointer parked in the screen's corner, off every place a test
        # points at: weston's window would not see the pointer move there if
        # an earlier compositor's test had left it on that very place, and
        # weston would not know where it is.
        self.xdotool("mousemove", "1279", "799")
        self.log = open(os.path.join(self.runtime.name, "weston.log"), "w+")
        self.process = subprocess.Popen(
            ["weston", f"--backend={backend}-backend.so", f"--socket={self.socket}", f"--config={config}",
             f"--width={OUTPUT_POINTS[0]}", f"--height={OUTPUT_POINTS[1]}", f"--scale={scale}",
             "--use-pixman", "--debug"],
            stdout=self.log, stderr=subprocess.STDOUT, env=environment)
        path = os.path.join(self.runtime.name, self.socket)
        if not tw.wait_until(lambda: os.path.exists(path) or self.process.poll() is not None, 15):
            log = self.log_text()
            self.stop()
            raise RuntimeError("weston did not start:\n" + log)
        self.x_window = tw.wait_until(self.find_x_window, 10) if backend == "x11" else None
        if backend == "x11" and self.x_window is None:
            log = self.log_text()
            self.stop()
            raise RuntimeError("weston's X window did not appear:\n" + log)
        if self.x_window is not None:
            # The X focus on weston's window before any client comes: keys
            # sent while it moves there can be lost.
            self.xdotool("windowfocus", "--sync", self.x_window)

    def find_x_window(self):
        """The X window the output shows in, as weston's log names it."""
        found = re.search(r"x11 output \d+x\d+, window id (\d+)", self.log_text())
        return found.group(1) if found else None

    def log_text(self):
        if self.log.closed:
            return ""
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def client_environment(self):
        """A Wayland client's environment: no X display to fall back on, and a
        cursor theme whose still cursors carry a frame delay."""
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name, WAYLAND_DISPLAY=self.socket,
                           XCURSOR_THEME="Adwaita", XCURSOR_SIZE="24")
        environment.pop("DISPLAY", None)
        return environment

    def screenshot(self):
        """The output's pixels as a tw.Image, one device pixel each."""
        with tempfile.TemporaryDirectory() as shots:
            subprocess.run(["weston-screenshooter"], cwd=shots, env=self.client_environment(), timeout=20,
                           check=True, capture_output=True)
            (name,) = os.listdir(shots)
            path = os.path.join(shots, name)
            size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                                  timeout=20, check=True).stdout.split()
            # The shot carries the output's fourth byte as alpha and is stored
            # unpremultiplied by it; weston's pixman output copies that byte
            # from the client's buffer, where the toolkit's blending leaves
            # it below 1 under translucent fills. Over black is what the
            # output shows.
            rgb = subprocess.run(["convert", path, "-background", "black", "-alpha", "remove", "-depth", "8",
                                  "rgb:-"], capture_output=True, timeout=20, check=True).stdout
        return tw.Image(int(size[0]), int(size[1]), rgb)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], timeout=60, check=True)

    def point_at(self, x, y):
        """The pointer onto output point (x, y)."""
        self.xdotool("mousemove", "--window", self.x_window, str(x * self.scale), str(y * self.scale))

    def keys(self, *names):
        self.xdotool("key", "--delay", "60", *names)

    def type(self, text):
        self.xdotool("type", "--delay", "60", "--", text)

    def paste(self):
        """What the Wayland clipboard holds, as text."""
        done = subprocess.run(["wl-paste", "--no-newline"], capture_output=True, timeout=10,
                              env=self.client_environment())
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    def stop(self):
        tw.stop_process(self.process, grace=10)
        self.log.close()
        self.runtime.cleanup()


def shows(image, colour):
    """Whether any pixel of `image` is exactly `colour`."""
    wanted = bytes(colour)
    at = image.rgb.find(wanted)
    while at >= 0 and at % 3:
        at = image.rgb.find(wanted, at + 1)
    return at >= 0


def panel_box(image):
    """The bounding box (x0, y0, x1, y1) of the panel fill's pixels: the
    board's client area, whose edges the panel reaches on every side."""
    xs, ys = [], []
    for y in range(image.height):
        row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        hits = [x for x in range(image.width) if tuple(row[3 * x:3 * x + 3]) == tw.PANEL_FILL]
        if hits:
            xs += (hits[0], hits[-1])
            ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def crop(image, box):
    x0, y0, x1, y1 = box
    stride = image.width * 3
    rgb = b"".join(image.rgb[y * stride + 3 * x0:y * stride + 3 * x1] for y in range(y0, y1))
    return tw.Image(x1 - x0, y1 - y0, rgb)


def stretched(image):
    """A 1x picture shown at 2x as a compositor shows an X11 client's: scaled
    up with a bilinear filter (ImageMagick's triangle filter)."""
    done = subprocess.run(["convert", "-size", f"{image.width}x{image.height}", "-depth", "8", "rgb:-",
                           "-filter", "Triangle", "-resize", "200%", "-depth", "8", "rgb:-"],
                          input=image.rgb, capture_output=True, timeout=30, check=True)
    return tw.Image(image.width * 2, image.height * 2, done.stdout)


def sharpness(image):
    """Mean absolute difference, per channel, between a picture and its own
    half-resolution copy (2 x 2 means, each shown as 2 x 2 again), over the
    pixels that differ at all: detail finer than two device pixels. A picture
    scaled up from a lower resolution has little."""
    total = counted = 0
    w = image.width
    for y in range(0, image.height - 1, 2):
        for x in range(0, w - 1, 2):
            quad = [image.pixel(x, y), image.pixel(x + 1, y), image.pixel(x, y + 1), image.pixel(x + 1, y + 1)]
            for c in range(3):
                mean = sum(p[c] for p in quad) / 4
                diff = sum(abs(p[c] - mean) for p in quad)
                if diff:
                    total += diff
                    counted += 4
    return total / counted if counted else 0.0


def theme_by_fields(image):
    """ "dark" or "light" by the dark theme's field fill alone: the shot's
    pixels left without alpha read black, so no black text tells light."""
    fill = sum(1 for p in image.pixels((0, 0, image.width, image.height)) if theme.near(p, theme.DARK_FIELD_FILL))
    if fill > 3000:
        return "dark"
    return "light" if fill == 0 else f"neither: {fill} pixels of the dark field fill"


def quiet(pid, spell=0.3):
    """Whether the main thread used no CPU over `spell` seconds."""
    before = tw.cpu_ms(pid, pid)
    time.sleep(spell)
    return tw.cpu_ms(pid, pid) == before


def cpu_and_wakes(pid):
    """The process's CPU time in ms and its threads' voluntary context
    switches (each a sleep it woke from)."""
    wakes = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with contextlib.suppress(FileNotFoundError), open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    wakes += int(line.split()[1])
    return tw.cpu_ms(pid), wakes


class WaylandBoardTest(unittest.TestCase):
    """One compositor and one program per scale; each test walks the scales."""

    @classmethod
    def setUpClass(cls):
        # pyatspi wraps libatspi calls that GObject introspection marks
        # deprecated; unittest's own warning filters are in place by now.
        warnings.filterwarnings("ignore", message=r"Atspi\.", category=DeprecationWarning)

    @contextlib.contextmanager
    def session(self, scale, portal=None):
        """A sheet server (`self.server`), weston at `scale` and the program on
        it, loaded; with `portal`, the stand-in portal answering so
        (`self.portal`) on the session bus first. All end with the block."""
        with contextlib.ExitStack() as stack:
            self.server = server = tw.SheetServer.from_environment()
            stack.callback(server.stop)
            weston = Weston(scale)
            stack.callback(weston.stop)
            if portal:
                self.portal = stack.enter_context(
                    theme.stand_in_portal(SESSION.environment["DBUS_SESSION_BUS_ADDRESS"], portal))
            program = subprocess.Popen([tw.BINARY], env=weston.client_environment(), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)

            def end():
                if program.poll() is None:
                    program.kill()
                program.communicate(timeout=10)
            stack.callback(end)
            # Loaded: the card holds the rates' text colour somewhere.
            shot = tw.wait_until(lambda: program.poll() is not None or
                                 (lambda i: i if shows(i, tw.RATE_COLOR) else None)(weston.screenshot()), 20, 0.2)
            if program.poll() is not None:
                self.fail("the program ended: " + program.communicate(timeout=10)[1].decode("utf-8", "replace"))
            self.assertIsNotNone(shot, "the board never showed the fixture's rates")
            # Settled: every event so far (the keyboard focus among them) handled.
            tw.wait_until(lambda: quiet(program.pid), 10, 0)
            yield weston, program, shot

    def board_read(self, program):
        """The program's application as a screen reader finds it, once its
        status reads as updated."""
        app = atspi_session.pump(lambda: atspi_session.application_of(pyatspi, program.pid), 10)
        self.assertIsNotNone(app, "the registry's desktop lists no application of the program")
        status = [each for each in app[0] if each.getRole() == pyatspi.ROLE_STATUS_BAR][0]
        self.assertTrue(atspi_session.pump(lambda: reader.UPDATED.fullmatch(status.name or ""), 15), status.name)
        return app

    def node(self, app, name):
        found = atspi_session.node_named(app, name)
        self.assertIsNotNone(found, f"no node named {name!r}")
        return found

    def wait_for_paste(self, weston, expected):
        """Waits until the Wayland clipboard reads `expected`; asserts it does."""
        got = tw.wait_until(lambda: weston.paste() == expected and expected, 5)
        self.assertEqual(got or weston.paste(), expected)

    def test_board_is_its_points_at_every_scale_and_sharp_at_2x(self):
        pictures = {}
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, _, shot):
                    box = panel_box(shot)
                    board = crop(shot, box)
                    board.save(f"wayland-board-{scale}x")
                    self.assertEqual((board.width, board.height), (tw.WIDTH * scale, tw.HEIGHT * scale))
                    pictures[scale] = board
        if len(pictures) == len(SCALES):
            native = sharpness(pictures[2])
            upscaled = sharpness(stretched(pictures[1]))
            self.assertGreater(native, SHARPNESS_AT_2X, "the 2x board is no sharper than a stretched 1x one")
            self.assertLess(upscaled, SHARPNESS_AT_2X, "the measure does not tell a stretched 1x board")

    def test_first_frame_is_drawn_at_the_output_scale(self):
        # The buffers the program hands the compositor, from libwayland's
        # protocol log: at 2x, none at the 1x size before the 2x one.
        with contextlib.ExitStack() as stack:
            server = tw.SheetServer.from_environment()
            stack.callback(server.stop)
            weston = Weston(2)
            stack.callback(weston.stop)
            log = stack.enter_context(tempfile.TemporaryFile())
            program = subprocess.Popen([tw.BINARY], env=dict(weston.client_environment(), WAYLAND_DEBUG="1"),
                                       stdout=subprocess.DEVNULL, stderr=log)
            stack.callback(lambda: (program.poll() is None and program.kill(), program.wait(timeout=10)))
            self.assertTrue(tw.wait_until(lambda: shows(weston.screenshot(), tw.RATE_COLOR), 20),
                            "the board never showed the fixture's rates")
            log.seek(0)
            sizes = re.findall(rb"create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),", log.read())
            sizes = [(int(w), int(h)) for w, h in sizes]
            self.assertIn((tw.WIDTH * 2, tw.HEIGHT * 2), sizes)
            self.assertNotIn((tw.WIDTH, tw.HEIGHT), sizes[:sizes.index((tw.WIDTH * 2, tw.HEIGHT * 2))],
                             "a 1x frame came first")

    def test_copy_lands_on_the_wayland_clipboard(self):
        # Tab walks USD amount, USD copy, JPY amount, JPY copy; Return and
        # Space press the focused copy button.
        cases = (("USD", 100, ["Tab", "Tab", "Return"], None),
                 ("JPY", 1000, ["Tab", "ctrl+a", "BackSpace"], ["Tab", "space"]))
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, _, _):
                    for code, amount, before, after in cases:
                        with self.subTest(code=code):
                            weston.keys(*before)
                            if after:
                                weston.type(f"{amount:,}")
                                weston.keys(*after)
                            self.wait_for_paste(weston, tw.expected_copy(float(amount), RATES[code]))

    def test_a_held_key_repeats_one_character_after_another(self):
        # BackSpace repeats by the toolkit's own clock while the key is held,
        # a digit by the compositor's repeat settings (GLFW's timer): either
        # way the field changes a character at a time while the key is down,
        # and no more once it is up. The reader reads the field as it goes.
        start = "1234567890" * 6
        cases = (("BackSpace", start, lambda text: start.startswith(text)),
                 ("7", "", lambda text: set(text) <= {"7"}))
        hold = 1.2
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, program, _):
                    field = self.node(self.board_read(program), "美元 USD 金額")
                    for key, before, fits in cases:
                        with self.subTest(key=key):
                            self.assertTrue(field.queryComponent().grabFocus())
                            self.assertTrue(field.queryEditableText().setTextContents(before))
                            self.assertTrue(atspi_session.pump(lambda: atspi_session.text_of(field) == before))
                            weston.keys("End")  # the focus request selected the field's whole text
                            seen = [before]
                            weston.xdotool("keydown", key)
                            released = time.monotonic() + hold
                            while time.monotonic() < released:
                                text = atspi_session.text_of(field)
                                if text != seen[-1]:
                                    seen.append(text)
                                time.sleep(0.005)
                            weston.xdotool("keyup", key)
                            tw.wait_until(lambda: quiet(program.pid), 10, 0)
                            after = atspi_session.text_of(field)
                            time.sleep(0.5)
                            self.assertEqual(atspi_session.text_of(field), after, "the key repeated after its release")
                            seen.append(after)
                            self.assertTrue(all(fits(text) for text in seen), seen)
                            lengths = [len(text) for text in seen]
                            self.assertEqual(lengths, sorted(lengths, reverse=key == "BackSpace"), seen)
                            # About 18 repeats in the time held: at least a few,
                            # and seen one by one rather than in one jump.
                            self.assertGreaterEqual(abs(lengths[-1] - lengths[0]), 5, seen)
                            self.assertGreaterEqual(len(set(lengths)), 5, seen)

    def test_the_theme_follows_the_desktop_portal_while_running(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale, portal="light") as (weston, _, shot):
                    def board_theme(image=None):
                        image = image or weston.screenshot()
                        return theme_by_fields(crop(image, panel_box(image)))
                    self.assertEqual(board_theme(shot), "light")
                    for value, expected in ((1, "dark"), (2, "light")):
                        self.portal.stdin.write(f"change {value}\n")
                        self.portal.stdin.flush()
                        while self.portal.stdout.readline().strip() != "changed":
                            pass
                        # No input reaches the window: the watcher has to wake it.
                        self.assertEqual(tw.wait_until(lambda: board_theme() == expected and expected, 5)
                                         or board_theme(), expected)

    def test_a_screen_reader_reads_the_board_and_follows_the_tab_walk(self):
        # Tab walks the stops as on X11, each one heard as a focus event, and
        # Space presses the copy button the walk ends on; the reader's own
        # press copies too.
        presses = (("複製 歐元 EUR", "EUR"), ("複製 美元 USD", "USD"))
        walk = reader.TAB_WALK[:reader.TAB_WALK.index(presses[0][0]) + 1]
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, program, _):
                    app = self.board_read(program)
                    table = [(each.getRoleName(), each.name, atspi_session.text_of(each))
                             for each in atspi_session.all_nodes(app)]
                    status = [name for role, name, _ in table if role == "status bar"]
                    self.assertEqual(table, reader.fixture_nodes(status[0] if status else None))
                    with atspi_session.EventLog("object:state-changed:focused") as log:
                        for stop, name in enumerate(walk, 1):
                            weston.keys("Tab")
                            self.assertTrue(atspi_session.pump(
                                lambda: log.names("object:state-changed:focused", 1)[-1:] == [name]),
                                (stop, log.names("object:state-changed:focused", 1)))
                        self.assertEqual(log.names("object:state-changed:focused", 1), walk)
                    weston.keys("space")
                    self.wait_for_paste(weston, tw.expected_copy(100.0, RATES[presses[0][1]]))
                    self.assertTrue(self.node(app, presses[1][0]).queryAction().doAction(0))
                    self.wait_for_paste(weston, tw.expected_copy(100.0, RATES[presses[1][1]]))

    def test_idle_with_the_pointer_on_the_board_costs_nothing(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, program, _):
                    weston.point_at(OUTPUT_POINTS[0] // 2, OUTPUT_POINTS[1] // 2)
                    time.sleep(1.5)
                    cpu, wakes = cpu_and_wakes(program.pid)
                    time.sleep(5)
                    cpu_after, wakes_after = cpu_and_wakes(program.pid)
                    self.assertEqual(cpu_after - cpu, 0, "CPU time spent over 5 idle seconds")
                    # A cursor timer re-armed every 50 ms would show as 100 wakes.
                    self.assertLessEqual(wakes_after - wakes, 5, "the program kept waking while idle")

    def test_the_title_bar_close_button_closes_in_every_state(self):
        # libdecor's title bar sits on the client area, its close button last.
        # At scale 1 only: at 2, weston 10's X11 back end hands pointer
        # positions on shifted by 50 points, which a click on a 24-point
        # button cannot absorb (the idle test's pointer lands on the board).
        # Each state is reached through the reader's actions, which need no
        # pointer, and confirmed through what it reads. The time from the
        # release to the exit is printed: the goal is 300 ms.
        def fetching(app):
            self.server.control("mode/stall")
            self.assertTrue(self.node(app, "重新整理").queryAction().doAction(0))
            self.assertTrue(tw.wait_until(lambda: self.server.count() == 2, 5), "the press sent no request")
            self.assertTrue(atspi_session.pump(lambda: atspi_session.node_named(app, "載入中…")), "not loading")

        def confirming(app):
            self.assertTrue(self.node(app, "複製 美元 USD").queryAction().doAction(0))
            self.assertTrue(atspi_session.pump(lambda: atspi_session.node_named(app, "已複製 美元 USD")),
                            "no copy confirmation")

        for state, reach in (("idle", None), ("fetching from a stalled server", fetching),
                             ("showing a copy confirmation", confirming)):
            with self.subTest(state=state):
                with self.session(1) as (weston, program, shot):
                    app = self.board_read(program)
                    x0, y0, x1, _ = panel_box(shot)
                    weston.point_at(x1 - 12, y0 - 12)
                    if reach:
                        reach(app)
                    # Timed from the release, which is the close (xdotool's click
                    # holds the button down 100 ms); its own start counts in.
                    weston.xdotool("mousedown", "1")
                    clicked = time.monotonic()
                    weston.xdotool("mouseup", "1")
                    try:
                        status = program.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        self.fail("the close button did not close the window")
                    elapsed = time.monotonic() - clicked
                    print(f"\nclose button release to exit on Wayland, {state}: {elapsed * 1000:.0f} ms",
                          file=sys.stderr)
                    self.assertEqual(status, 0)
                    self.assertEqual(program.stderr.read(), b"")

    def test_losing_the_compositor_gives_the_error_line(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, program, _):
                    weston.process.send_signal(signal.SIGKILL)
                    weston.process.wait(timeout=10)
                    try:
                        status = program.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        self.fail("the program did not end when the compositor went away")
                    stderr = program.stderr.read().decode("utf-8", "replace")
                    self.assertEqual(status, 1)
                    self.assertRegex(stderr, r"^Error: The connection to the Wayland compositor \S+ was lost\n\Z")


class WindowSystemChoiceTest(unittest.TestCase):
    """Where the compositor cannot give a usable window, X11 where there is
    one, else the error line; never a crash. Each case: weston's back end,
    whether an X display is offered, whether libdecor finds a plugin, and
    what the program does."""

    CASES = (
        ("headless", False, True, "error"),
        ("headless", True, True, "x11"),
        ("x11", True, False, "x11"),
        ("x11", True, True, "wayland"),
    )

    def test_the_window_system_for_each_compositor(self):
        for backend, x_display, plugins, outcome in self.CASES:
            with self.subTest(backend=backend, x_display=x_display, plugins=plugins), \
                    contextlib.ExitStack() as stack:
                server = tw.SheetServer.from_environment()
                stack.callback(server.stop)
                weston = Weston(1, backend)
                stack.callback(weston.stop)
                environment = weston.client_environment()
                if x_display:
                    environment["DISPLAY"] = os.environ["DISPLAY"]
                if not plugins:
                    environment["LIBDECOR_PLUGIN_DIR"] = stack.enter_context(tempfile.TemporaryDirectory())
                program = subprocess.Popen([tw.BINARY], env=environment, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)

                def end():
                    if program.poll() is None:
                        program.kill()
                    return program.communicate(timeout=10)[1].decode("utf-8", "replace")
                display = xlib.Display(os.environ["DISPLAY"])
                stack.callback(display.close)

                def x_windows():
                    return [w for w in display.windows_of_process(program.pid) if display.viewable(w)]
                if outcome == "error":
                    try:
                        status = program.wait(timeout=15)
                    except subprocess.TimeoutExpired:
                        status = None
                    stderr = end()
                    self.assertEqual(status, 1, stderr)
                    self.assertRegex(stderr, r"^Error: The Wayland compositor offers no seat[^\n]*\n\Z")
                elif outcome == "x11":
                    stack.callback(end)
                    self.assertTrue(tw.wait_until(x_windows, 20), "no window on the X display")
                else:
                    stack.callback(end)
                    self.assertTrue(tw.wait_until(lambda: shows(weston.screenshot(), tw.PANEL_FILL), 20),
                                    "no board on the compositor's output")
                    self.assertEqual(x_windows(), [], "the program opened an X window too")
                    self.assertIsNone(program.poll())


def main():
    global SESSION, pyatspi
    tools = ("weston", "wl-paste", "weston-screenshooter", "convert")
    if not os.environ.get("DISPLAY"):
        return tw.run_main(__name__, tools=tools)
    missing = atspi_session.missing_packages()
    theme.PORTAL_PYTHON = theme.python_with_dbus()
    if theme.PORTAL_PYTHON is None:
        missing.append("python3-dbus")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    SESSION = atspi_session.AccessibilitySession()
    try:
        pyatspi = atspi_session.load_pyatspi()
        return tw.run_main(__name__, tools=tools)
    finally:
        SESSION.close()


if __name__ == "__main__":
    sys.exit(main())
