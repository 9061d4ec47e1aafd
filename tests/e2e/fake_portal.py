#!/usr/bin/python3
"""A stand-in for the desktop portal's Settings interface on a private session bus.

Answers ReadAll and Read for org.freedesktop.appearance color-scheme (0 no preference, 1 dark,
2 light) and emits SettingChanged when a test calls SetColorScheme on its own interface.
Background.RequestBackground grants everything asked, answering on the request object the
caller's token names, and records each request's options as a JSON line in the file given as
the first argument.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
BACKGROUND = "org.freedesktop.portal.Background"
REQUEST = "org.freedesktop.portal.Request"
CONTROL = "io.github.lendwise.TestPortal"
APPEARANCE = "org.freedesktop.appearance"


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Settings(dbus.service.Object):
    def __init__(self, bus, log_path=None):
        super().__init__(bus, PATH)
        self.bus = bus
        self.scheme = 0
        self.log_path = log_path
        self.requests = []

    @dbus.service.method(BACKGROUND, in_signature="sa{sv}", out_signature="o", sender_keyword="sender")
    def RequestBackground(self, parent_window, options, sender=None):
        record = {str(k): (bool(v) if isinstance(v, dbus.Boolean) else
                           [str(x) for x in v] if isinstance(v, dbus.Array) else str(v))
                  for k, v in options.items()}
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(record, ensure_ascii=False) + "\n")
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"),
                                                                   record.get("handle_token", "t"))
        request = Request(self.bus, path)
        self.requests.append(request)
        results = dbus.Dictionary({"background": True, "autostart": bool(options.get("autostart", False))},
                                  signature="sv")
        GLib.timeout_add(20, lambda: request.Response(dbus.UInt32(0), results) and False)
        return dbus.ObjectPath(path)

    def _appearance(self):
        return dbus.Dictionary({"color-scheme": dbus.UInt32(self.scheme)}, signature="sv")

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        wanted = [str(n) for n in namespaces]
        if wanted and APPEARANCE not in wanted:
            return dbus.Dictionary({}, signature="sa{sv}")
        return dbus.Dictionary({APPEARANCE: self._appearance()}, signature="sa{sv}")

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace == APPEARANCE and key == "color-scheme":
            return dbus.UInt32(self.scheme, variant_level=1)
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def SetColorScheme(self, scheme):
        self.scheme = int(scheme)
        self.SettingChanged(APPEARANCE, "color-scheme", dbus.UInt32(self.scheme, variant_level=1))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(SERVICE, bus, do_not_queue=True)
    Settings(bus, sys.argv[1] if len(sys.argv) > 1 else None)
    print("ready", flush=True)
    _ = name
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
