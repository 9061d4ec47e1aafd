"""A private desktop for end-to-end journeys: Xvfb, a session bus with the accessibility bus
and a fake notification service, the real lendwise-server with the sample catalogue, and the
real lendwise executable, driven from outside the way assistive technology drives it
(AT-SPI to find and read elements, xdotool for pointer and keys)."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Waits end as soon as the condition holds; the generous limits are for a loaded 2-core machine.
def wait_until(predicate, timeout=60.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the tree changes under us while the app updates
            last_error = error
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


class Desktop:
    """Xvfb + a private session bus + the accessibility bus + fake notifications."""

    def __init__(self, screenshots):
        self.tmp = tempfile.mkdtemp(prefix="lendwise-e2e-")
        self.screenshots = screenshots
        os.makedirs(screenshots, exist_ok=True)
        self.processes = []
        self.env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            self.env.pop(key, None)

    def start(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.processes.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            display = pipe.readline().strip()
        self.env["DISPLAY"] = ":" + display

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
                               stdout=subprocess.PIPE, text=True, env=self.env)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(launcher)

        self.notification_log = os.path.join(self.tmp, "notifications.jsonl")
        open(self.notification_log, "w").close()
        notifier = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_notifications.py"),
                                     self.notification_log], env=self.env, stdout=subprocess.PIPE, text=True)
        self.processes.append(notifier)
        assert notifier.stdout.readline().strip() == "ready"

        self.background_log = os.path.join(self.tmp, "background.jsonl")
        open(self.background_log, "w").close()
        portal = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_portal.py"), self.background_log],
                                  env=self.env, stdout=subprocess.PIPE, text=True)
        self.processes.append(portal)
        assert portal.stdout.readline().strip() == "ready"

        # A private system bus with a stand-in GeoClue2 that puts the reader in 深圳福田, for the
        # journeys that allow the location service; the others never ask it.
        system_bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
                                      stdout=subprocess.PIPE, text=True, env=self.env)
        self.processes.append(system_bus)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.stdout.readline().strip()
        geoclue = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template",
                                    os.path.join(ROOT, "tests", "platform", "geoclue2_template.py"),
                                    "-p", json.dumps({"lat": 22.5431, "lon": 114.0579})],
                                   env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(geoclue)
        wait_until(lambda: subprocess.run(["dbus-send", "--bus=" + self.env["DBUS_SYSTEM_BUS_ADDRESS"],
                                           "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.GeoClue2"],
                                          capture_output=True, text=True).stdout.find("true") >= 0,
                   what="the stand-in GeoClue2")

        # pyatspi reads the bus address from the environment when it is first imported.
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        return self

    def new_profile(self):
        """A fresh folder for one journey's settings, covers and server data."""
        return tempfile.mkdtemp(prefix="journey-", dir=self.tmp)

    def clear_notifications(self):
        open(self.notification_log, "w").close()
        open(self.background_log, "w").close()

    def background_requests(self):
        with open(self.background_log, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def invoke_notification(self, notification_id, action_key="default"):
        """The reader clicks a notification (its default action) or one of its buttons."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
                        "/org/freedesktop/Notifications", "io.github.lendwise.TestNotifications.Invoke",
                        f"uint32:{notification_id}", f"string:{action_key}"], env=self.env, check=True,
                       capture_output=True)

    def notifications(self):
        with open(self.notification_log, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def screenshot(self, name):
        path = os.path.join(self.screenshots, f"e2e-{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path

    def set_color_scheme(self, scheme):
        """What the desktop portal says from now on: 0 no preference, 1 dark, 2 light."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                        "/org/freedesktop/portal/desktop", "io.github.lendwise.TestPortal.SetColorScheme",
                        f"uint32:{scheme}"], env=self.env, check=True, capture_output=True)

    def pixel(self, x, y):
        """The colour at a point of the screen, as (r, g, b) from 0 to 255."""
        text = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                              env=self.env, check=True, capture_output=True, text=True).stdout
        r, g, b = re.search(r"\((\d+),(\d+),(\d+)", text.splitlines()[-1]).groups()
        return int(r), int(g), int(b)

    def clipboard(self):
        # xclip reads Qt's clipboard only as UTF8_STRING.
        return subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"], env=self.env,
                              capture_output=True, text=True, timeout=10).stdout

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True)
        time.sleep(0.15)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "60", text], env=self.env, check=True)

    def click_at(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env, check=True)
        time.sleep(0.15)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Server:
    """The real lendwise-server on a free loopback port, with the sample catalogue."""

    def __init__(self, desktop, build, profile):
        self.binary = os.path.join(build, "service", "lendwise-server")
        self.data = os.path.join(profile, "server")
        self.port = free_port()
        self.desktop = desktop
        self.process = None
        self.certificate = None

    def prepare(self):
        os.makedirs(self.data, exist_ok=True)
        return self.load(os.path.join(ROOT, "service", "sample", "catalogue.json"))

    def load(self, catalogue):
        """Imports a catalogue file; the same records again are updated in place."""
        subprocess.run([self.binary, "import", catalogue, "--data-dir", self.data], check=True, capture_output=True)
        return self

    def start(self):
        self.log_path = os.path.join(self.data, "server.log")
        log = open(self.log_path, "w")
        self.process = subprocess.Popen([self.binary, "--listen", f"127.0.0.1:{self.port}", "--data-dir", self.data],
                                        stdout=log, stderr=subprocess.STDOUT)
        text = wait_until(lambda: "listening on" in open(self.log_path).read() and open(self.log_path).read(),
                          what="lendwise-server to listen")
        self.certificate = re.search(r"^certificate: (.*)$", text, re.M).group(1).strip()
        return self

    def url(self):
        return f"https://127.0.0.1:{self.port}"

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class App:
    """The real lendwise executable, with private settings and covers."""

    def __init__(self, desktop, build, profile, server_url, ca_file):
        self.binary = os.path.join(build, "src", "window", "lendwise")
        self.desktop = desktop
        self.profile = profile
        self.env = dict(desktop.env)
        self.env.update({
            "XDG_CONFIG_HOME": os.path.join(profile, "config"),
            "XDG_CACHE_HOME": os.path.join(profile, "cache"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "zh_CN.UTF-8",
            # The journeys read the texts' own language, whatever the machine's locale says.
            "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": "",
            "LENDWISE_REDUCE_MOTION": "1",
        })
        self.args = [self.binary, "--server", server_url, "--ca-file", ca_file]
        self.process = None

    def start(self):
        self.log = open(os.path.join(self.profile, "app.log"), "a")
        self.process = subprocess.Popen(self.args, env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.root = wait_until(self._find_application, timeout=90, what="the application on the accessibility bus")
        return self

    def _find_application(self):
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        return None

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        """Ends the app as logout does (SIGTERM); returns its exit status (0: it ended by itself)."""
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode if self.process else None

    # --- reading the accessibility tree -------------------------------------------------

    def all(self, predicate, root=None):
        found = []

        def walk(node, depth):
            if node is None or depth > 60:
                return
            try:
                if predicate(node):
                    found.append(node)
                for index in range(node.childCount):
                    walk(node.getChildAtIndex(index), depth + 1)
            except Exception:
                pass

        walk(root or self.root, 0)
        return found

    def find(self, name=None, role=None, contains=None, showing=True, timeout=60.0):
        def matches(node):
            node_name = node.name or ""
            if name is not None and node_name != name:
                return False
            if contains is not None and contains not in node_name:
                return False
            if role is not None and node.getRoleName() != role:
                return False
            if showing:
                import pyatspi
                if not node.getState().contains(pyatspi.STATE_SHOWING):
                    return False
            return True

        what = f"element name={name!r} contains={contains!r} role={role!r}"
        return wait_until(lambda: (self.all(matches) or [None])[0], timeout=timeout, what=what)

    def texts(self):
        """Every visible name in the tree, in tree order."""
        import pyatspi
        return [n.name for n in self.all(lambda n: bool(n.name) and n.getState().contains(pyatspi.STATE_SHOWING))]

    def wait_for_text(self, fragment, timeout=60.0):
        return wait_until(lambda: any(fragment in t for t in self.texts()), timeout=timeout,
                          what=f"a visible text containing {fragment!r}")

    def frame(self):
        """The window's extents on the screen."""
        import pyatspi
        frame = wait_until(lambda: (self.all(lambda n: n.getRoleName() == "frame") or [None])[0], what="the window")
        return frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def page_colour(self):
        """The page background at the window's left edge, halfway down."""
        extents = self.frame()
        return self.desktop.pixel(extents.x + 6, extents.y + extents.height // 2)

    # Roles a screen reader announces by name; each needs one.
    NAMED_ROLES = ("push button", "toggle button", "link", "list item", "heading")

    def tree_dump(self):
        """The showing part of the accessibility tree, one element a line, indented by depth,
        and the elements among them that need a name and have none."""
        import pyatspi
        lines, nameless = [], []

        def walk(node, depth):
            if node is None or depth > 60:
                return
            try:
                state = node.getState()
                if not state.contains(pyatspi.STATE_SHOWING) and depth > 1:
                    return
                role = node.getRoleName()
                name = node.name or ""
                lines.append(f"{'  ' * depth}{role}: {name!r}" + (f" ({node.description!r})" if node.description else ""))
                field = role in ("text", "entry", "password text") and state.contains(pyatspi.STATE_EDITABLE)
                if (role in self.NAMED_ROLES or field) and not name.strip():
                    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    nameless.append(f"{role} at {extents.x},{extents.y}")
                for index in range(node.childCount):
                    walk(node.getChildAtIndex(index), depth + 1)
            except Exception:
                pass

        walk(self.root, 0)
        return lines, nameless

    def click(self, node):
        import pyatspi
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.desktop.click_at(extents.x + extents.width // 2, extents.y + extents.height // 2)
