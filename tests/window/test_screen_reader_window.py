"""The real program read and driven by an AT-SPI2 client, as a screen reader
would: pyatspi in this process, on a private session and accessibility bus
(atspi_session.py), against the tests' build of the program fetching the
fixture sheet.

Run as `test_screen_reader_window.py --binary PATH --probe PATH` under
Debian's /usr/bin/python3 (it has pyatspi). Needs the test display, xdotool,
xclip, dbus-daemon, at-spi2-core and python3-pyatspi; exits 77, the skip
status, without them. Judged by what the client reads and the events it
gets, and by the facts outside the picture: what the clipboard holds, what
the sheet server was asked, what typed keys do.
"""

import contextlib
import os
import re
import sys
import unittest
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_session  # noqa: E402
import tessavo_window as tw  # noqa: E402

RATES = tw.FIXTURE_RATES
SESSION = None
pyatspi = None
UPDATED = re.compile(r"更新時間：\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


text_of = atspi_session.text_of
all_nodes = atspi_session.all_nodes


def fixture_nodes(status):
    """What a reader reads of the board with the fixture sheet loaded, node by
    node in tree order: (role name, name, text), the status line's text being
    `status`."""
    return [
        ("application", "Tessavo", None),
        ("frame", "Tessavo", None),
        ("heading", "Tessavo", "Tessavo"),
        ("label", "左欄輸入外幣金額，右欄顯示台幣換算", "左欄輸入外幣金額，右欄顯示台幣換算"),
        ("label", "美元 USD 匯率 32.4250", "美元 USD 匯率 32.4250"),
        ("entry", "美元 USD 金額", "100"),
        ("label", "美元 USD 換算結果 NT$ 3,242", "NT$ 3,242"),
        ("push button", "複製 美元 USD", None),
        ("label", "日幣 JPY 匯率 0.2101", "日幣 JPY 匯率 0.2101"),
        ("entry", "日幣 JPY 金額", "100"),
        ("label", "日幣 JPY 換算結果 NT$ 21", "NT$ 21"),
        ("push button", "複製 日幣 JPY", None),
        ("label", "歐元 EUR 匯率 35.1200", "歐元 EUR 匯率 35.1200"),
        ("entry", "歐元 EUR 金額", "100"),
        ("label", "歐元 EUR 換算結果 NT$ 3,512", "NT$ 3,512"),
        ("push button", "複製 歐元 EUR", None),
        ("status bar", status, status),
        ("push button", "重新整理", None),
    ]


# The Tab walk's stops, in order.
TAB_WALK = ["美元 USD 金額", "複製 美元 USD", "日幣 JPY 金額", "複製 日幣 JPY", "歐元 EUR 金額", "複製 歐元 EUR", "重新整理"]


class ScreenReaderWindowTest(unittest.TestCase):
    """Each test gets a fresh program that has loaded the fixture sheet and
    is listed on the accessibility bus."""

    @classmethod
    def setUpClass(cls):
        cls.layout = tw.Layout()
        # pyatspi wraps libatspi calls that GObject introspection marks
        # deprecated; unittest's own warning filters are in place by now.
        warnings.filterwarnings("ignore", message=r"Atspi\.", category=DeprecationWarning)

    def setUp(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.server = tw.SheetServer.from_environment()
        stack.callback(self.server.stop)
        self.program = stack.enter_context(tw.Board(self.layout, environment=SESSION.environment))
        self.program.start_painted()
        self.app = atspi_session.pump(lambda: atspi_session.application_of(pyatspi, self.program.process.pid), 10)
        self.assertIsNotNone(self.app, "the registry's desktop lists no application of the program")
        self.assertTrue(atspi_session.pump(lambda: UPDATED.fullmatch(self.status().name or ""), 15),
                        "the status never read as updated")
        # The pointer away from every widget, so that only what the test does acts.
        self.program.move_to((300, tw.HEIGHT - 6))

    def frame(self):
        return self.app[0]

    def node(self, name):
        found = atspi_session.node_named(self.app, name)
        if found is None:
            self.fail(f"no node named {name!r}")
        return found

    def names(self):
        return [each.name for each in all_nodes(self.app)]

    def status(self):
        return [each for each in self.frame() if each.getRole() == pyatspi.ROLE_STATUS_BAR][0]

    def test_every_node_reads_as_role_name_and_text(self):
        table = [(each.getRoleName(), each.name, text_of(each)) for each in all_nodes(self.app)]
        status = self.status().name
        self.assertEqual(table, fixture_nodes(status))
        # The controls lie where the window draws them, in screen pixels.
        for name, centre in (("美元 USD 金額", self.layout.amount_field[0]),
                             ("複製 歐元 EUR", self.layout.copy_button[2]),
                             ("重新整理", self.layout.refresh_button)):
            box = self.node(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            with self.subTest(name=name):
                self.assertLessEqual(abs(box.x + box.width / 2 - centre[0]), 2, (box.x, box.width, centre))
                self.assertLessEqual(abs(box.y + box.height / 2 - centre[1]), 2, (box.y, box.height, centre))
        states = self.frame().getState().getStates()
        self.assertIn(pyatspi.STATE_ACTIVE, states)
        # Nothing has the keyboard focus before the user moves it.
        self.assertEqual([each.name for each in all_nodes(self.app)
                          if pyatspi.STATE_FOCUSED in each.getState().getStates()], [])

    def test_a_press_through_action_copies_and_the_name_says_so(self):
        button = self.node("複製 美元 USD")
        self.program.set_clipboard("sentinel")
        with atspi_session.EventLog("object:property-change:accessible-name") as log:
            self.assertTrue(button.queryAction().doAction(0))
            expected = tw.expected_copy(100.0, RATES["USD"])
            self.assertEqual(tw.wait_until(lambda: self.program.clipboard() == expected, 5) and expected,
                             self.program.clipboard())
            self.assertTrue(atspi_session.pump(lambda: "已複製 美元 USD" in log.names("object:property-change")))
            # The confirmation ends by itself, and a listener hears it go.
            self.assertTrue(atspi_session.pump(lambda: button.name == "複製 美元 USD", 5), button.name)
        self.assertEqual(log.names("object:property-change"), ["已複製 美元 USD", "複製 美元 USD"])

    def test_an_amount_set_through_editable_text_converts_and_copies(self):
        field = self.node("美元 USD 金額")
        result = self.node("美元 USD 換算結果 NT$ 3,242")
        self.assertTrue(field.queryEditableText().setTextContents("250"))
        self.assertTrue(atspi_session.pump(lambda: result.name == "美元 USD 換算結果 NT$ 8,106"), result.name)
        self.assertEqual(text_of(field), "250")
        # The board itself holds the new amount: its copy is the new result.
        self.node("複製 美元 USD").queryAction().doAction(0)
        self.assertEqual(tw.wait_until(lambda: self.program.clipboard() == "8106", 5) and "8106",
                         self.program.clipboard())
        # A field being typed into gives way to the reader's text, and the
        # typing that follows goes on from it.
        self.program.click(self.layout.amount_field[tw.ROW_OF["JPY"]])
        self.program.xdotool("key", "--delay", "30", "ctrl+a")
        self.program.xdotool("type", "--delay", "30", "7")
        jpy = self.node("日幣 JPY 金額")
        self.assertTrue(atspi_session.pump(lambda: text_of(jpy) == "7"), text_of(jpy))
        self.assertTrue(jpy.queryEditableText().setTextContents("1000"))
        self.assertTrue(atspi_session.pump(lambda: text_of(jpy) == "1000"), text_of(jpy))
        self.program.xdotool("type", "--delay", "30", "5")
        self.assertTrue(atspi_session.pump(lambda: text_of(jpy) == "10005"), text_of(jpy))
        self.assertTrue(atspi_session.pump(lambda: "日幣 JPY 換算結果 NT$ 2,102" in self.names()), self.names())
        self.program.xdotool("key", "Return")
        # A text the converter cannot read marks the field invalid.
        self.assertTrue(field.queryEditableText().setTextContents("abc"))
        self.assertTrue(atspi_session.pump(lambda: pyatspi.STATE_INVALID_ENTRY in field.getState().getStates()))
        self.assertEqual(self.node("美元 USD 換算結果 NT$ --").name, "美元 USD 換算結果 NT$ --")

    def test_focus_events_follow_the_tab_walk_and_a_readers_focus_request(self):
        walk = TAB_WALK
        with atspi_session.EventLog("object:state-changed:focused", "focus:") as log:
            for stop, name in enumerate(walk, 1):
                self.program.xdotool("key", "Tab")
                self.assertTrue(atspi_session.pump(lambda: log.names("object:state-changed:focused", 1)[-1:] == [name]),
                                (stop, log.names("object:state-changed:focused", 1)))
            self.assertEqual(log.names("object:state-changed:focused", 1), walk)
            self.assertEqual(log.names("focus:"), walk)
        # A focus request focuses the field as Tab would: the keys typed next
        # replace its amount.
        with atspi_session.EventLog("object:state-changed:focused") as log:
            self.assertTrue(self.node("歐元 EUR 金額").queryComponent().grabFocus())
            self.assertTrue(atspi_session.pump(lambda: "歐元 EUR 金額" in log.names("object:state-changed:focused", 1)))
        self.program.xdotool("type", "--delay", "60", "2")
        self.assertTrue(atspi_session.pump(lambda: "歐元 EUR 換算結果 NT$ 70" in self.names()), self.names())
        self.assertEqual(text_of(self.node("歐元 EUR 金額")), "2")

    def test_refresh_through_action_fetches_and_the_status_follows(self):
        refresh = self.node("重新整理")
        self.server.control("mode/hold")
        with atspi_session.EventLog("object:state-changed:enabled",
                                    "object:property-change:accessible-name") as log:
            self.assertTrue(refresh.queryAction().doAction(0))
            self.assertTrue(tw.wait_until(lambda: self.server.count() == 2, 5), "the press sent no request")
            self.assertTrue(atspi_session.pump(lambda: self.status().name == "載入中…"), self.status().name)
            self.assertTrue(atspi_session.pump(lambda: "重新整理" in log.names("object:state-changed:enabled", 0)))
            # A press of the disabled button does nothing.
            refresh.queryAction().doAction(0)
            self.program.wait_idle()
            self.assertEqual(self.server.count(), 2)
            self.server.control("mode/status503")
            self.assertTrue(atspi_session.pump(lambda: self.status().name.startswith("載入失敗："), 15),
                            self.status().name)
            self.assertIn(self.status().name, log.names("object:property-change"))
            self.assertTrue(atspi_session.pump(lambda: "重新整理" in log.names("object:state-changed:enabled", 1)))
        self.assertIn(pyatspi.STATE_INVALID_ENTRY, self.status().getState().getStates())


def main():
    global SESSION, pyatspi
    missing = atspi_session.missing_packages()
    if missing and os.environ.get("DISPLAY"):
        print("skipped: missing " + ", ".join(missing))
        return 77
    if not os.environ.get("DISPLAY"):
        return tw.run_main(__name__, tools=("xclip",))
    SESSION = atspi_session.AccessibilitySession()
    try:
        pyatspi = atspi_session.load_pyatspi()
        return tw.run_main(__name__, tools=("xclip",))
    finally:
        SESSION.close()


if __name__ == "__main__":
    sys.exit(main())
