"""Driving the program's real window from outside, for the window tests and
bench/compare.py alike.

`Program` starts a binary (the tests' build of Tessavo, or a peer), finds its
window by process id, tells when the first frame has painted the panel, sends
input through xdotool, reads and sets the clipboard, takes screenshots and
closes the window the way a window manager does. `SheetServer` runs
tests/support/sheet_server.py on the port the tests' build fetches from.
`board_session()` gives a test both and stops them whatever the test did.

Outcomes are judged by facts where one exists: what the clipboard holds, how
many sheet requests the server saw, the exit status and standard error, and
pixels of exact colours, the board's palette or the toolkit theme's. Text is
antialiased, so no glyph pixel is the text colour itself; a text's colour is
proven by every inked pixel lying on the line from the panel fill to it.

Without a window manager the window stays at the screen's top-left corner and
keeps the input focus once given (`xdotool windowfocus --sync`); ImGui's GLFW
back end reads the cursor only while the window has the focus.
"""

import argparse
import contextlib
import decimal
import os
import select
import shutil
import ssl
import struct
import subprocess
import sys
import time
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlib  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The client area in pixels at scale 1.
WIDTH, HEIGHT = 620, 360

# The board's palette.
TITLE_COLOR = (31, 41, 55)
MUTED_COLOR = (107, 114, 128)
CARD_FILL = (255, 255, 255)
RATE_COLOR = (15, 118, 110)
RESULT_COLOR = (180, 83, 9)
ERROR_COLOR = (185, 28, 28)
PANEL_FILL = (245, 246, 250)
CARD_BORDER = (229, 231, 235)

# The widget theme's button frame over the panel, dark theme first, then
# light: at rest (ImGui's (66, 150, 250) at 40 % over the theme's own
# window), under the pointer (ImGui's own, in the dark theme darkened until
# its caption is readable) and disabled (the resting fill at the theme's
# disabled alpha). The painter may round a blend either way.
BUTTON = (36, 69, 109)
BUTTON_HOVERED = (52, 117, 194)
BUTTON_DISABLED = (120, 139, 165)
LIGHT_BUTTON = (170, 204, 244)
LIGHT_BUTTON_HOVERED = (66, 150, 250)
LIGHT_BUTTON_DISABLED = (200, 221, 246)
BUTTON_STATES = (("enabled", (BUTTON, LIGHT_BUTTON)), ("hovered", (BUTTON_HOVERED, LIGHT_BUTTON_HOVERED)),
                 ("disabled", (BUTTON_DISABLED, LIGHT_BUTTON_DISABLED)))

# Spot selling rates of USD, JPY and EUR in tests/data/rate_sheet_19.csv.
FIXTURE_RATES = {"USD": 32.425, "JPY": 0.2101, "EUR": 35.12}
ROW_OF = {"USD": 0, "JPY": 1, "EUR": 2}

SHEET_PATH = "/xrt/flcsv/0/day"
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")

# Set by `run_main` from the command line.
BINARY = None
PROBE = None


# --- waiting -------------------------------------------------------------------

def wait_until(condition, timeout, interval=0.05):
    """Polls `condition` until it returns a true value or `timeout` passes;
    returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def cpu_ms(pid, thread=None):
    """CPU time (user + system) of process `pid`, or of one of its threads, in ms."""
    path = f"/proc/{pid}/stat" if thread is None else f"/proc/{pid}/task/{thread}/stat"
    with open(path) as stat:
        # The command name may hold spaces; the fields after it are fixed.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS_PER_SECOND


# --- pictures ------------------------------------------------------------------

class Image:
    """Packed 8-bit RGB pixels of a window, row after row."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes are not a {width} x {height} picture")
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def row(self, y):
        return [self.pixel(x, y) for x in range(self.width)]

    def pixels(self, box):
        """The pixels of (x0, y0, x1, y1), x1 and y1 excluded, row after row."""
        x0, y0, x1, y1 = box
        return [self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]

    def count(self, colour, box=None):
        """How many pixels of `box` (default: all) are exactly `colour`."""
        box = box or (0, 0, self.width, self.height)
        return sum(1 for p in self.pixels(box) if p == colour)

    def save(self, name):
        """Writes the picture as $TESSAVO_ARTIFACTS/name.png; returns self."""
        artifacts = os.environ.get("TESSAVO_ARTIFACTS", os.getcwd())
        os.makedirs(artifacts, exist_ok=True)
        stride = self.width * 3
        raw = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(os.path.join(artifacts, name + ".png"), "wb") as out:
            out.write(png)
        return self


