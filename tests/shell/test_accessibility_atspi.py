"""The accessibility bridge as a real AT-SPI2 client sees it.

Run as `test_accessibility_atspi.py --probe PATH` under Debian's
/usr/bin/python3, which has pyatspi. The test starts a private session bus
(dbus-daemon) and on it the accessibility bus (at-spi-bus-launcher
--launch-immediately --a11y=1, whose bus starts the registry,
at-spi2-registryd, when it is first asked for), then the probe
(accessibility_probe.cpp: a stand-in frame loop with a hand-made board).
An independent pyatspi client in this process then finds the application,
reads every node, presses buttons through Action, edits a field through
EditableText, reads the cache and the descriptions, and follows the events
as the probe moves the focus; the registry is killed and started anew and
must find the application again. Further cases start the probe where no
session or accessibility bus exists, where one never answers, and where the
system refuses the bridge its thread, and check that the loop neither waits
nor fails. Exits 77, the skip status, when dbus-daemon, at-spi2-core or
pyatspi is missing.
"""

import argparse
import contextlib
import os
import select
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "window"))
import atspi_session  # noqa: E402
from atspi_session import Daemon, EventLog, die_with_parent, pump, start_session_bus  # noqa: E402,F401
ROOT = "/org/a11y/atspi/accessible/root"

SKIP = 77
PROBE = None

pyatspi = None
Atspi = None
GLib = None
Gio = None
BUS_FLAGS = None


# A session bus that can start nothing on demand: without the standard
# service directories no org.a11y.Bus appears unless someone provides it.
BARE_SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Probe:
    """The probe program; its output lines are collected by a reader thread."""

    def __init__(self, env):
        self.env = env
        self.process = subprocess.Popen([PROBE], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, bufsize=1, preexec_fn=die_with_parent)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def saw(self, line):
        with self.lock:
            return line in self.lines

    def wait_for_line(self, line, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.saw(line):
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.01)
        return self.saw(line)

    def wait_until_embedded(self, timeout=10):
        """Whether the registry's desktop lists the probe within `timeout`:
        from then on a client finds it."""
        bus = accessibility_bus(self.env)
        try:
            def embedded():
                name = bus_name_of(bus, self.process.pid)
                return name is not None and (name, ROOT) in call(bus, "org.a11y.atspi.Registry", ROOT,
                                                                 "org.a11y.atspi.Accessible", "GetChildren")[0]
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and self.process.poll() is None:
                if embedded():
                    return True
                time.sleep(0.02)
            return False
        finally:
            bus.close_sync(None)

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def close(self):
        """Quits the probe and closes its pipes; returns what it wrote on
        standard error. Closing again does nothing."""
        if self.process.stdin.closed:
            return ""
        self.quit()
        errors = self.process.stderr.read()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()
        return errors

    def quit(self):
        """Asks the probe to quit; returns the seconds it took to exit."""
        start = time.monotonic()
        if self.process.poll() is None:
            self.send("quit")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return float("inf")
        return time.monotonic() - start


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def all_nodes(accessible):
    yield accessible
    for child in accessible:
        yield from all_nodes(child)


def call(bus, name, path, interface, method, arguments=None):
    """A method call on a Gio bus connection; the reply's values."""
    return bus.call_sync(name, path, interface, method, arguments, None, Gio.DBusCallFlags.NONE, 5000,
                         None).unpack()


def accessibility_bus(env=None):
    """A connection of this process's own to the accessibility bus of
    `env`'s session, the test's by default."""
    global Gio, GLib, BUS_FLAGS
    if Gio is None:  # imported by another test's script, whose main set none of these
        from gi.repository import Gio as gio_module, GLib as glib_module
        Gio, GLib = gio_module, glib_module
        BUS_FLAGS = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    session = Gio.DBusConnection.new_for_address_sync((env or ENV)["DBUS_SESSION_BUS_ADDRESS"], BUS_FLAGS, None,
                                                      None)
    address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
    session.close_sync(None)
    return Gio.DBusConnection.new_for_address_sync(address, BUS_FLAGS, None, None)


def bus_name_of(bus, pid):
    """The unique name of process `pid` on `bus`, or None."""
    for name in call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]:
        if name.startswith(":") and call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0] == pid:
            return name
    return None


