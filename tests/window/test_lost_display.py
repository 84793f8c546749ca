"""The display goes away under a running window: the program reports it as
the toolkit failing while running, one "Error: " line and status 1.

Run as `test_lost_display.py --binary PATH`. Each case starts an Xvfb server
of its own (so that killing it harms no other test), starts the program on
it, waits for the window and then takes the display away: by ending the
server, or by the server cutting the program's connection (XKillClient, as
`xkill` does). Needs Xvfb, xdotool and xkill (x11-utils). Exits 77, the skip
status, without them.
"""

import os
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


class LostDisplayTest(unittest.TestCase):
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
                process = program.process
                self.assertEqual(process.returncode, 1, f"stderr was {stderr!r}")
                lines = stderr.decode("utf-8", "replace").splitlines(keepends=True)
                self.assertEqual(len(lines), 1, f"stderr was {stderr!r}")
                self.assertTrue(lines[0].startswith("Error: "), lines[0])
                self.assertTrue(lines[0].endswith("\n"))
                self.assertGreater(len(lines[0].strip()), len("Error:"), "the description is empty")
                self.assertEqual(stdout, b"")


if __name__ == "__main__":
    sys.exit(tw.run_main(__name__, tools=("Xvfb", "xkill"), needs_display=False))