def blend_fit(pixel, colour, background=PANEL_FILL):
    """(coverage, distance) of `pixel` against the blend of `background`
    towards `colour`: coverage 1 is the colour itself, distance is how far the
    pixel lies off that line, in 8-bit steps."""
    d = [c - p for c, p in zip(colour, background)]
    v = [q - p for q, p in zip(pixel, background)]
    coverage = sum(a * b for a, b in zip(v, d)) / sum(a * a for a in d)
    off = [a - coverage * b for a, b in zip(v, d)]
    return coverage, sum(a * a for a in off) ** 0.5


def ink(image, box, background=PANEL_FILL):
    """The pixels of `box` that are not the background."""
    return [p for p in image.pixels(box) if p != background]


# --- the sheet server ----------------------------------------------------------

class SheetServer:
    """tests/support/sheet_server.py on a fixed port, with its control paths."""

    def __init__(self, port, pki, *flags, sheet=None):
        self.port = port
        script = os.path.join(SOURCE, "tests", "support", "sheet_server.py")
        sheet = sheet or os.path.join(SOURCE, "tests", "data", "rate_sheet_19.csv")
        self.process = subprocess.Popen(
            [os.environ.get("PYTHON3", sys.executable), script, "--port", str(port),
             "--cert", os.path.join(pki, "server.pem"), "--key", os.path.join(pki, "server.key"),
             "--sheet", sheet, *flags],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.tls = ssl.create_default_context(cafile=os.path.join(pki, "ca.pem"))
        ready, _, _ = select.select([self.process.stdout], [], [], 15)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError(f"the sheet server did not start on port {port} (is it in use?)")

    @classmethod
    def from_environment(cls, *flags):
        """The server the tests' build of the program fetches from, as CTest describes it."""
        return cls(int(os.environ["TESSAVO_TEST_RATE_PORT"]), os.environ["TESSAVO_TEST_PKI"], *flags)

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}{SHEET_PATH}"

    def control(self, command):
        url = f"https://127.0.0.1:{self.port}/control/{command}"
        with urllib.request.urlopen(url, context=self.tls, timeout=10) as answer:
            return answer.read().decode().strip()

    def count(self):
        """How many sheet requests the server has received."""
        return int(self.control("count"))

    def stop(self):
        stop_process(self.process)
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()