class AccessibilityBusTest(unittest.TestCase):
    """The probe on a private session and accessibility bus, read by pyatspi."""

    @classmethod
    def setUpClass(cls):
        # pyatspi wraps libatspi calls that GObject introspection marks deprecated.
        warnings.filterwarnings("ignore", message=r"Atspi\.", category=DeprecationWarning)

    def setUp(self):
        self.probe = Probe(ENV)
        self.assertTrue(self.probe.wait_until_embedded(), "the registry never listed the probe")
        self.app = self.find_application(self.probe.process.pid)
        self.assertIsNotNone(self.app, "the registry's desktop lists no application of the probe")

    def tearDown(self):
        errors = self.probe.close()
        # The bridge closes cleanly (and a sanitizer build of the probe said nothing).
        self.assertEqual((self.probe.process.returncode, errors), (0, ""))

    @staticmethod
    def find_application(pid, timeout=5.0):
        found = []

        def look():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.get_process_id() == pid:
                    found.append(app)
                    return True
            return False

        pump(look, timeout)
        return found[0] if found else None

    def node(self, name):
        for each in all_nodes(self.app):
            if each.name == name:
                return each
        self.fail(f"no node named {name!r}")

    def wait_for_name(self, accessible, name):
        return pump(lambda: accessible.name == name)

    def test_every_node_reads_as_role_name_and_text(self):
        table = [(each.getRoleName(), each.name, text_of(each)) for each in all_nodes(self.app)]
        self.assertEqual(table, [
            ("application", "Tessavo", None),
            ("frame", "Tessavo", None),
            ("heading", "Tessavo", "Tessavo"),
            ("label", "左欄輸入外幣金額，右欄顯示台幣換算", "左欄輸入外幣金額，右欄顯示台幣換算"),
            ("label", "美元 USD 匯率 31.8450", "美元 USD 匯率 31.8450"),
            ("entry", "美元 USD 金額", "100"),
            ("label", "美元 USD 換算結果 NT$ 3,185", "美元 USD 換算結果 NT$ 3,185"),
            ("push button", "複製 美元 USD", None),
            ("label", "日幣 JPY 匯率 0.2104", "日幣 JPY 匯率 0.2104"),
            ("entry", "日幣 JPY 金額", ""),
            ("label", "日幣 JPY 換算結果 NT$ --", "日幣 JPY 換算結果 NT$ --"),
            ("push button", "複製 日幣 JPY", None),
            ("label", "歐元 EUR 匯率 35.1200", "歐元 EUR 匯率 35.1200"),
            ("entry", "歐元 EUR 金額", ""),
            ("label", "歐元 EUR 換算結果 NT$ --", "歐元 EUR 換算結果 NT$ --"),
            ("push button", "複製 歐元 EUR", None),
            ("status bar", "更新時間：2026/12/21 14:05:09", "更新時間：2026/12/21 14:05:09"),
            ("push button", "重新整理", None),
        ])
        self.assertEqual(self.app.get_toolkit_name(), "Tessavo")
        frame = self.app[0]
        self.assertEqual(frame.parent, self.app)
        self.assertEqual(frame[5].getIndexInParent(), 5)
        self.assertEqual(frame[5].parent, frame)

    def test_cache_lists_every_object_as_the_tree_does(self):
        bus = accessibility_bus()
        self.addCleanup(bus.close_sync, None)
        name = bus_name_of(bus, self.probe.process.pid)
        self.assertIsNotNone(name, "the probe has no name on the accessibility bus")
        items = call(bus, name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems")[0]
        by_path = {item[0][1]: item for item in items}
        self.assertEqual(len(items), 18)
        root = "/org/a11y/atspi/accessible/root"
        frame = "/org/a11y/atspi/accessible/1"
        field = "/org/a11y/atspi/accessible/17"
        # (object, application, parent, index in parent, child count, interfaces, name, role, description, states)
        self.assertEqual(by_path[root][1], (name, root))
        self.assertEqual(by_path[root][4], 1)
        self.assertEqual(by_path[root][7], pyatspi.ROLE_APPLICATION)
        self.assertEqual(by_path[frame][2:5], ((name, root), 0, 16))
        self.assertEqual(by_path[field][2:5], ((name, frame), 3, 0))
        self.assertEqual(by_path[field][6:8], ("美元 USD 金額", pyatspi.ROLE_ENTRY))
        self.assertEqual(by_path[field][5], ["org.a11y.atspi.Accessible", "org.a11y.atspi.Component",
                                             "org.a11y.atspi.Text", "org.a11y.atspi.EditableText"])
        self.assertEqual(list(by_path[field][9]),
                         list(call(bus, name, field, "org.a11y.atspi.Accessible", "GetState")[0]))
        # Ids are object paths: a node the picture does not hold is no object.
        with self.assertRaises(GLib.Error):
            call(bus, name, "/org/a11y/atspi/accessible/999", "org.a11y.atspi.Accessible", "GetRole")

    def test_states_follow_the_picture(self):
        def states(name):
            return set(self.node(name).getState().getStates())

        field = states("美元 USD 金額")
        self.assertTrue({pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE, pyatspi.STATE_ENABLED,
                         pyatspi.STATE_SENSITIVE, pyatspi.STATE_SINGLE_LINE, pyatspi.STATE_SHOWING} <= field)
        self.assertNotIn(pyatspi.STATE_FOCUSED, field)
        # A copy button without an amount is shown disabled.
        self.assertNotIn(pyatspi.STATE_ENABLED, states("複製 日幣 JPY"))
        self.assertNotIn(pyatspi.STATE_SENSITIVE, states("複製 日幣 JPY"))
        self.assertIn(pyatspi.STATE_ENABLED, states("複製 美元 USD"))
        self.assertIn(pyatspi.STATE_ACTIVE, self.app[0].getState().getStates())
        self.assertEqual(self.app[0][0].getAttributes(), ["level:1"])

    def test_extents_come_from_the_screen_origin_and_scale(self):
        # The probe's client area starts at (100, 50) on the screen with two
        # pixels per point; the USD field is at (210, 96) points, 140 x 28.
        component = self.node("美元 USD 金額").queryComponent()
        self.assertEqual(tuple(component.getExtents(pyatspi.DESKTOP_COORDS)), (520, 242, 280, 56))
        self.assertEqual(tuple(component.getExtents(pyatspi.WINDOW_COORDS)), (420, 192, 280, 56))
        frame = self.app[0].queryComponent()
        self.assertEqual(tuple(frame.getExtents(pyatspi.DESKTOP_COORDS)), (100, 50, 1240, 720))
        hit = frame.getAccessibleAtPoint(530, 250, pyatspi.DESKTOP_COORDS)
        self.assertEqual(hit.name, "美元 USD 金額")
        self.assertIsNone(frame.getAccessibleAtPoint(5, 5, pyatspi.DESKTOP_COORDS))

    def test_text_offsets_count_characters_not_bytes(self):
        text = self.node("左欄輸入外幣金額，右欄顯示台幣換算").queryText()
        self.assertEqual(text.characterCount, 17)
        self.assertEqual(text.getText(2, 4), "輸入")
        self.assertEqual(text.getText(15, -1), "換算")
        self.assertEqual(text.getCharacterAtOffset(8), ord("，"))
        label = self.node("美元 USD 匯率 31.8450").queryText()
        self.assertEqual(label.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_CHAR), ("S", 4, 5))
        self.assertEqual(label.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_WORD_START), ("USD ", 3, 7))
        self.assertEqual(label.getTextAfterOffset(4, pyatspi.TEXT_BOUNDARY_WORD_START), ("匯率 ", 7, 10))
        self.assertEqual(label.getTextBeforeOffset(4, pyatspi.TEXT_BOUNDARY_WORD_START), ("美元 ", 0, 3))
        self.assertEqual(label.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_WORD_END), (" USD", 2, 6))
        self.assertEqual(label.getTextAtOffset(1, pyatspi.TEXT_BOUNDARY_WORD_END), ("美元", 0, 2))
        self.assertEqual(label.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START), ("美元 USD 匯率 31.8450", 0, 17))
        word = Atspi.Text.get_string_at_offset(self.node("美元 USD 匯率 31.8450"), 8, Atspi.TextGranularity.WORD)
        self.assertEqual((word.content, word.start_offset, word.end_offset), ("匯率", 7, 9))
        # Characters share the node's width evenly: the USD label's 17 span 360 pixels.
        box = label.getCharacterExtents(3, pyatspi.WINDOW_COORDS)
        self.assertEqual((box[1], box[3]), (180, 80))
        self.assertAlmostEqual(box[0], 48 + round(360 * 3 / 17), delta=1)

    def test_copy_button_presses_through_action_in_the_next_frame(self):
        button = self.node("複製 美元 USD")
        action = button.queryAction()
        self.assertEqual((action.nActions, action.getName(0)), (1, "click"))
        with EventLog("object:property-change:accessible-name") as log:
            self.assertTrue(action.doAction(0))
            self.assertTrue(self.wait_for_name(button, "已複製 美元 USD"), button.name)
            self.assertTrue(pump(lambda: log.find("object:property-change:accessible-name", "已複製 美元 USD")))
        self.assertTrue(self.probe.wait_for_line("press 19"))
        self.assertTrue(self.probe.wait_for_line("clipboard 3185"))
        # A disabled button refuses, and nothing reaches the loop.
        self.assertFalse(self.node("複製 日幣 JPY").queryAction().doAction(0))
        self.assertFalse(self.probe.saw("press 23"))

    def test_amount_edits_become_the_fields_whole_text(self):
        field = self.node("美元 USD 金額")
        editable = field.queryEditableText()
        result = self.node("美元 USD 換算結果 NT$ 3,185")
        with EventLog("object:text-changed") as log:
            self.assertTrue(editable.setTextContents("250"))
            self.assertTrue(pump(lambda: text_of(field) == "250"), text_of(field))
            self.assertTrue(self.wait_for_name(result, "美元 USD 換算結果 NT$ 7,961"), result.name)
            self.assertTrue(self.probe.wait_for_line("set_text 17 250"))
            # "100" to "250": the last character stays.
            self.assertTrue(pump(lambda: log.find("object:text-changed:insert", "美元 USD 金額")))
            self.assertEqual(log.find("object:text-changed:delete", "美元 USD 金額")[2:], (0, 2, "10"))
            self.assertEqual(log.find("object:text-changed:insert", "美元 USD 金額")[2:], (0, 2, "25"))
        # Two edits in a row build on each other even before a frame shows the first.
        self.assertTrue(editable.insertText(3, "0", 1))
        self.assertTrue(editable.deleteText(0, 1))
        self.assertTrue(pump(lambda: text_of(field) == "500"), text_of(field))
        self.assertTrue(self.wait_for_name(result, "美元 USD 換算結果 NT$ 15,923"), result.name)
        # A text the converter cannot read marks the field invalid.
        with EventLog("object:state-changed:invalid-entry") as log:
            self.assertTrue(editable.setTextContents("abc"))
            self.assertTrue(pump(lambda: log.find("object:state-changed:invalid-entry", "美元 USD 金額", 1)))
        self.assertIn(pyatspi.STATE_INVALID_ENTRY, field.getState().getStates())

    def test_focus_events_follow_the_keyboard_walk(self):
        with EventLog("object:state-changed:focused", "focus:") as log:
            self.probe.send("tab")
            self.assertTrue(pump(lambda: log.find("object:state-changed:focused", "美元 USD 金額", 1)))
            self.probe.send("tab")
            self.assertTrue(pump(lambda: log.find("object:state-changed:focused", "複製 美元 USD", 1)))
            self.assertTrue(log.find("object:state-changed:focused", "美元 USD 金額", 0))
            self.assertTrue(log.find("focus:", "複製 美元 USD"))
            # The JPY copy button is disabled, so Tab goes from its field to the EUR field.
            self.probe.send("tab")
            self.probe.send("tab")
            self.assertTrue(pump(lambda: log.find("object:state-changed:focused", "歐元 EUR 金額", 1)))
            self.assertIsNone(log.find("object:state-changed:focused", "複製 日幣 JPY"))
        self.assertIn(pyatspi.STATE_FOCUSED, self.node("歐元 EUR 金額").getState().getStates())
        # A reader's GrabFocus goes through the loop like a click.
        with EventLog("object:state-changed:focused") as log:
            self.assertTrue(self.node("重新整理").queryComponent().grabFocus())
            self.assertTrue(pump(lambda: log.find("object:state-changed:focused", "重新整理", 1)))
        self.assertTrue(self.probe.wait_for_line("focus 5"))

    def test_window_activation_and_status_changes_are_announced(self):
        with EventLog("window:activate", "window:deactivate", "object:state-changed:enabled",
                      "object:state-changed:sensitive", "object:state-changed:active",
                      "object:property-change:accessible-name", "object:state-changed:invalid-entry") as log:
            self.probe.send("deactivate")
            self.assertTrue(pump(lambda: log.find("window:deactivate", "Tessavo")))
            self.assertTrue(pump(lambda: log.find("object:state-changed:active", "Tessavo", 0)))
            self.probe.send("activate")
            self.assertTrue(pump(lambda: log.find("window:activate", "Tessavo")))
            self.probe.send("loading")
            self.assertTrue(pump(lambda: log.find("object:state-changed:enabled", "重新整理", 0)))
            self.assertTrue(pump(lambda: log.find("object:state-changed:sensitive", "重新整理", 0)))
            self.assertTrue(pump(lambda: log.find("object:property-change:accessible-name", "載入中…")))
            self.probe.send("fail 連線逾時")
            self.assertTrue(pump(lambda: log.find("object:property-change:accessible-name", "載入失敗：連線逾時")))
            self.assertTrue(pump(lambda: log.find("object:state-changed:invalid-entry", "載入失敗：連線逾時", 1)))
            self.assertTrue(log.find("object:state-changed:enabled", "重新整理", 1))
        self.assertEqual(self.node("載入失敗：連線逾時").getAttributes(), ["live:assertive", "container-live:assertive"])

    def test_amount_field_is_described_by_its_result(self):
        field = self.node("美元 USD 金額")
        result = self.node("美元 USD 換算結果 NT$ 3,185")
        self.assertEqual(field.description, "美元 USD 換算結果 NT$ 3,185")
        [described_by] = field.getRelationSet()
        self.assertEqual((described_by.getRelationType(), described_by.getTarget(0)),
                         (pyatspi.RELATION_DESCRIBED_BY, result))
        [description_for] = result.getRelationSet()
        self.assertEqual((description_for.getRelationType(), description_for.getTarget(0)),
                         (pyatspi.RELATION_DESCRIPTION_FOR, field))
        with EventLog("object:property-change:accessible-description") as log:
            self.assertTrue(field.queryEditableText().setTextContents("250"))
            self.assertTrue(pump(lambda: log.find("object:property-change:accessible-description", "美元 USD 金額")))
        self.assertEqual(log.find("object:property-change", "美元 USD 金額")[4], "美元 USD 換算結果 NT$ 7,961")

    def test_refresh_is_described_by_the_status_line(self):
        refresh = self.node("重新整理")
        status = self.node("更新時間：2026/12/21 14:05:09")
        self.assertEqual(refresh.description, "更新時間：2026/12/21 14:05:09")
        [described_by] = refresh.getRelationSet()
        self.assertEqual(described_by.getRelationType(), pyatspi.RELATION_DESCRIBED_BY)
        self.assertEqual(described_by.getTarget(0), status)
        [description_for] = status.getRelationSet()
        self.assertEqual(description_for.getRelationType(), pyatspi.RELATION_DESCRIPTION_FOR)
        self.assertEqual(description_for.getTarget(0), refresh)
        self.assertEqual(self.node("複製 美元 USD").getRelationSet(), [])
        with EventLog("object:property-change:accessible-description") as log:
            self.probe.send("fail 連線逾時")
            self.assertTrue(pump(lambda: log.find("object:property-change:accessible-description", "重新整理")))
        self.assertEqual(log.find("object:property-change", "重新整理")[4], "載入失敗：連線逾時")
        self.assertEqual(refresh.description, "載入失敗：連線逾時")


