"""One run of the program against the loopback sheet server, driven from outside.

The window tests of the whole board share this: start tests/support/sheet_server.py
on $TESSAVO_TEST_RATE_PORT (the port the tests' build of the program fetches
from), start the program, find and focus its window, click where the layout
probe says the widgets are, type, read and set the clipboard, take
screenshots and read their pixels. `board_session()` stops the program, the
server and any clipboard holder whatever the test did.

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
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlib  # noqa: E402

WIDTH, HEIGHT = 620, 360
PANEL_FILL = (245, 246, 250)
MUTED_COLOR = (107, 114, 128)
ERROR_COLOR = (185, 28, 28)
# The toolkit theme's button under the pointer.
BUTTON_HOVERED = (66, 150, 250)

# Spot selling rates of USD, JPY and EUR in tests/data/rate_sheet_19.csv.
FIXTURE_RATES = {"USD": 32.425, "JPY": 0.2101, "EUR": 35.12}
ROW_OF = {"USD": 0, "JPY": 1, "EUR": 2}

BINARY = None
PROBE = None


def parse_options():
    """Reads --binary and --probe; returns the arguments left for unittest."""
    global BINARY, PROBE
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", help="the layout probe; by default the one in the binary's build tree")
    options, rest = parser.parse_known_args()
    BINARY = os.path.abspath(options.binary)
    PROBE = os.path.abspath(options.probe or os.path.join(os.path.dirname(BINARY), "board", "tessavo_layout_probe"))
    return rest


def skip_reason():
    """Why these tests cannot run here, or None."""
    if not os.environ.get("DISPLAY"):
        return "DISPLAY is unset"
    for tool in ("xdotool", "xclip", "import", "convert"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    return None


def run_main(test_module_name):
    """The shared entry of the window test scripts: 77 when they cannot run."""
    import unittest
    rest = parse_options()
    reason = skip_reason()
    if reason:
        print(reason + ": skipping the board window tests")
        return 77
    program = unittest.main(module=test_module_name, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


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


def wait_until(condition, timeout, interval=0.05):
    """Polls `condition` until it returns a true value or `timeout` passes;
    returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Layout:
    """Widget centres in window coordinates, as the layout probe prints them."""

    def __init__(self):
        out = subprocess.run([PROBE], capture_output=True, text=True, timeout=30, check=True).stdout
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


class Shot:
    """One screenshot of the window, kept as a PNG artifact."""

    def __init__(self, window, name):
        artifacts = os.environ.get("TESSAVO_ARTIFACTS", os.getcwd())
        os.makedirs(artifacts, exist_ok=True)
        self.path = os.path.join(artifacts, name + ".png")
        subprocess.run(["import", "-window", str(window), self.path], timeout=30, check=True,
                       stderr=subprocess.DEVNULL)
        self.rgb = subprocess.run(["convert", self.path, "-depth", "8", "rgb:-"], capture_output=True,
                                  timeout=30, check=True).stdout
        if len(self.rgb) != WIDTH * HEIGHT * 3:
            raise AssertionError(f"{name}: the screenshot is not {WIDTH} x {HEIGHT}")

    def pixel(self, x, y):
        i = (y * WIDTH + x) * 3
        return tuple(self.rgb[i:i + 3])

    def pixels(self, box):
        x0, y0, x1, y1 = box
        return [self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]

    def status_ink(self, layout):
        """The inked pixels of the status band as (x, coverage, residual) for
        each of the two text colours: antialiased text on the panel lies on the
        line from the panel fill to its colour, at its coverage."""
        x0, y0, x1, y1 = layout.status_band()
        ink = []
        for y in range(y0, y1):
            for x in range(x0, x1):
                p = self.pixel(x, y)
                if sum(abs(a - b) for a, b in zip(p, PANEL_FILL)) < 30:
                    continue
                ink.append((x, blend_fit(p, ERROR_COLOR), blend_fit(p, MUTED_COLOR)))
        return ink

    def status(self, layout):
        """What the status line shows, told apart by colour and length:
        'error' (text in error_color), 'updated' (long muted text), 'loading'
        (short muted text) or 'none'."""
        ink = self.status_ink(layout)
        if len(ink) < 20:
            return "none"
        red = sum(1 for _, error, muted in ink if error[1] < muted[1])
        if red > 0.9 * len(ink):
            return "error"
        if red > 0.1 * len(ink):
            return "mixed"
        # "載入中…" is four glyphs; the update time is some twenty.
        right = max(x for x, _, _ in ink)
        return "updated" if right - layout.status_band()[0] > 80 else "loading"


def blend_fit(pixel, colour):
    """(coverage, distance) of `pixel` against the blend of PANEL_FILL towards
    `colour`: coverage 1 is the colour itself, distance is how far the pixel
    lies off that line, in 8-bit steps."""
    d = [c - p for c, p in zip(colour, PANEL_FILL)]
    v = [q - p for q, p in zip(pixel, PANEL_FILL)]
    coverage = sum(a * b for a, b in zip(v, d)) / sum(a * a for a in d)
    off = [a - coverage * b for a, b in zip(v, d)]
    return coverage, sum(a * a for a in off) ** 0.5


