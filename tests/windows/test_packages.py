"""What the Windows build ships: the zip's contents, and the NSIS installer
under Wine, installed silently for the current user, started from where it
installed, and uninstalled silently again; an update into a folder chosen
with /D=; setup and uninstall refusing while Tessavo runs; the installer's
pages in Traditional Chinese.

Run as `test_packages.py --zip Z --setup S --version V` with WINEPREFIX naming
the tests' prefix, under the display scripts/test provides (the installed
program has to show its window). Exits 77, the skip status, without a display
or the tools.

The installed program is the shipped build, which fetches the real rate host.
So the whole test, Wine's server included (it makes the program's sockets),
runs in a network namespace of its own with only loopback up, as on a machine
offline: the lookup fails at once and nothing leaves the machine. The display
is reached through its socket file, which works from there.
"""

import argparse
import contextlib
import errno
import fcntl
import glob
import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import SOURCE, WineProgram, launcher, tw, wine_reg, wine_session  # noqa: E402

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessavo"
INSTALLED_FILES = ["LICENSE.txt", "README.txt", "tessavo.exe", "uninstall.exe"]
# A folder of the user's choice. (Wine quotes an argument with a space, which
# /D= does not take, so this one has none.)
CUSTOM_WINDOWS = r"C:\Apps\Tessavo"
OPTIONS = None


def users_dir(*parts):
    """The path under the prefix's one user folder (drive_c/users/<name>)."""
    homes = [h for h in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*"))
             if os.path.basename(h) != "Public"]
    if len(homes) != 1:
        raise RuntimeError(f"expected one user in the prefix, found {homes}")
    return os.path.join(homes[0], *parts)


def install_dir():
    return users_dir("AppData", "Local", "Programs", "Tessavo")


def custom_dir():
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "Apps", "Tessavo")


def shortcut():
    return users_dir("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Tessavo.lnk")


def uninstall_entry():
    """The values of the Installed-apps entry as {name: data}, or None."""
    result = wine_reg("query", UNINSTALL_KEY, check=False)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        fields = line.strip().split(None, 2)
        if len(fields) >= 2 and fields[1].startswith("REG_"):
            values[fields[0]] = fields[2] if len(fields) == 3 else ""
    return values


class ZipTest(unittest.TestCase):
    def test_zip_holds_the_exe_licence_and_readme(self):
        with zipfile.ZipFile(OPTIONS.zip) as archive:
            self.assertEqual(sorted(archive.namelist()), ["LICENSE.txt", "README.txt", "tessavo.exe"])
            self.assertEqual(archive.read("tessavo.exe")[:2], b"MZ")
            readme = archive.read("README.txt").decode("utf-8")
            self.assertIn(OPTIONS.version, readme)
            self.assertIn("\r\n", readme, "text files for Windows have CRLF line ends")
            with open(os.path.join(SOURCE, "LICENSE"), "rb") as licence:
                self.assertEqual(archive.read("LICENSE.txt").replace(b"\r\n", b"\n"), licence.read())


def setup_windows():
    """Visible windows of a running installer or uninstaller: Wine's windows
    not titled Tessavo whose title names the program (the wizard's pages,
    its message boxes)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Tessavo"],
                           capture_output=True, text=True, timeout=10)
    windows = {}
    for window in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                              timeout=10).stdout.strip()
        if name and name != "Tessavo":
            windows[int(window)] = name
    return windows


def uninstaller_copies():
    """Process ids of uninstallers running from their temporary copy (they
    carry _?= with the folder they remove)."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
        except OSError:
            continue
        if any(a.startswith(b"_?=") for a in arguments) and not any(b"pgrep" in a for a in arguments):
            pids.append(int(entry))
    return pids


def uninstall_silently():
    """Runs the installed uninstaller with /S and waits for the copy of
    itself it hands over to (the first process returns at once)."""
    status = subprocess.run(["wine", os.path.join(install_dir(), "uninstall.exe"), "/S"], timeout=120).returncode
    time.sleep(0.5)
    tw.wait_until(lambda: not uninstaller_copies(), 30, 0.2)
    return status


def installed_state(directory):
    """What an install or uninstall changes: the folder's files, the
    shortcut and the Installed-apps entry."""
    return {"files": sorted(os.listdir(directory)) if os.path.isdir(directory) else None,
            "shortcut": os.path.isfile(shortcut()), "entry": uninstall_entry()}


def remove_everything():
    for directory in (install_dir(), custom_dir()):
        if os.path.exists(os.path.join(directory, "uninstall.exe")):
            subprocess.run(["wine", os.path.join(directory, "uninstall.exe"), "/S"], timeout=120)
            tw.wait_until(lambda: not os.path.exists(directory), 30, 0.2)
        shutil.rmtree(directory, ignore_errors=True)
    if os.path.exists(shortcut()):
        os.remove(shortcut())
    wine_reg("delete", UNINSTALL_KEY, "/f", check=False)