class RegistryRestartTest(unittest.TestCase):
    """The registry can go away and be started anew (the accessibility bus
    starts it when a client asks for it); the new one announces itself and
    the bridge embeds the application in it again."""

    def test_application_is_embedded_again_in_a_new_registry(self):
        probe = Probe(ENV)
        self.addCleanup(probe.close)
        self.assertTrue(probe.wait_until_embedded())
        bus = accessibility_bus()
        self.addCleanup(bus.close_sync, None)
        name = bus_name_of(bus, probe.process.pid)
        plug = (name, "/org/a11y/atspi/accessible/root")

        def desktop_children():
            return call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                        "org.a11y.atspi.Accessible", "GetChildren")[0]

        def registry_pid():
            return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)))[0]

        def registry_present():
            return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameHasOwner", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)))[0]

        self.assertIn(plug, desktop_children())
        old = registry_pid()
        os.kill(old, signal.SIGTERM)
        deadline = time.monotonic() + 5
        while registry_present() and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(registry_present())
        # Asking the desktop for its children starts a new registry.
        deadline = time.monotonic() + 5
        while plug not in desktop_children() and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertIn(plug, desktop_children())
        self.assertNotEqual(registry_pid(), old)


class SilentBus:
    """A socket that takes connections and never says a word; `held` lists
    the connections taken."""

    def __init__(self, name):
        self.path = os.path.join(WORK, name)
        self.address = "unix:path=" + self.path
        self.held = []
        self.stop = threading.Event()

    def __enter__(self):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind(self.path)
        self.socket.listen(8)
        self.holder = threading.Thread(target=self._hold, daemon=True)
        self.holder.start()
        return self

    def _hold(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.socket], [], [], 0.05)
            if ready:
                self.held.append(self.socket.accept()[0])

    def __exit__(self, *exc):
        self.stop.set()
        self.holder.join()
        for connection in self.held:
            connection.close()
        self.socket.close()