def stop_process(process, grace=5):
    """Ends a helper process of the test's: asks it to end, and kills it when
    it has not within `grace` seconds. Its pipes are the caller's."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=grace)


# --- the program ---------------------------------------------------------------

class Program:
    """One run of a window program: its process, its window and its input.

    `started` is the monotonic time just before the exec, so that waits can
    report time since then. Standard error is kept (a pipe) and standard
    output dropped unless `stderr` and `stdout` say otherwise; `cwd` is its
    working directory (by default ours). The pointer is parked off the
    window's place first: left there by an earlier run, it would light up
    whatever lies under it in this run's first frames. The window is looked
    for on the display the program's environment names.
    """

    def __init__(self, binary=None, environment=None, size=(WIDTH, HEIGHT), stderr=subprocess.PIPE,
                 stdout=subprocess.DEVNULL, cwd=None):
        self.size = size
        self.environment = environment
        self.display = xlib.Display((environment or os.environ).get("DISPLAY"))
        self.window = None
        self.clipboard_holder = None
        if shutil.which("xdotool"):
            self.xdotool("mousemove", str(size[0] + 100), str(size[1] + 100))
        self.started = time.monotonic()
        self.process = subprocess.Popen([binary or BINARY], stdout=stdout, stderr=stderr, env=environment, cwd=cwd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # -- the window

    def find_window(self):
        """The window once the process has made and mapped one (GLFW sets
        _NET_WM_PID), else None. A window never mapped is passed over: GLFW
        makes one for each kind of OpenGL context it is asked for, and drops
        it again when the context is refused. Under Wine the X window behind
        a window shown after it was made may be replaced, so one that is no
        longer viewable is looked for again."""
        if self.window is not None and not self.display.viewable(self.window):
            self.window = None
        if self.window is None:
            windows = [w for w in self.display.windows_of_process(self.process.pid) if self.display.viewable(w)]
            self.window = windows[0] if windows else None
        return self.window

    def wait_for_window(self, timeout=30.0):
        if not wait_until(lambda: self.find_window() is not None or not self.alive(), timeout, 0.005) \
                or self.window is None:
            raise RuntimeError(f"no window of process {self.process.pid} appeared")
        return self.window

    def painted(self):
        """Whether a frame has painted the panel fill (pixel (3, 3) is the panel's)."""
        return self.find_window() is not None and self.display.pixel(self.window, 3, 3) == PANEL_FILL

    def wait_for_panel(self, timeout=15.0, interval=0.02):
        """Seconds from exec to the first frame that painted the panel, or None."""
        if wait_until(lambda: self.painted() or not self.alive(), timeout, interval) and self.alive():
            return time.monotonic() - self.started
        return None

    def start_painted(self):
        """Waits for the first painted frame and gives the window the focus.
        Raises when the panel never appears."""
        if self.wait_for_panel() is None:
            raise RuntimeError("the window never painted its panel")
        self.focus()
        return self

    def capture(self, box=None):
        """The window's pixels (or those of `box`) as an Image, or None if unreadable."""
        x0, y0, x1, y1 = box or (0, 0, *self.size)
        rgb = self.display.rgb(self.window, x0, y0, x1 - x0, y1 - y0)
        return None if rgb is None else Image(x1 - x0, y1 - y0, rgb)

    def shot(self, name):
        """A screenshot of the whole window, also kept as the PNG artifact `name`."""
        image = self.capture()
        if image is None:
            raise AssertionError(f"{name}: the window cannot be read")
        return image.save(name)

    def wait_idle(self, quiet=0.15, timeout=10.0):
        """Waits until the main thread has used no CPU for `quiet` seconds: it
        then waits for events, with every input sent before handled (a slow
        program may still hold typed keys, which it hands to the toolkit
        one frame at a time)."""
        def still():
            before = cpu_ms(self.process.pid, self.process.pid)
            time.sleep(quiet)
            return cpu_ms(self.process.pid, self.process.pid) == before

        return wait_until(still, timeout, 0)

    # -- input

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window)], timeout=10, check=True)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], timeout=60, check=True, env=self.environment)

    def move_to(self, point):
        self.xdotool("mousemove", "--window", str(self.window), str(point[0]), str(point[1]))

    def click(self, point):
        x, y = point
        self.xdotool("mousemove", "--window", str(self.window), str(x), str(y), "click", "1")

    # -- the clipboard

    def clipboard_bytes(self):
        """The clipboard's raw bytes, or None while nobody holds it or its
        holder leaves the request unanswered (Wine's clipboard does now and
        then while a Windows program has the clipboard open): a later read
        asks again."""
        try:
            result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 else None

    def clipboard(self):
        """The clipboard's text, or None while nobody holds it."""
        data = self.clipboard_bytes()
        return None if data is None else data.decode("utf-8", "replace")

    def set_clipboard(self, content, required=True):
        """Puts `content` (text or bytes) on the clipboard from a holder of our
        own, a foreground xclip stopped later, and waits until it is there.
        Unless `required`, a clipboard taken over meanwhile (the program
        catching up on an earlier copy) returns False instead of failing."""
        data = content.encode("utf-8") if isinstance(content, str) else content
        self.drop_clipboard_holder()
        self.clipboard_holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL)
        self.clipboard_holder.stdin.write(data)
        self.clipboard_holder.stdin.close()
        if wait_until(lambda: self.clipboard_bytes() == data, 10 if required else 2) is True:
            return True
        if required:
            raise RuntimeError("could not set the clipboard")
        return False

    def drop_clipboard_holder(self):
        if self.clipboard_holder is not None:
            if self.clipboard_holder.poll() is None:
                self.clipboard_holder.kill()
            self.clipboard_holder.wait(timeout=5)
            self.clipboard_holder = None

    # -- the end

    def alive(self):
        return self.process.poll() is None

    def request_close(self):
        """Asks the window to close, as a window manager's close button does."""
        self.display.send_wm_delete(self.find_window())

    def close(self, timeout=5.0):
        """Requests the close and waits for the exit; returns the exit status,
        or None when the process had to be killed."""
        if self.alive() and self.find_window() is not None:
            self.request_close()
            try:
                return self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                pass
        return None if self.alive() else self.process.returncode

    def stop(self):
        """Ends the process (killing it if it still runs) and whatever it held;
        returns its standard error, if kept."""
        self.drop_clipboard_holder()
        if self.alive():
            self.process.kill()
        _, stderr = self.process.communicate(timeout=10)
        self.display.close()
        return stderr