class InstallerTest(unittest.TestCase):
    def setUp(self):
        # A run that failed halfway must not decide this one.
        remove_everything()
        self.addCleanup(remove_everything)

    def install(self, *arguments):
        return subprocess.run(["wine", OPTIONS.setup, *arguments], timeout=120).returncode

    def start_setup(self):
        """The installer with its pages, ended with the test whatever happens."""
        setup = subprocess.Popen(["wine", OPTIONS.setup])
        self.addCleanup(lambda: setup.poll() is None and (setup.kill(), setup.wait()))
        return setup

    @contextlib.contextmanager
    def installed_tessavo_running(self):
        """The installed exe, started from the Start-menu target's folder, with its window up."""
        exe = os.path.join(install_dir(), "tessavo.exe")
        with WineProgram(binary=launcher(OPTIONS.work, exe, "installed_tessavo")) as program:
            self.assertIsNotNone(program.wait_for_panel(), "the installed program showed no window")
            yield program

    def test_silent_install_starts_and_uninstalls_without_a_trace(self):
        subprocess.run(["wine", OPTIONS.setup, "/S"], check=True, timeout=120)
        exe = os.path.join(install_dir(), "tessavo.exe")
        self.assertTrue(os.path.isfile(exe), "nothing installed in %LOCALAPPDATA%\\Programs\\Tessavo")
        self.assertEqual(sorted(os.listdir(install_dir())),
                         ["LICENSE.txt", "README.txt", "tessavo.exe", "uninstall.exe"])

        self.assertTrue(os.path.isfile(shortcut()), "no Start-menu shortcut named Tessavo")
        with open(shortcut(), "rb") as link:
            target = link.read()
        self.assertTrue(b"tessavo.exe" in target or "tessavo.exe".encode("utf-16-le") in target,
                        "the shortcut does not point at tessavo.exe")

        entry = uninstall_entry()
        self.assertIsNotNone(entry, "no Installed-apps entry")
        self.assertEqual(entry.get("DisplayName"), "Tessavo")
        self.assertEqual(entry.get("DisplayVersion"), OPTIONS.version)
        self.assertEqual(entry.get("Publisher"), "The Tessavo developers")
        self.assertTrue(entry.get("DisplayIcon", "").lower().endswith("tessavo.exe,0"), entry)
        self.assertTrue(entry.get("UninstallString", "").lower().endswith('uninstall.exe"'), entry)
        # EstimatedSize is in KiB: the exe alone is several MiB.
        self.assertGreater(int(entry.get("EstimatedSize", "0"), 0), 1024, entry)

        with self.installed_tessavo_running() as program:
            self.assertEqual(program.close(), 0)

        subprocess.run(["wine", os.path.join(install_dir(), "uninstall.exe"), "/S"], check=True, timeout=120)
        # The uninstaller hands over to a copy of itself and returns at once.
        gone = tw.wait_until(lambda: not os.path.exists(install_dir()) and not os.path.exists(shortcut())
                             and uninstall_entry() is None, 30, 0.2)
        self.assertTrue(gone, f"left behind: {os.path.exists(install_dir()) and os.listdir(install_dir())}, "
                              f"shortcut {os.path.exists(shortcut())}, entry {uninstall_entry()}")


    def test_update_into_a_custom_folder_stays_there(self):
        self.assertEqual(self.install("/S", "/D=" + CUSTOM_WINDOWS), 0)
        self.assertEqual(sorted(os.listdir(custom_dir())), INSTALLED_FILES)
        self.assertEqual(uninstall_entry().get("InstallLocation"), CUSTOM_WINDOWS)

        self.assertEqual(self.install("/S"), 0)
        self.assertFalse(os.path.exists(install_dir()), "the update made a second copy in the default folder")
        self.assertEqual(sorted(os.listdir(custom_dir())), INSTALLED_FILES)
        self.assertEqual(uninstall_entry().get("InstallLocation"), CUSTOM_WINDOWS)

    def test_silent_setup_and_uninstall_refuse_while_tessavo_runs(self):
        self.assertEqual(self.install("/S"), 0)
        # Marks an update would undo: an older version, a file gone.
        wine_reg("add", UNINSTALL_KEY, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "0.0.1", "/f")
        os.remove(os.path.join(install_dir(), "README.txt"))
        before = installed_state(install_dir())

        with self.installed_tessavo_running() as program:
            self.assertEqual(self.install("/S"), 2, "a silent update while Tessavo runs must fail with status 2")
            self.assertEqual(installed_state(install_dir()), before, "the refused update changed the install")

            uninstall_silently()
            self.assertEqual(installed_state(install_dir()), before, "the refused uninstall changed the install")
            # Run in place (_?=), the uninstaller's own status is the caller's.
            in_place = subprocess.run(["wine", os.path.join(install_dir(), "uninstall.exe"), "/S",
                                       "_?=" + subprocess.run(["winepath", "-w", install_dir()],
                                                              capture_output=True, text=True,
                                                              timeout=60).stdout.strip()],
                                      timeout=120).returncode
            self.assertEqual(in_place, 2, "a silent uninstall while Tessavo runs must fail with status 2")
            self.assertEqual(installed_state(install_dir()), before)
            self.assertEqual(program.close(), 0)

        self.assertEqual(self.install("/S"), 0, "the update failed once Tessavo was closed")
        self.assertEqual(uninstall_entry().get("DisplayVersion"), OPTIONS.version)
        self.assertEqual(uninstall_silently(), 0)
        self.assertTrue(tw.wait_until(lambda: not os.path.exists(install_dir()), 30, 0.2),
                        f"left behind after Tessavo closed: {installed_state(install_dir())}")

    def test_setup_asks_to_close_tessavo_in_chinese_and_retries(self):
        self.assertEqual(self.install("/S"), 0)
        with self.installed_tessavo_running() as program:
            # Cancel: the installer ends and changes nothing.
            before = installed_state(install_dir())
            setup = self.start_setup()
            box = tw.wait_until(lambda: next(iter(setup_windows().items()), None), 30, 0.2)
            self.assertIsNotNone(box, "no window asked for Tessavo to be closed")
            self.assertRegex(box[1], "[\u4e00-\u9fff]", f"the box's title is not Chinese: {box[1]}")
            program.display.send_wm_delete(box[0])
            self.assertEqual(setup.wait(timeout=30), 1, "cancelling must end the installer with status 1")
            self.assertEqual(installed_state(install_dir()), before)

            # Retry once Tessavo has closed: the wizard goes on to its first page.
            setup = self.start_setup()
            box = tw.wait_until(lambda: next(iter(setup_windows().items()), None), 30, 0.2)
            self.assertIsNotNone(box, "no window asked for Tessavo to be closed")
            self.assertEqual(program.close(), 0)
            subprocess.run(["xdotool", "windowfocus", "--sync", str(box[0])], timeout=10, check=True)
            subprocess.run(["xdotool", "key", "Return"], timeout=10, check=True)
            page = tw.wait_until(lambda: next((w for w in setup_windows().items() if w[0] != box[0]), None),
                                 30, 0.2)
            self.assertIsNotNone(page, f"retry did not lead to the wizard: {setup_windows()}")
            self.assertIn("安裝", page[1], f"the wizard's title is not Traditional Chinese: {page[1]}")
            program.display.send_wm_delete(page[0])
            setup.wait(timeout=30)


