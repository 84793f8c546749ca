"""A stand-in for the XDG desktop portal's Settings interface, for the
desktop-theme window tests.

Run as `stand_in_portal.py ADDRESS MODE [CONTRAST]`: connects to the D-Bus
bus at ADDRESS, takes the name org.freedesktop.portal.Desktop and serves
/org/freedesktop/portal/desktop. MODE says how it answers the appearance
namespace's color-scheme key:

  light, dark, no-preference   ReadOne and Read answer 2, 1 or 0
  wrong-type                   the value is a string, not a uint32
  never                        calls are taken and never answered
  not-found                    calls fail with org.freedesktop.portal.Error.NotFound
  read-only                    a portal before 1.17.1: no ReadOne, Read answers 2

The contrast key answers the uint32 CONTRAST as color-scheme is answered
(light, dark, no-preference and read-only modes), and without CONTRAST it
is not found, as on a desktop that has no such setting.

Prints "ready" once it owns the name. Each line "change N" read from
standard input emits SettingChanged for color-scheme with the uint32 N, and
"contrast N" for contrast; each call it receives is printed as
"called METHOD".
"""

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"
CONTRAST_KEY = "contrast"
VALUES = {"light": 2, "dark": 1, "no-preference": 0, "read-only": 2}


class NotFound(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotFound"


class Settings(dbus.service.Object):
    def __init__(self, bus, mode, contrast):
        super().__init__(bus, PATH)
        self.mode = mode
        self.contrast = contrast

    def answer(self, method, namespace, key, variants, reply, error):
        print("called " + method, flush=True)
        if self.mode == "never":
            return
        values = {KEY: VALUES.get(self.mode), CONTRAST_KEY: self.contrast} if namespace == NAMESPACE else {}
        if self.mode == "wrong-type" and (namespace, key) == (NAMESPACE, KEY):
            reply(dbus.String("prefer-dark", variant_level=variants))
        elif self.mode == "not-found" or values.get(key) is None:
            error(NotFound("Requested setting not found"))
        else:
            reply(dbus.UInt32(values[key], variant_level=variants))

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def Read(self, namespace, key, reply, error):
        # Read wraps the value in a second variant.
        self.answer("Read", namespace, key, 2, reply, error)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass


class SettingsWithReadOne(Settings):
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def ReadOne(self, namespace, key, reply, error):
        self.answer("ReadOne", namespace, key, 1, reply, error)


def main():
    address, mode = sys.argv[1], sys.argv[2]
    contrast = int(sys.argv[3]) if len(sys.argv) > 3 else None
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    portal = (Settings if mode == "read-only" else SettingsWithReadOne)(bus, mode, contrast)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (keeps the name)
    loop = GLib.MainLoop()

    def on_input(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] in ("change", "contrast"):
            key = KEY if words[0] == "change" else CONTRAST_KEY
            portal.SettingChanged(NAMESPACE, key, dbus.UInt32(int(words[1]), variant_level=1))
            bus.flush()
            print("changed", flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