def stand_in_a11y_bus(session_address, answer):
    """Serves org.a11y.Bus.GetAddress on the session bus, answering `answer`."""
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib as glib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(session_address)

    class StandIn(dbus.service.Object):
        @dbus.service.method("org.a11y.Bus", out_signature="s")
        def GetAddress(self):
            return answer

    name = dbus.service.BusName("org.a11y.Bus", bus)
    stand_in = StandIn(bus, "/org/a11y/bus")
    print("ready", flush=True)
    glib.MainLoop().run()
    del name, stand_in


class WithoutAWorkingBusTest(unittest.TestCase):
    """Where the accessibility bus is missing or never answers, the probe runs,
    publishes and quits without waiting."""

    def run_probe(self, env, until=None):
        """Runs the probe on `env`'s buses, once `until()` holds if given."""
        probe = Probe(env)
        self.addCleanup(probe.close)
        self.assertTrue(probe.wait_for_line("ready"))
        if until is not None:
            deadline = time.monotonic() + 5
            while not until() and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(until(), "the probe never reached the bus under test")
        # The loop turns at once: a command is taken while the bridge waits.
        probe.send("tab")
        probe.send("loading")
        seconds = probe.quit()
        # The quit ends the probe (a hang is killed after 10 s); how soon,
        # against the 2 s the bridge allows its bus, is a figure for a quiet
        # machine: bench/close_figures.py's silent bus.
        self.assertLess(seconds, 10.0)
        self.assertEqual((probe.process.returncode, probe.close()), (0, ""))

    def test_refused_thread(self):
        shim = os.environ.get("TESSAVO_REFUSE_THREAD_SHIM")
        if not shim:
            self.skipTest("no thread-refusing shim given")
        log = os.path.join(WORK, "threads.log")
        # The bridge's thread is the probe's first; the system refuses it.
        env = dict(ENV, LD_PRELOAD=shim, REFUSE_THREAD_AT="1", THREAD_LOG=log)
        # An AddressSanitizer build wants its runtime first; the shim comes first here.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [ENV.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        self.run_probe(env)
        # One thread asked for, and refused (named after the probe, or after
        # a sanitizer's runtime that asks on its behalf).
        with open(log) as f:
            self.assertRegex(f.read(), r"\A1 refused \S+\n\Z")

    def test_no_session_bus(self):
        env = dict(ENV)
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(WORK, "no-such-socket")
        self.run_probe(env)

    def test_session_bus_without_accessibility_bus(self):
        config = os.path.join(WORK, "bare-session.conf")
        with open(config, "w") as f:
            f.write(BARE_SESSION_CONFIG.format(dir=WORK))
        daemon, address = start_session_bus(ENV, config)
        try:
            env = dict(ENV)
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            self.run_probe(env)
        finally:
            daemon.stop()

    def test_session_bus_that_never_answers(self):
        with SilentBus("silent-session") as silent:
            env = dict(ENV)
            env["DBUS_SESSION_BUS_ADDRESS"] = silent.address
            self.run_probe(env, until=lambda: silent.held)

    def test_accessibility_bus_that_never_answers(self):
        # The session bus answers GetAddress with a bus that lets the probe
        # connect and then says nothing.
        config = os.path.join(WORK, "bare-session.conf")
        with open(config, "w") as f:
            f.write(BARE_SESSION_CONFIG.format(dir=WORK))
        daemon, address = start_session_bus(ENV, config)
        try:
            with SilentBus("silent-a11y") as silent:
                stand_in = Daemon([sys.executable, os.path.abspath(__file__), "--stand-in-a11y-bus", address,
                                   silent.address], ENV, stdout=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(stand_in.process.stdout.readline().strip(), "ready")
                    env = dict(ENV)
                    env["DBUS_SESSION_BUS_ADDRESS"] = address
                    self.run_probe(env, until=lambda: silent.held)
                finally:
                    stand_in.stop()
        finally:
            daemon.stop()


# ---- Hostile clients, a slow registry, texts the bus refuses and edits that
# bring control characters. Each case starts its own probe.

FIELD = "/org/a11y/atspi/accessible/17"  # the USD amount, "100"
TEXT = "org.a11y.atspi.Text"
EDITABLE = "org.a11y.atspi.EditableText"


def probe_on_bus(test):
    """A probe that reached the accessibility bus, a connection of this
    process's own there and the probe's name on it; all closed at the end."""
    probe = Probe(ENV)
    test.addCleanup(probe.close)
    test.assertTrue(probe.wait_until_embedded(), "the registry never listed the probe")
    bus = accessibility_bus()
    test.addCleanup(bus.close_sync, None)
    return probe, bus, bus_name_of(bus, probe.process.pid)


def eventually(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def field_text(bus, name):
    return call(bus, name, FIELD, TEXT, "GetText", GLib.Variant("(ii)", (0, -1)))[0]


class HostileCallTest(unittest.TestCase):
    """Numbers no screen reader should send: extreme, negative and inverted
    offsets, out-of-range indices and points. Each call is answered, with a
    reply or an error reply, the bridge goes on serving, and the probe ends
    cleanly: under the sanitizers, no overflow or bad access is reported."""

    def test_every_hostile_call_is_answered(self):
        probe, bus, name = probe_on_bus(self)
        big, small, umax = 2**31 - 1, -2**31, 2**32 - 1
        component = "org.a11y.atspi.Component"
        action = "org.a11y.atspi.Action"
        accessible = "org.a11y.atspi.Accessible"
        root = "/org/a11y/atspi/accessible/root"
        label = "/org/a11y/atspi/accessible/16"
        button = "/org/a11y/atspi/accessible/19"
        # The field's box on the screen: (210, 96) 140 x 28 points at 2 pixels
        # a point from (100, 50); "100" shares its width evenly.
        at_end = (800, 242, 0, 56)
        first = (520, 242, 93, 56)
        cases = [
            # (path, interface, method, signature, arguments, expected reply or None)
            (FIELD, TEXT, "GetCharacterExtents", "(iu)", (big, 0), at_end),
            (FIELD, TEXT, "GetCharacterExtents", "(iu)", (small, 0), first),
            (FIELD, TEXT, "GetCharacterExtents", "(iu)", (-1, umax), None),
            (label, TEXT, "GetCharacterExtents", "(iu)", (big, 2), None),
            (FIELD, TEXT, "GetRangeExtents", "(iiu)", (big, small, 0), at_end),
            (FIELD, TEXT, "GetRangeExtents", "(iiu)", (small, big, 0), (520, 242, 280, 56)),
            (FIELD, TEXT, "GetText", "(ii)", (big, small), ("",)),
            (FIELD, TEXT, "GetText", "(ii)", (small, big), ("100",)),
            (FIELD, TEXT, "GetText", "(ii)", (2, 1), ("",)),
            (FIELD, TEXT, "GetTextAtOffset", "(iu)", (big, umax), None),
            (FIELD, TEXT, "GetTextAtOffset", "(iu)", (big, 0), ("", 0, 0)),
            (FIELD, TEXT, "GetTextBeforeOffset", "(iu)", (small, 1), ("", 0, 0)),
            (FIELD, TEXT, "GetTextBeforeOffset", "(iu)", (big, 2), ("100", 0, 3)),
            (FIELD, TEXT, "GetTextAfterOffset", "(iu)", (big, 1), ("", 0, 0)),
            (FIELD, TEXT, "GetTextAfterOffset", "(iu)", (small, 0), ("0", 1, 2)),
            (FIELD, TEXT, "GetStringAtOffset", "(iu)", (big, umax), None),
            (FIELD, TEXT, "GetStringAtOffset", "(iu)", (small, 0), ("1", 0, 1)),
            (FIELD, TEXT, "GetCharacterAtOffset", "(i)", (big,), (0,)),
            (FIELD, TEXT, "GetCharacterAtOffset", "(i)", (small,), (0,)),
            (FIELD, TEXT, "GetOffsetAtPoint", "(iiu)", (big, big, 0), (-1,)),
            (FIELD, TEXT, "GetOffsetAtPoint", "(iiu)", (small, small, umax), (-1,)),
            (FIELD, TEXT, "GetAttributes", "(i)", (big,), None),
            (FIELD, TEXT, "GetAttributeRun", "(ib)", (small, True), None),
            (FIELD, TEXT, "GetAttributeValue", "(is)", (big, "x"), None),
            (FIELD, TEXT, "GetSelection", "(i)", (big,), None),
            (FIELD, TEXT, "AddSelection", "(ii)", (small, big), (False,)),
            (FIELD, TEXT, "SetSelection", "(iii)", (big, small, big), (False,)),
            (FIELD, TEXT, "RemoveSelection", "(i)", (small,), (False,)),
            (FIELD, TEXT, "SetCaretOffset", "(i)", (small,), (False,)),
            (FIELD, TEXT, "GetBoundedRanges", "(iiiiuuu)", (small, small, big, big, umax, umax, umax), ([],)),
            (FIELD, TEXT, "ScrollSubstringTo", "(iiu)", (big, small, umax), (False,)),
            (FIELD, TEXT, "ScrollSubstringToPoint", "(iiuii)", (small, big, umax, big, small), (False,)),
            (FIELD, EDITABLE, "CopyText", "(ii)", (small, big), None),
            (FIELD, EDITABLE, "CutText", "(ii)", (big, small), (False,)),
            (FIELD, EDITABLE, "PasteText", "(i)", (small,), (False,)),
            (FIELD, component, "Contains", "(iiu)", (big, big, umax), (False,)),
            (FIELD, component, "GetExtents", "(u)", (umax,), None),
            (FIELD, component, "GetPosition", "(u)", (umax,), None),
            (FIELD, component, "SetExtents", "(iiiiu)", (big, big, big, big, umax), (False,)),
            (FIELD, component, "SetPosition", "(iiu)", (small, small, umax), (False,)),
            (FIELD, component, "SetSize", "(ii)", (small, small), (False,)),
            (FIELD, component, "ScrollTo", "(u)", (umax,), (False,)),
            (FIELD, component, "ScrollToPoint", "(uii)", (umax, big, small), (False,)),
            (FIELD, component, "GetAccessibleAtPoint", "(iiu)", (small, small, 0), (("", "/org/a11y/atspi/null"),)),
            (root, accessible, "GetChildAtIndex", "(i)", (big,), "error"),
            (root, accessible, "GetChildAtIndex", "(i)", (small,), "error"),
            (root, "org.a11y.atspi.Application", "GetLocale", "(u)", (umax,), None),
            (root, "org.freedesktop.DBus.Properties", "Set", "(ssv)",
             ("org.a11y.atspi.Application", "Id", GLib.Variant("i", small)), None),
            (button, action, "DoAction", "(i)", (big,), (False,)),
            (button, action, "DoAction", "(i)", (small,), (False,)),
            (button, action, "GetName", "(i)", (small,), ("",)),
            (button, action, "GetDescription", "(i)", (big,), ("",)),
            (button, action, "GetKeyBinding", "(i)", (small,), ("",)),
            ("/org/a11y/atspi/accessible/4294967295", accessible, "GetRole", "()", (), "error"),
            ("/org/a11y/atspi/accessible/99999999999999999999", accessible, "GetRole", "()", (), "error"),
            # Edits last: they change the field. Offsets past either end clamp to it.
            (FIELD, EDITABLE, "InsertText", "(isi)", (big, "5", big), (True,)),
            (FIELD, EDITABLE, "InsertText", "(isi)", (small, "7", small), (True,)),
            (FIELD, EDITABLE, "DeleteText", "(ii)", (big, small), (True,)),
            (FIELD, EDITABLE, "DeleteText", "(ii)", (small, 1), (True,)),
        ]
        for path, interface, method, signature, arguments, expected in cases:
            with self.subTest(path=path, method=method, arguments=arguments):
                try:
                    reply = call(bus, name, path, interface, method, GLib.Variant(signature, arguments))
                except GLib.Error as error:
                    # An error reply is an answer; a timeout or a lost connection is not.
                    self.assertTrue(Gio.DBusError.is_remote_error(error), error.message)
                    self.assertEqual(expected, "error", error.message)
                    continue
                self.assertNotEqual(expected, "error", reply)
                if expected is not None:
                    self.assertEqual(tuple(reply), expected)
        # "100", then "1005", "71005", unchanged, and "1005".
        self.assertTrue(probe.wait_for_line("set_text 17 71005"))
        self.assertTrue(eventually(lambda: field_text(bus, name) == "1005"), field_text(bus, name))
        self.assertEqual((probe.close(), probe.process.returncode), ("", 0))


class BusyClientCloseTest(unittest.TestCase):
    """Clients that read a field holding 1 MB as fast as the bridge answers,
    never letting the bus go idle, do not hold the close."""

    def test_close_ends_the_probe_during_a_flood_of_reads(self):
        probe, bus, name = probe_on_bus(self)
        size = 1_000_000
        self.assertEqual(call(bus, name, FIELD, EDITABLE, "SetTextContents", GLib.Variant("(s)", ("1" * size,))),
                         (True,))
        self.assertTrue(eventually(lambda: len(field_text(bus, name)) == size))
        stop = threading.Event()
        reads = []

        def flood():
            connection = accessibility_bus()
            try:
                while not stop.is_set():
                    connection.call_sync(name, FIELD, TEXT, "GetText", GLib.Variant("(ii)", (0, -1)), None,
                                         Gio.DBusCallFlags.NONE, 20000, None)
                    reads.append(1)
            except GLib.Error:
                pass  # the probe went away
            finally:
                connection.close_sync(None)

        readers = [threading.Thread(target=flood, daemon=True) for _ in range(8)]
        for reader in readers:
            reader.start()

        def stop_readers():
            stop.set()
            for reader in readers:
                reader.join(30)

        self.addCleanup(stop_readers)
        self.assertTrue(eventually(lambda: len(reads) >= 50), "the flood never got going")
        seconds = probe.quit()  # gives it 10 s
        read_count = len(reads)
        stop.set()
        print(f"\nclose during a flood of 1 MB reads ({read_count} read): {seconds * 1000:.0f} ms",
              file=sys.stderr)
        self.assertNotEqual(seconds, float("inf"), "the probe did not end while clients kept reading")
        self.assertEqual((probe.close(), probe.process.returncode), ("", 0))


class SlowRegistryTest(unittest.TestCase):
    """A registry that answers Embed only after a long pause (paused with
    SIGSTOP past the 2 s the bridge once allowed it), or that is killed while
    paused and started anew, still gets the application on its desktop."""

    def test_application_is_found_after_a_paused_registry(self):
        for ending in ("resumed", "restarted"):
            with self.subTest(ending=ending):
                self.check_found_after_pause(ending)

    def check_found_after_pause(self, ending):
        bus = accessibility_bus()
        self.addCleanup(bus.close_sync, None)
        registry = "org.a11y.atspi.Registry"
        desktop = "/org/a11y/atspi/accessible/root"

        def desktop_children():
            return call(bus, registry, desktop, "org.a11y.atspi.Accessible", "GetChildren")[0]

        def registry_present():
            return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameHasOwner", GLib.Variant("(s)", (registry,)))[0]

        desktop_children()  # starts a registry when none runs
        pid = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", GLib.Variant("(s)", (registry,)))[0]
        os.kill(pid, signal.SIGSTOP)

        def resume():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGCONT)

        self.addCleanup(resume)
        probe = Probe(ENV)
        self.addCleanup(probe.close)
        self.assertTrue(probe.wait_for_line("ready"))
        self.assertTrue(eventually(lambda: bus_name_of(bus, probe.process.pid) is not None))
        plug = (bus_name_of(bus, probe.process.pid), "/org/a11y/atspi/accessible/root")
        time.sleep(3.5)
        if ending == "resumed":
            resume()
        else:
            os.kill(pid, signal.SIGKILL)
            self.assertTrue(eventually(lambda: not registry_present()))
        # In the restart, asking the desktop for its children starts a new registry.
        self.assertTrue(eventually(lambda: plug in desktop_children(), timeout=15), "never found")
        self.assertEqual((probe.close(), probe.process.returncode), ("", 0))


class RefusedTextTest(unittest.TestCase):
    """Texts sd-bus refuses to send, a noncharacter that a paste put in a
    field and an error text that is not UTF-8, reach clients with U+FFFD in
    their place; the cache still lists every node."""

    def test_noncharacters_and_invalid_bytes_are_replaced(self):
        probe, bus, name = probe_on_bus(self)
        probe.send("tab")  # into the USD field
        probe.send("type \ufffe\uffff\ufdd0")
        self.assertTrue(eventually(lambda: field_text(bus, name) == "100\ufffd\ufffd\ufffd"), field_text(bus, name))
        self.assertEqual(call(bus, name, FIELD, TEXT, "GetCharacterAtOffset", GLib.Variant("(i)", (4,))),
                         (0xFFFD,))
        probe.process.stdin.flush()
        probe.process.stdin.buffer.write(b"fail /opt/caf\xe9/libcurl.so.4: cannot open shared object file\n")
        probe.process.stdin.buffer.flush()
        shown = "/opt/caf\ufffd/libcurl.so.4: cannot open shared object file"

        def status_item():
            items = call(bus, name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems")[0]
            return next((item for item in items if item[0][1] == "/org/a11y/atspi/accessible/4"), None)

        self.assertTrue(eventually(lambda: shown in status_item()[6]), status_item()[6])
        status_name = call(bus, name, "/org/a11y/atspi/accessible/4", "org.freedesktop.DBus.Properties", "Get",
                           GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]
        self.assertIn(shown, status_name)
        self.assertEqual((probe.close(), probe.process.returncode), ("", 0))


class ReaderEditFilterTest(unittest.TestCase):
    """A reader's edit leaves what pasting the same text would: control
    characters dropped, a line feed as a space, through SetTextContents and
    InsertText alike."""

    def test_edits_go_through_the_paste_filter(self):
        probe, bus, name = probe_on_bus(self)
        cases = [
            ("\x01100", "100"),
            ("1\x1b00", "100"),
            ("\b100", "100"),
            ("100\r", "100"),
            ("\t100\t", "100"),
            ("100\n", "100 "),
            ("1\n0\r\n0", "1 0 0"),
        ]
        for text, kept in cases:
            for method in ("SetTextContents", "InsertText"):
                with self.subTest(text=text, method=method):
                    if method == "SetTextContents":
                        arguments = GLib.Variant("(s)", (text,))
                    else:
                        self.assertEqual(call(bus, name, FIELD, EDITABLE, "SetTextContents",
                                              GLib.Variant("(s)", ("",))), (True,))
                        arguments = GLib.Variant("(isi)", (0, text, -1))
                    self.assertEqual(call(bus, name, FIELD, EDITABLE, method, arguments), (True,))
                    self.assertTrue(eventually(lambda: field_text(bus, name) == kept), repr(field_text(bus, name)))
                    self.assertTrue(probe.wait_for_line("set_text 17 " + kept))
                    call(bus, name, FIELD, EDITABLE, "SetTextContents", GLib.Variant("(s)", ("0",)))
                    self.assertTrue(eventually(lambda: field_text(bus, name) == "0"))
        self.assertEqual((probe.close(), probe.process.returncode), ("", 0))


def exit_status(result):
    """1 for a failure, else SKIP when any case skipped (CTest then shows the
    script as skipped, not passed), else 0."""
    if not result.wasSuccessful():
        return 1
    return SKIP if result.skipped else 0


def main():
    global PROBE, ENV, WORK, pyatspi, Atspi, GLib, Gio, BUS_FLAGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe")
    parser.add_argument("--stand-in-a11y-bus", nargs=2, metavar=("SESSION", "ANSWER"))
    args, rest = parser.parse_known_args()
    if args.stand_in_a11y_bus:
        stand_in_a11y_bus(*args.stand_in_a11y_bus)
        return 0
    PROBE = args.probe
    missing = atspi_session.missing_packages()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP

    # Everything on private buses, none of the machine's or another test's;
    # without a display nobody reads a bus address from an X root window.
    session = atspi_session.AccessibilitySession(display=False)
    ENV, WORK = session.environment, session.work
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as atspi_module, Gio as gio_module, GLib as glib_module
        Atspi, Gio, GLib = atspi_module, gio_module, glib_module
        BUS_FLAGS = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        pyatspi = atspi_session.load_pyatspi()
        program = unittest.main(module=sys.modules[__name__], argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
        return exit_status(program.result)
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