# --- the board -----------------------------------------------------------------

def expected_copy(amount, rate):
    """The whole number the program copies: amount x rate as one double
    multiplication, rounded half away from zero, saturated to int64."""
    value = amount * rate
    if value != value:
        return "0"
    if value >= 2.0 ** 63:
        return str(2 ** 63 - 1)
    if value < -(2.0 ** 63):
        return str(-(2 ** 63))
    # Decimal(value) is the double's exact value, so only a true half rounds up.
    return str(int(decimal.Decimal(value).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP)))


class Layout:
    """Widget centres in window coordinates, as the layout probe prints them."""

    def __init__(self, probe=None):
        out = subprocess.run([probe or PROBE], capture_output=True, text=True, timeout=30, check=True).stdout
        self.amount_field = {}
        self.copy_button = {}
        self.refresh_button = None
        for line in out.splitlines():
            name, row, x, y = line.split()
            centre = (int(x), int(y))
            if name == "amount_field":
                self.amount_field[int(row)] = centre
            elif name == "copy_button":
                self.copy_button[int(row)] = centre
            elif name == "refresh_button":
                self.refresh_button = centre
        if len(self.amount_field) != 3 or len(self.copy_button) != 3 or self.refresh_button is None:
            raise RuntimeError("the layout probe printed too little:\n" + out)

    def status_band(self):
        """The status text's box, left of the refresh button, as (x0, y0, x1, y1)."""
        x, y = self.refresh_button
        return (18, y - 9, x - 45, y + 9)

    def currency_blocks(self):
        """The box holding the three rows' names and rate labels."""
        left = self.amount_field[0][0] - 60
        return (20, self.amount_field[0][1] - 22, left - 2, self.amount_field[2][1] + 22)


def refresh_state(image, layout):
    """'enabled', 'hovered' or 'disabled', by the theme colour of the
    refresh button's frame in the rows between its top edge and its caption;
    None when the frame is none of them."""
    x, y = layout.refresh_button
    top = y
    while top > 0 and image.pixel(x - 20, top - 1) != PANEL_FILL:
        top -= 1
    frame = set(image.pixels((x - 20, top, x + 20, top + 2)))
    for state, colours in BUTTON_STATES:
        for colour in colours:
            if all(max(abs(a - b) for a, b in zip(p, colour)) <= 1 for p in frame):
                return state
    return None


def status_ink(image, layout):
    """The inked pixels of the status band as (error fit, muted fit), the
    blend_fit of each against the two status colours."""
    return [(blend_fit(p, ERROR_COLOR), blend_fit(p, MUTED_COLOR)) for p in ink(image, layout.status_band())]