# Set in the copy of this script that runs in the namespace.
ISOLATED = "TESSAVO_PACKAGES_WITHOUT_NETWORK"


def bring_up_loopback():
    """Sets the namespace's loopback interface up (a new namespace has it
    down): the program's own loopback sockets, such as curl's wake-up pair,
    work as on any machine."""
    get_flags, set_flags, up = 0x8913, 0x8914, 0x1  # SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        request = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(control, get_flags, request))[1]
        fcntl.ioctl(control, set_flags, struct.pack("16sh", b"lo", flags | up))


def outside_address_unreachable():
    """Whether no route leads off the machine. Connecting a UDP socket sends
    nothing; it only looks for a route, as a lookup's first step does."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(("192.0.2.1", 53))
        except OSError as error:
            return error.errno == errno.ENETUNREACH
    return False


def run_without_network():
    """Runs this script again in a network namespace of its own; returns its
    status, or None when no namespace can be made here."""
    if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode != 0:
        return None
    return subprocess.run(["unshare", "--net", sys.executable, *sys.argv],
                          env={**os.environ, ISOLATED: "1"}).returncode


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True, help="a directory of this test's own")
    OPTIONS, rest = parser.parse_known_args()
    reason = None
    if not os.environ.get("DISPLAY"):
        reason = "DISPLAY is unset"
    for tool in ("wine", "xdotool"):
        if reason is None and shutil.which(tool) is None:
            reason = tool + " is not installed"
    if reason:
        print(reason + ": skipping the Windows package tests")
        return 77
    if not os.environ.get(ISOLATED):
        status = run_without_network()
        if status is None:
            print("Cannot make a network namespace (unshare --net needs root): skipping, so that nothing is sent out")
            return 77
        return status
    bring_up_loopback()
    if not outside_address_unreachable():
        print("the network namespace has a route off the machine", file=sys.stderr)
        return 1
    with wine_session():
        program = unittest.main(module=__name__, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return tw.exit_status(program.result)


if __name__ == "__main__":
    sys.exit(main())