class SheetServer:
    """tests/support/sheet_server.py on the fixed port, with its control paths."""

    def __init__(self, *flags):
        self.port = int(os.environ["TESSAVO_TEST_RATE_PORT"])
        pki = os.environ["TESSAVO_TEST_PKI"]
        script = os.path.join(os.environ["TESSAVO_TEST_SUPPORT"], "sheet_server.py")
        sheet = os.path.join(os.environ["TESSAVO_TEST_DATA"], "rate_sheet_19.csv")
        self.process = subprocess.Popen(
            [os.environ.get("PYTHON3", sys.executable), script, "--port", str(self.port),
             "--cert", os.path.join(pki, "server.pem"), "--key", os.path.join(pki, "server.key"),
             "--sheet", sheet, *flags],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.tls = ssl.create_default_context(cafile=os.path.join(pki, "ca.pem"))
        ready, _, _ = select.select([self.process.stdout], [], [], 15)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError("the sheet server did not start: " + self.process.stderr.read().decode())

    def control(self, command):
        url = f"https://127.0.0.1:{self.port}/control/{command}"
        with urllib.request.urlopen(url, context=self.tls, timeout=10) as answer:
            return answer.read().decode().strip()

    def count(self):
        """How many sheet requests the server has received."""
        return int(self.control("count"))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()


class Program:
    """The program's process and its window."""

    def __init__(self):
        self.process = subprocess.Popen([BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.clipboard_holder = None
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                    str(self.process.pid), "--name", "^Tessavo$"],
                                   capture_output=True, text=True, timeout=30, check=True)
            self.window = int(found.stdout.split()[0])
            with xlib.Display() as display:
                painted = wait_until(lambda: display.pixel(self.window, 3, 3) == PANEL_FILL, 15, 0.02)
            if not painted:
                raise RuntimeError("the window never painted its panel")
            # The pointer left where an earlier test put it would light up a
            # button in this run's screenshots.
            self.xdotool("mousemove", str(WIDTH + 100), str(HEIGHT + 100))
            self.focus()
        except BaseException:
            self.stop()
            raise

    def alive(self):
        return self.process.poll() is None

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window)], timeout=10, check=True)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], timeout=60, check=True)

    def click(self, point):
        x, y = point
        self.xdotool("mousemove", "--window", str(self.window), str(x), str(y), "click", "1")

    def replace_amount(self, row, layout, text):
        """Clicks the row's amount field, selects all of it and types `text`."""
        self.click(layout.amount_field[row])
        self.xdotool("key", "--delay", "30", "ctrl+a", "BackSpace")
        if text:
            self.xdotool("type", "--delay", "30", "--", text)
        # Enter ends the edit so that no caret blinks into later screenshots.
        self.xdotool("key", "Return")

    def clipboard_bytes(self):
        """The clipboard's raw bytes, or None while nobody holds it."""
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=10)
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

    def copy_row(self, row, layout, expected, timeout=5):
        """Clicks the row's copy button and waits until the clipboard reads
        `expected`; returns what it last read."""
        self.set_clipboard("sentinel")
        self.click(layout.copy_button[row])
        return wait_until(lambda: self.clipboard() == expected and expected, timeout) or self.clipboard()

    def settle(self, layout, timeout=5):
        """Moves the pointer onto the refresh button and waits until the button
        is drawn hovered: every input sent before has then been through the
        program's frames. Needs the button enabled (no fetch running)."""
        x, y = layout.refresh_button
        self.xdotool("mousemove", "--window", str(self.window), str(x), str(y))
        with xlib.Display() as display:
            hovered = wait_until(lambda: display.pixel(self.window, x, y - 7) == BUTTON_HOVERED, timeout, 0.02)
        if not hovered:
            raise AssertionError("the refresh button never showed the pointer over it")
        # Off the button again, so that the next settle sees a change.
        self.xdotool("mousemove", "--window", str(self.window), "300", str(HEIGHT - 20))
        with xlib.Display() as display:
            wait_until(lambda: display.pixel(self.window, x, y - 7) != BUTTON_HOVERED, timeout, 0.02)

    def shot(self, name):
        return Shot(self.window, name)

    def wait_for_status(self, layout, state, timeout=15, name="status"):
        """Polls screenshots until the status line shows `state`; returns the last shot."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.shot(name)
            if shot.status(layout) == state or time.monotonic() >= deadline:
                return shot
            time.sleep(0.1)

    def request_close(self):
        with xlib.Display() as display:
            display.send_wm_delete(self.window)

    def stop(self):
        self.drop_clipboard_holder()
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate(timeout=10)


@contextlib.contextmanager
def board_session(*server_flags):
    """A started server and program; both end with the block, whatever happens."""
    server = SheetServer(*server_flags)
    try:
        program = Program()
        try:
            yield server, program
        finally:
            program.stop()
    finally:
        server.stop()