def status(image, layout):
    """What the status line shows, by the facts that tell its states apart:
    'error' (text in error_color), 'loading' (text in muted_color, the refresh
    button disabled: a fetch runs), 'updated' (text in muted_color, the button
    enabled), 'none' (no text) or 'mixed' (neither colour fits)."""
    inked = status_ink(image, layout)
    if len(inked) < 20:
        return "none"
    red = sum(1 for error, muted in inked if error[1] < muted[1])
    if red > 0.9 * len(inked):
        return "error"
    if red > 0.1 * len(inked):
        return "mixed"
    button = refresh_state(image, layout)
    if button == "disabled":
        return "loading"
    return "updated" if button in ("enabled", "hovered") else "mixed"


class Board(Program):
    """The tests' build of the program with the board's widgets at hand."""

    def __init__(self, layout, **options):
        super().__init__(**options)
        self.layout = layout

    def replace_amount(self, row, text):
        """Clicks the row's amount field, selects all of it and types `text`."""
        self.click(self.layout.amount_field[row])
        self.xdotool("key", "--delay", "30", "ctrl+a", "BackSpace")
        if text:
            self.xdotool("type", "--delay", "30", "--", text)
        # Enter ends the edit so that no caret blinks into later screenshots.
        self.xdotool("key", "Return")

    def copy_row(self, row, expected, timeout=5):
        """Clicks the row's copy button and waits until the clipboard reads
        `expected`; returns what it last read."""
        self.set_clipboard("sentinel")
        self.click(self.layout.copy_button[row])
        return wait_until(lambda: self.clipboard() == expected and expected, timeout) or self.clipboard()

    def settle(self, timeout=5):
        """Moves the pointer onto the refresh button and waits until the button
        is drawn hovered: every input sent before has then been through the
        program's frames. Needs the button enabled (no fetch running)."""
        def hovered():
            return refresh_state(self.capture(), self.layout) == "hovered"

        self.move_to(self.layout.refresh_button)
        if not wait_until(hovered, timeout, 0.02):
            raise AssertionError("the refresh button never showed the pointer over it")
        # Off the button again, so that the next settle sees a change.
        self.move_to((300, HEIGHT - 20))
        wait_until(lambda: not hovered(), timeout, 0.02)

    def status(self):
        """What the status line shows now (see `status`)."""
        return status(self.capture(), self.layout)

    def wait_for_status(self, state, timeout=15, name="status"):
        """Polls the window until the status line shows `state`; returns the
        last picture, kept as the artifact `name`."""
        image = wait_until(lambda: (lambda i: i if status(i, self.layout) == state else None)(self.capture()),
                           timeout, 0.05)
        return (image or self.capture()).save(name)


@contextlib.contextmanager
def board_session(layout, *server_flags):
    """A started server and a painted, focused board; both end with the
    block, whatever happens."""
    server = SheetServer.from_environment(*server_flags)
    try:
        with Board(layout) as board:
            board.start_painted()
            yield server, board
    finally:
        server.stop()


# --- running a test script -----------------------------------------------------

def exit_status(result):
    """The script's exit status for a unittest result: 1 for a failure, else
    77, the skip status, when any case skipped, so that CTest reports the
    script as skipped rather than passed; 0 when every case ran and passed."""
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped else 0


def run_main(test_module_name, tools=(), needs_display=True):
    """The shared entry of the window test scripts: reads --binary (and
    --probe, by default the layout probe in the binary's build tree), exits 77,
    the skip status, without a display (unless the test brings its own) or
    one of `tools`, then runs unittest."""
    import unittest
    global BINARY, PROBE
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", help="the layout probe; by default the one in the binary's build tree")
    options, rest = parser.parse_known_args()
    BINARY = os.path.abspath(options.binary)
    PROBE = os.path.abspath(options.probe or os.path.join(os.path.dirname(BINARY), "board", "tessavo_layout_probe"))
    reason = None
    if needs_display and not os.environ.get("DISPLAY"):
        reason = "DISPLAY is unset"
    for tool in ("xdotool", *tools):
        if reason is None and shutil.which(tool) is None:
            reason = tool + " is not installed"
    if reason:
        print(reason + ": skipping the real-window tests")
        return 77
    program = unittest.main(module=test_module_name, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return exit_status(program.result)
