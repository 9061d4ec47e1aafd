#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a private session bus.

Records every Notify call as one JSON line in the file given as the first argument. A test plays
the reader through io.github.lendwise.TestNotifications.Invoke (id, action key), which emits
ActionInvoked as the service does when a notification or one of its buttons is clicked.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"
CONTROL = "io.github.lendwise.TestNotifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log_path = log_path
        self.next_id = 1

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        notification_id = int(replaces_id) if replaces_id else self.next_id
        record = {
            "id": notification_id,
            "replaces_id": int(replaces_id),
            "actions": [str(a) for a in actions],
            "app_name": str(app_name),
            "summary": str(summary),
            "body": str(body),
            "hints": {str(k): str(v) for k, v in hints.items()},
            "expire_timeout": int(expire_timeout),
        }
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, ensure_ascii=False) + "\n")
        if not replaces_id:
            self.next_id += 1
        return dbus.UInt32(notification_id)

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def Invoke(self, notification_id, action_key):
        self.ActionInvoked(notification_id, action_key)

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "sound"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "lendwise-tests", "1.0", "1.2")

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    Notifications(bus, sys.argv[1])
    print("ready", flush=True)
    _ = name
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
