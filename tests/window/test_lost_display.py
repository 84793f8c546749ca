"""The display goes away under a running window, or while the program is
still starting: the program reports it as the toolkit failing, one "Error: "
line and status 1, and never dies of a signal or lets Xlib speak.

Run as `test_lost_display.py --binary PATH`. Each case starts an Xvfb server
of its own (so that killing it harms no other test), starts the program on
it and then takes the display away: once the window is up, by ending the
server or by the server cutting the program's connection (XKillClient, as
`xkill` does); during the start, by ending or killing the server at a range
of moments from the exec on, so that the loss lands before the connection,
while GLFW starts, while the window and its OpenGL context are made (where
Mesa's GLX code crashes on a dead connection) and in the first frames.
Nobody closes the window in these runs, so status 0 is never right. The
crash guard over that creation is also tried alone, with
TESSAVO_LOST_DISPLAY_PROBE naming lost_display_probe. Needs Xvfb, xdotool
and xkill (x11-utils). Exits 77, the skip status, without
them.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessavo_window as tw  # noqa: E402


def display_taken(number):
    """Whether a live X server holds display `number`. A lock left by a
    server that died (killed without its clean-up) does not count: Xvfb takes
    such a display over itself."""
    try:
        with open(f"/tmp/.X{number}-lock") as lock:
            pid = int(lock.read().strip())
    except FileNotFoundError:
        return os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock")
    except (OSError, ValueError):
        return True
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def start_private_xvfb(*server_options):
    """Starts Xvfb on a free display number, with `server_options` added to
    its command line; returns (process, ":n")."""
    for number in range(200, 300):
        if display_taken(number):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                   "-noreset", *server_options], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.poll() is None:
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=f":{number}"),
                                       capture_output=True, timeout=10)
                if probe.returncode == 0:
                    return server, f":{number}"
            time.sleep(0.05)
        stop_server(server)
    raise RuntimeError("no free display number for a private Xvfb")


def stop_server(server):
    """Ends Xvfb the way that lets it remove its lock file and socket."""
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
    server.wait()


def end_server(server, _display, _window):
    server.terminate()


def kill_client(_server, display, window):
    subprocess.run(["xkill", "-id", str(window)], env=dict(os.environ, DISPLAY=display), capture_output=True,
                   timeout=10, check=True)


# Milliseconds from the exec to the loss; with Mesa's llvmpipe under Xvfb the
# window's creation falls between about 40 and 135 ms.
START_UP_DELAYS_MS = [0, 10, 25, 40, 55, 70, 85, 100, 115, 135, 160, 200, 300]
START_UP_REPEATS = 3


class LostDisplayTest(unittest.TestCase):
    def assert_one_error_line(self, process, stdout, stderr):
        self.assertGreaterEqual(process.returncode, 0, f"killed by signal {-process.returncode}; stderr {stderr!r}")
        self.assertEqual(process.returncode, 1, f"stderr was {stderr!r}")
        lines = stderr.decode("utf-8", "replace").splitlines(keepends=True)
        self.assertEqual(len(lines), 1, f"stderr was {stderr!r}")
        self.assertTrue(lines[0].startswith("Error: "), lines[0])
        self.assertTrue(lines[0].endswith("\n"))
        self.assertGreater(len(lines[0].strip()), len("Error:"), "the description is empty")
        self.assertEqual(stdout, b"")

    def test_losing_the_display_prints_one_error_line_and_exits_1(self):
        for name, take_away in [("the server ends", end_server), ("the server kills the client", kill_client)]:
            with self.subTest(name):
                server, display = start_private_xvfb()
                environment = dict(os.environ, DISPLAY=display)
                environment.pop("WAYLAND_DISPLAY", None)
                program = tw.Program(environment=environment, stdout=subprocess.PIPE)
                try:
                    self.assertIsNotNone(program.wait_for_panel(), "the window never painted its panel")
                    window = program.window
                    # Our own connection goes first: Xlib ends a client whose server vanishes.
                    program.display.close()
                    time.sleep(0.5)  # past the first frames, into the sleeping loop
                    self.assertTrue(program.alive(), "the program ended before the display was taken away")
                    take_away(server, display, window)
                    stdout, stderr = program.process.communicate(timeout=10)
                finally:
                    program.stop()
                    stop_server(server)
                self.assert_one_error_line(program.process, stdout, stderr)

    def test_losing_the_display_during_start_up_prints_one_error_line_and_exits_1(self):
        for delay_ms in START_UP_DELAYS_MS:
            for attempt in range(START_UP_REPEATS):
                # Ended (SIGTERM: Xvfb closes its clients) or killed (the
                # kernel closes them), in turn.
                how = "ends" if attempt % 2 == 0 else "is killed"
                with self.subTest(f"the server {how} {delay_ms} ms after the start", attempt=attempt):
                    server, display = start_private_xvfb()
                    environment = dict(os.environ, DISPLAY=display)
                    environment.pop("WAYLAND_DISPLAY", None)
                    process = subprocess.Popen([tw.BINARY], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                               env=environment)
                    try:
                        time.sleep(delay_ms / 1000)
                        if how == "ends":
                            server.terminate()
                        else:
                            server.kill()
                        stdout, stderr = process.communicate(timeout=20)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.communicate()
                        stop_server(server)
                    self.assert_one_error_line(process, stdout, stderr)


    def test_the_crash_guard_reports_a_crash_only_when_the_display_is_gone(self):
        cases = [
            ("fault", "the server is killed", 1),
            ("fault", "the server stays", -signal.SIGSEGV),
            ("raise", "the server stays", -signal.SIGSEGV),
        ]
        for crash, server_fate, expected in cases:
            with self.subTest(f"{crash}, {server_fate}"):
                server, display = start_private_xvfb()
                environment = dict(os.environ, DISPLAY=display)
                environment.pop("WAYLAND_DISPLAY", None)
                probe = subprocess.Popen([os.environ["TESSAVO_LOST_DISPLAY_PROBE"], crash], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
                try:
                    self.assertEqual(probe.stdout.readline(), b"armed\n")
                    if server_fate == "the server is killed":
                        server.kill()
                        server.wait(timeout=10)
                    stdout, stderr = probe.communicate(b"go\n", timeout=20)
                finally:
                    if probe.poll() is None:
                        probe.kill()
                        probe.communicate()
                    stop_server(server)
                self.assertEqual(probe.returncode, expected, f"stderr was {stderr!r}")
                if expected == 1:
                    self.assertEqual(stderr.decode(), f"Error: The connection to the X display {display} was lost\n")
                else:
                    self.assertEqual(stderr, b"")


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("Xvfb", "xkill"), needs_display=False))
