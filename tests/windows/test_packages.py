"""What the Windows build ships: the zip's contents, and the NSIS installer
under Wine, installed silently for the current user, started from where it
installed, and uninstalled silently again.

Run as `test_packages.py --zip Z --setup S --version V` with WINEPREFIX naming
the tests' prefix, under the display scripts/test provides (the installed
program has to show its window). Exits 77, the skip status, without a display
or the tools.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import SOURCE, WineProgram, launcher, tw, wine_reg, wine_session  # noqa: E402

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessavo"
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


class InstallerTest(unittest.TestCase):
    def setUp(self):
        # A run that failed halfway must not decide this one.
        if os.path.exists(install_dir()):
            subprocess.run(["wine", os.path.join(install_dir(), "uninstall.exe"), "/S"], timeout=120)
            tw.wait_until(lambda: not os.path.exists(install_dir()), 30, 0.2)
        shutil.rmtree(install_dir(), ignore_errors=True)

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

        with WineProgram(binary=launcher(OPTIONS.work, exe, "installed_tessavo")) as program:
            self.assertIsNotNone(program.wait_for_panel(), "the installed program showed no window")
            self.assertEqual(program.close(), 0)

        subprocess.run(["wine", os.path.join(install_dir(), "uninstall.exe"), "/S"], check=True, timeout=120)
        # The uninstaller hands over to a copy of itself and returns at once.
        gone = tw.wait_until(lambda: not os.path.exists(install_dir()) and not os.path.exists(shortcut())
                             and uninstall_entry() is None, 30, 0.2)
        self.assertTrue(gone, f"left behind: {os.path.exists(install_dir()) and os.listdir(install_dir())}, "
                              f"shortcut {os.path.exists(shortcut())}, entry {uninstall_entry()}")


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
    with wine_session():
        program = unittest.main(module=__name__, argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
