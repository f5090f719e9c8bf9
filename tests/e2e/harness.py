"""The real program under Xvfb: a display of its own, hermetic folders, the fixture server as
proxy, real key presses through xdotool and screenshots into tests/e2e/out/."""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import xclose
from fixture import Fixture

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "out"


def program():
    """VESKA names the program; else the one that scripts/build.sh made in this checkout,
    build/release first, then build/asan."""
    if os.environ.get("VESKA"):
        return os.environ["VESKA"]
    root = HERE.parent.parent
    for build in ("build/release", "build/asan"):
        path = root / build / "src" / "backends" / "webkitgtk" / "veska"
        if os.access(path, os.X_OK):
            return str(path)
    raise RuntimeError("no veska program built; set VESKA")


def page_probe():
    """The program with the UI page reader (tests/e2e/page_probe.cpp), built beside it."""
    path = pathlib.Path(program()).with_name("veska_page_probe")
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"no {path} built")
    return str(path)


def process_table():
    """{pid: (ppid, session id, name, start ticks)} of every process now running."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        found[int(entry.name)] = (int(fields[1]), int(fields[3]), name, int(fields[19]))
    return found


def wait_for(predicate, timeout=15.0, step=0.1, what="condition"):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


class Display:
    """One Xvfb server on a free display number (Xvfb picks it: -displayfd)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1400x900x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class WindowManager:
    """Openbox on a display, for the tests that need what a window manager does: fullscreen and
    maximized windows sized to the screen, focus given on mapping and on clicks."""

    def __init__(self, display, env):
        self.display = display
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.running, what="the window manager")

    def running(self):
        result = subprocess.run(["xprop", "-display", self.display, "-root",
                                 "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        return "window id" in result.stdout

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class SessionBus:
    """A private D-Bus session bus, so that nothing (the accessibility bus, a file manager)
    outlives the run or leaks between runs."""

    def __init__(self, env):
        output = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=env, capture_output=True, text=True, check=True, timeout=30).stdout.split()
        self.address, self.pid = output[0], int(output[1])

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


class Browser:
    """One run of the program with its own display, session bus, LOCALAPPDATA, HOME and XDG
    folders. X root-window properties (the accessibility bus address) are per display, so no
    two runs share one."""

    def __init__(self, fixture, name, local_app_data=True, display=True, window_manager=False):
        """window_manager: run openbox on the display (WindowManager)."""
        self.display = Display() if display else None
        self.fixture = fixture
        self.name = name
        self.root = pathlib.Path(tempfile.mkdtemp(prefix=f"veska-e2e-{name}-"))
        self.home = self.root / "home"
        self.local = self.root / "local"
        self.downloads = self.home / "Downloads"
        for folder in ("home", "config", "data", "cache", "runtime", "state"):
            (self.root / folder).mkdir(mode=0o700)
        self.env = {
            "PATH": "/usr/bin:/bin",
            "DISPLAY": self.display.name if display else "",
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "XDG_DATA_HOME": str(self.root / "data"),
            "XDG_CACHE_HOME": str(self.root / "cache"),
            "XDG_STATE_HOME": str(self.root / "state"),
            "XDG_RUNTIME_DIR": str(self.root / "runtime"),
            "http_proxy": f"http://127.0.0.1:{fixture.port}/" if fixture else "",
            "https_proxy": f"http://127.0.0.1:{fixture.port}/" if fixture else "",
            "no_proxy": "",
            "LANG": "C.UTF-8",
            "GTK_A11Y": "none",
            "NO_AT_BRIDGE": "1",
        }
        if not display:
            del self.env["DISPLAY"]
        if local_app_data:
            self.env["LOCALAPPDATA"] = str(self.local)
        try:
            self.bus = SessionBus(self.env)
        except Exception:
            if self.display:
                self.display.stop()
            raise
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.window_manager = None
        if window_manager:
            try:
                self.window_manager = WindowManager(self.display.name, self.env)
            except Exception:
                self.bus.stop()
                self.display.stop()
                raise
        self.process = None
        self.window = None
        self.log_path = self.root / "veska.log"
        self.shield_path = self.root / "shield.txt"
        self.widgets_path = self.root / "widgets.txt"

    @property
    def data(self):
        return self.local / "Veska"

    def start(self, wait_window=True, probe=None, args=()):
        """probe: run that copy of veska_page_probe instead of the program, so that shield()
        reads the UI page's shield button and widgets() the GTK labels and buttons on screen.
        args: the command line's addresses."""
        if getattr(self, "log", None):
            self.log.close()  # a restart writes on in the same log
        self.log = open(self.log_path, "ab")
        command = [probe, str(self.shield_path), str(self.widgets_path)] if probe else [program()]
        command += list(args)
        # In its own home folder: what lands in the working folder (a print to a file) stays
        # in the run's folders.
        self.process = subprocess.Popen(command, env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        cwd=self.home)
        if wait_window:
            self.window = wait_for(self.find_window, what="the Veska window")
            # The UI page has painted once the window shows more than its own colour.
            wait_for(self.painted, timeout=20, step=0.3, what="the start page on screen")
            time.sleep(0.5)
        return self

    def painted(self):
        shot = self.screenshot(f"{self.name}-starting")
        painted = self.pixel(shot, 300, 200) != (0x1F, 0x1F, 0x22)
        shot.unlink()
        return painted

    def find_window(self):
        result = self.xdotool("search", "--onlyvisible", "--name", "^Veska$", check=False)
        ids = result.stdout.split()
        return ids[-1] if ids else None

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.display.name},
                              capture_output=True, text=True, check=check, timeout=30)

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window)

    def key(self, *keys, pause=0.4):
        self.focus()
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(pause)

    def type(self, text):
        self.focus()
        self.xdotool("type", "--delay", "20", text)

    def go(self, address):
        """Types an address into the address bar of the current tab and presses Enter."""
        self.key("ctrl+l")
        self.type(address)
        self.key("Return")

    def screenshot(self, name, window="root"):
        """The screen into OUT/name.png; window: one window's content only (an X window id),
        in its own coordinates, wherever a window manager placed it."""
        OUT.mkdir(exist_ok=True)
        path = OUT / f"{name}.png"
        subprocess.run(["import", "-window", window, "-display", self.display.name, str(path)],
                       check=True, timeout=30)
        return path

    def request_close(self):
        xclose.request_close(self.display.name, int(self.window))

    def wait_exit(self, timeout=15):
        return self.process.wait(timeout=timeout)

    def shield(self):
        """The shield button's title in the UI page, as the probe last read it ("" before)."""
        try:
            return self.shield_path.read_text()
        except FileNotFoundError:
            return ""

    def address_bar(self):
        """The address bar's text in the UI page, as the probe last read it ("" before)."""
        try:
            return pathlib.Path(str(self.shield_path) + ".bar").read_text()
        except FileNotFoundError:
            return ""

    def tabs(self):
        """The tab strip's tooltips (each tab's title or address) in order, as the probe last
        read them."""
        try:
            text = pathlib.Path(str(self.shield_path) + ".tabs").read_text()
        except FileNotFoundError:
            return []
        return text.split("\n") if text else []

    def widgets(self, window=None):
        """The labels, buttons and text fields (kind "entry") on screen, as the probe last
        listed them: dicts with window,
        kind, text, x, y, width, height (screen pixels) and sensitive; those of one window
        (by title) when it is given."""
        try:
            lines = self.widgets_path.read_text().splitlines()
        except FileNotFoundError:
            return []
        found = []
        for line in lines:
            title, kind, text, x, y, width, height, sensitive = line.split("\t")
            if window is None or title == window:
                found.append({"window": title, "kind": kind, "text": text, "x": int(x),
                              "y": int(y), "width": int(width), "height": int(height),
                              "sensitive": sensitive == "1"})
        return found

    def click_widget(self, widget):
        """Clicks the middle of a widget that widgets() listed."""
        self.xdotool("mousemove", str(widget["x"] + widget["width"] // 2),
                     str(widget["y"] + widget["height"] // 2), "click", "1")

    def loads(self):
        """What the UI page shows of loads and icons, as the probe last read it: {"stop": bool,
        "line": width or "", "tabs": ["ring" | "icon" | "mark", ...]}; None before."""
        try:
            return json.loads(pathlib.Path(str(self.shield_path) + ".load").read_text())
        except (FileNotFoundError, ValueError):
            return None

    def history(self):
        path = self.data / "history.json"
        return json.loads(path.read_text()) if path.exists() else []

    def output(self):
        self.log.flush()
        return self.log_path.read_text(errors="replace")

    def web_process_pids(self):
        """The web processes of this run, oldest first (the UI view's comes first)."""
        table = process_table()
        parents = {pid: row[0] for pid, row in table.items()}
        starts = {pid: row[3] for pid, row in table.items()}
        names = {pid: row[2] for pid, row in table.items()}

        def ours(pid):
            while pid > 1:
                if pid == self.process.pid:
                    return True
                pid = parents.get(pid, 0)
            return False

        found = [pid for pid, name in names.items()
                 if name.startswith("WebKitWebProces") and ours(pid)]
        return sorted(found, key=lambda pid: starts[pid])

    def ui_web_process_pid(self):
        """The UI view's web process: the one web process that is the program's own child. Tab
        views run sandboxed, their web processes beneath bwrap."""
        found = [pid for pid, row in process_table().items()
                 if row[0] == self.process.pid and row[2].startswith("WebKitWebProces")]
        return found[0] if len(found) == 1 else None

    def pixel(self, shot, x, y):
        """The colour at (x, y) of a screenshot as (r, g, b)."""
        text = subprocess.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "-depth", "8",
                               "txt:-"], capture_output=True, text=True, check=True).stdout
        values = text.splitlines()[-1].split("(")[1].split(")")[0].split(",")
        return tuple(int(float(value)) for value in values[:3])

    def stop(self):
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(self.process.pid, signal.SIGKILL)
        if getattr(self, "log", None):
            self.log.close()
        if self.window_manager:
            self.window_manager.stop()
        self.bus.stop()
        if self.display:
            self.display.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class FixtureTestCase(unittest.TestCase):
    """A test class whose tests share one fixture server, started before the first test."""

    @classmethod
    def setUpClass(cls):
        cls.fixture = Fixture()

    @classmethod
    def tearDownClass(cls):
        cls.fixture.stop()
