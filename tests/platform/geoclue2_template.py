'''A stand-in GeoClue2 for the tests, on a private system bus (python3-dbusmock template).

Parameters: "lat", "lon" (the fix it reports) and "refuse" (Start fails as GeoClue2 does
when the desktop or the reader refuses).
'''

import dbus

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
CLIENT = '/org/freedesktop/GeoClue2/Client/1'
LOCATION = '/org/freedesktop/GeoClue2/Location/1'


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'InUse': False,
        'AvailableAccuracyLevel': dbus.UInt32(8),
    }, signature='sv'))
    mock.AddObject(LOCATION, LOCATION_IFACE, {
        'Latitude': dbus.Double(parameters.get('lat', 22.5431)),
        'Longitude': dbus.Double(parameters.get('lon', 114.0579)),
        'Accuracy': dbus.Double(50.0),
        'Altitude': dbus.Double(-1.7976931348623157e308),
        'Speed': dbus.Double(-1.0),
        'Heading': dbus.Double(-1.0),
        'Description': 'stand-in',
        'Timestamp': dbus.Struct((dbus.UInt64(1798934400), dbus.UInt64(0)), signature='tt'),
    }, [])
    if parameters.get('refuse', False):
        start = ("raise dbus.exceptions.DBusException('the reader said no', "
                 "name='org.freedesktop.DBus.Error.AccessDenied')")
    else:
        # As GeoClue2 does, the location follows Start's reply, never comes before it.
        start = (f"self.Set('{CLIENT_IFACE}', 'Active', True); "
                 f"self.Set('{CLIENT_IFACE}', 'Location', dbus.ObjectPath('{LOCATION}')); "
                 "from gi.repository import GLib; "
                 f"GLib.timeout_add(50, lambda: self.EmitSignal('{CLIENT_IFACE}', 'LocationUpdated', 'oo', "
                 f"[dbus.ObjectPath('/'), dbus.ObjectPath('{LOCATION}')]) and False)")
    mock.AddObject(CLIENT, CLIENT_IFACE, {
        'DesktopId': '',
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': False,
        'Location': dbus.ObjectPath('/'),
    }, [
        ('Start', '', '', start),
        ('Stop', '', '', f"self.Set('{CLIENT_IFACE}', 'Active', False)"),
    ])
    mock.AddMethods(MAIN_IFACE, [
        ('GetClient', '', 'o', f"ret = dbus.ObjectPath('{CLIENT}')"),
        ('CreateClient', '', 'o', f"ret = dbus.ObjectPath('{CLIENT}')"),
        ('DeleteClient', 'o', '', ''),
        ('AddAgent', 's', '', ''),
    ])
