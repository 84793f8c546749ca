"""The board as a native Wayland client, under a real compositor.

Run as `test_wayland_window.py --binary PATH --probe PATH`, as the other
window tests are. Each case starts weston's X11 back end inside the tests'
own X display, without Xwayland, so that the program can only be a Wayland
client (it is started without DISPLAY), at output scale 1 and 2. xdotool
drives weston's X window, whose input weston hands on through its seat;
wl-paste reads the Wayland clipboard; weston's screenshooter (its debug
protocol) reads the output's pixels, one device pixel each.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402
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
                      )
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name)
        environment.pop("WAYLAND_DISPLAY", None)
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
            rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=20,
                                 check=True).stdout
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
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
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

    @contextlib.contextmanager
    def session(self, scale):
        """A sheet server, weston at `scale` and the program on it, loaded;
        all three end with the block."""
        with contextlib.ExitStack() as stack:
            server = tw.SheetServer.from_environment()
            stack.callback(server.stop)
            weston = Weston(scale)
            stack.callback(weston.stop)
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
                            expected = tw.expected_copy(float(amount), RATES[code])
                            got = tw.wait_until(lambda: weston.paste() == expected and expected, 5)
                            self.assertEqual(got or weston.paste(), expected)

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

    def test_the_title_bar_close_button_closes(self):
        # libdecor's title bar sits on the client area, its close button last.
        # At scale 1 only: at 2, weston 10's X11 back end hands pointer
        # positions on shifted by 50 points, which a click on a 24-point
        # button cannot absorb (the idle test's pointer lands on the board).
        for scale in (1,):
            with self.subTest(scale=scale):
                with self.session(scale) as (weston, program, shot):
                    x0, y0, x1, _ = panel_box(shot)
                    weston.point_at(x1 // scale - 12, y0 // scale - 12)
                    weston.xdotool("click", "1")
                    try:
                        status = program.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        self.fail("the close button did not close the window")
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


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("weston", "wl-paste", "weston-screenshooter", "convert")))
