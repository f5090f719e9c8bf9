"""Start-up and memory of the real program beside surf and chromium, measured in one run with the
same local pages (see README.md). Started by bench/startup/run.sh."""

import argparse
import datetime
import json
import os
import pathlib
import signal
import statistics
import subprocess
import struct
import sys
import time
import zlib

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

import fixture as fixture_pages  # noqa: E402
import xclose  # noqa: E402
from fixture import Fixture  # noqa: E402
from harness import Browser, wait_for  # noqa: E402

import memory  # noqa: E402
from xpixels import Pixels, hex_colour, near  # noqa: E402

SITE = "http://fixture.test"
COLOUR_A = "#2e8b57"  # the first page of surf and chromium, and every other typed page
COLOUR_B = "#c8321e"  # typed pages


def bench_page(colour):
    # The page paints one colour everywhere; its onload sends the beacon with the page's id.
    return f"""<!doctype html><title>Bench {colour}</title>
<style>html, body {{ margin: 0; height: 100%; background: {colour} }}</style>
<body onload="new Image().src = '/bench/beacon?' + location.search.slice(1)">"""


fixture_pages.PAGES["/bench/a.html"] = bench_page(COLOUR_A)
fixture_pages.PAGES["/bench/b.html"] = bench_page(COLOUR_B)
fixture_pages.PAGES["/bench/beacon"] = ""


def gradient_png(width, height):
    """A PNG of a colour gradient: small to send, width x height x 4 bytes once decoded."""
    rows = b"".join(b"\0" + bytes(v for x in range(width)
                                   for v in (x * 255 // width, y * 255 // height, 128))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# A page with three large pictures (7.3 MiB each when decoded), for the eco mode's figure: what a
# hidden tab keeps that it could rebuild.
fixture_pages.FILES["/bench/picture.png"] = ("image/png", 200, gradient_png(1600, 1200))
fixture_pages.PAGES["/bench/pictures.html"] = f"""<!doctype html><title>Bench pictures</title>
<style>html, body {{ margin: 0; height: 100%; background: {COLOUR_B} }} img {{ width: 30% }}</style>
<body onload="new Image().src = '/bench/beacon?' + location.search.slice(1)">
<img src="/bench/picture.png?1"><img src="/bench/picture.png?2"><img src="/bench/picture.png?3">"""

# Screen points (window at 0,0). The start page's landscape: the sun disc, the sky, the lake
# (the canvas is cover-scaled into the 1200 x 748 area below the bar).
LANDSCAPE = [((1006, 526), "#ffce88"), ((700, 110), "#23224a"), ((300, 700), "#623a5e")]
CONTENT = {  # points inside the page area of each browser's window
    "veska": [(600, 500), (1100, 780)],  # 1200 x 820, tab below the 72-pixel bar
    "surf": [(400, 300), (700, 550)],  # 800 x 600, no chrome
    "chromium": [(600, 500), (1100, 780)],  # 1200 x 820 (--window-size), toolbar ~ 80 pixels
}
CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync",
                  "--window-size=1200,820", "--window-position=0,0"]


VARIANTS = {}  # "veska:label" -> extra environment, from --variant
ECO_OFF = "veska:eco-off"  # Veska with the eco mode switched off in its stored settings


def base(kind):
    return kind.split(":")[0]


_SERIAL = iter(range(1, 1 << 30))


def page_id(tag):
    """An id no earlier request of this run carries (the fixture's log is shared)."""
    return f"{tag}{next(_SERIAL):05d}z"


def ms(seconds):
    return None if seconds is None else round(seconds * 1000, 1)


class Session:
    """One hermetic environment (display, session bus, HOME/XDG/LOCALAPPDATA from the e2e
    harness) in which one browser kind runs one or more processes under GNU time."""

    def __init__(self, fixture, kind, name):
        self.kind = kind
        self.fixture = fixture
        self.env = Browser(fixture, f"bench-{name.replace(':', '-')}")  # display, bus, folders
        self.env.env.update(VARIANTS.get(kind, {}))
        self.pixels = Pixels(self.env.display.name)
        self.runs = []  # (Popen of GNU time, time file, exec time)
        self.sessions = []  # every session leader started here, for the final clean-up

    def exec(self, argv):
        if self.kind == ECO_OFF:
            # The page reads its settings from options.json on start; the rest stay default.
            self.env.data.mkdir(parents=True, exist_ok=True)
            (self.env.data / "options.json").write_text('{"eco":false}')
        index = len(self.runs)
        time_file = self.env.root / f"time-{index}.txt"
        log = open(self.env.root / f"log-{index}.txt", "wb")
        started = time.monotonic()
        process = subprocess.Popen(["/usr/bin/time", "-v", "-o", str(time_file), *argv],
                                   env=self.env.env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.runs.append((process, time_file, started))
        self.sessions.append(process.pid)
        return process, started

    def main_pid(self, process):
        """The browser's own process: GNU time's child."""
        def child():
            kids = [pid for pid, (ppid, *_rest) in memory.processes().items()
                    if ppid == process.pid]
            return kids[0] if kids else None
        return wait_for(child, timeout=10, step=0.01, what="the browser process")

    def window(self, process, pattern=None):
        pid = self.main_pid(process)

        def find():
            args = ["search", "--onlyvisible"] + (["--name", pattern] if pattern else
                                                  ["--pid", str(pid)])
            ids = self.env.xdotool(*args, check=False).stdout.split()
            return ids[-1] if ids else None
        wid = wait_for(find, timeout=30, step=0.1, what=f"the {self.kind} window")
        self.env.window = wid
        return wid

    def wait_colours(self, points, since, timeout=30.0, step=0.005):
        """Polls until every (point, colour) shows; returns (seconds since `since` until the
        first pixel other than the empty root's black, until all colours show)."""
        mapped = None
        end = time.monotonic() + timeout
        while True:
            now = time.monotonic()
            colours = [self.pixels.pixel(x, y) for (x, y), _ in points]
            if mapped is None and any(c != (0, 0, 0) for c in colours):
                mapped = now - since
            if all(near(c, hex_colour(want), 10) for c, (_, want) in zip(colours, points)):
                return mapped, now - since
            if now > end:
                out = ROOT / "bench" / "out"
                out.mkdir(parents=True, exist_ok=True)
                shot = out / f"failed-{self.kind.replace(':', '-')}.png"
                subprocess.run(["import", "-window", "root", "-display", self.env.display.name,
                                str(shot)], check=False, timeout=30)
                raise AssertionError(f"(screen in {shot}) "f"{self.kind}: colours {colours} never became "
                                     f"{[w for _, w in points]}")
            time.sleep(step)

    def served(self, path, page_id, since, timeout=30.0, site=SITE):
        """Seconds from `since` until the fixture server saw `path`?id=`page_id`."""
        url = f"{site}{path}?id={page_id}"

        def seen():
            with self.fixture.lock:
                return next((t for t, _m, u in self.fixture.log if u == url), None)
        return wait_for(seen, timeout=timeout, step=0.01, what=url) - since

    def cpu(self):
        """CPU seconds (user + system) used so far by every process of the runs, the reaped
        children included; GNU time misses the helpers a browser does not wait for."""
        roots = [process.pid for process, _f, _t in self.runs if process.poll() is None]
        ticks = os.sysconf("SC_CLK_TCK")
        total = 0
        for pid in memory.tree(roots):
            try:
                stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            total += sum(int(v) for v in fields[11:15])
        return round(total / ticks, 2)

    def memory(self, label=None):
        roots = [process.pid for process, _f, _t in self.runs if process.poll() is None]
        table = memory.processes()
        return memory.measure(memory.tree(roots, table), table, label)

    def close(self, graceful=True):
        """Ends every process (the window's close request for Veska, SIGTERM otherwise) and
        returns GNU time's figures of each."""
        figures = []
        for process, time_file, _started in self.runs:
            if process.poll() is None:
                try:
                    pid = self.main_pid(process)
                    if base(self.kind) == "veska" and graceful and self.env.window:
                        xclose.request_close(self.env.display.name, int(self.env.window))
                    else:
                        os.kill(pid, signal.SIGTERM)
                    process.wait(timeout=20)
                except (AssertionError, subprocess.TimeoutExpired, ProcessLookupError):
                    pass
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout=10)
            figures.append(gnu_time(time_file))
        return figures

    def stop(self):
        for leader in self.sessions:
            try:
                os.killpg(leader, signal.SIGKILL)  # leftovers of the session
            except ProcessLookupError:
                pass
        self.pixels.close()
        self.env.stop()


def gnu_time(path):
    names = {"User time (seconds)": "user_s", "System time (seconds)": "sys_s",
             "Maximum resident set size (kbytes)": "max_rss_kib",
             "Major (requiring I/O) page faults": "major_faults",
             "Minor (reclaiming a frame) page faults": "minor_faults",
             "Exit status": "exit_status", "Elapsed (wall clock) time (h:mm:ss or m:ss)": "wall"}
    out = {}
    try:
        text = path.read_text()
    except OSError:
        return {"error": "no GNU time output"}
    for line in text.splitlines():
        key, _, value = line.strip().rpartition(": ")
        if key in names:
            try:
                out[names[key]] = float(value) if "." in value else int(value)
            except ValueError:
                out[names[key]] = value
        elif "terminated by signal" in line:
            out["signal"] = line.strip()
    return out


def argv_of(kind, urls, session):
    kind = base(kind)
    if kind == "veska":
        return [os.environ["VESKA"]]
    if kind == "surf":
        return ["surf", *urls]
    flags = [f"--user-data-dir={session.env.root / 'chromium-profile'}",
             f"--proxy-server=http://127.0.0.1:{session.fixture.port}", *CHROMIUM_FLAGS]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return ["chromium", *flags, *urls]


def veska_roles(table):
    """Names the processes of one Veska tree by what they do."""
    def label(pid):
        name = table.get(pid, (0, 0, "?"))[2]
        ppid = table.get(pid, (0,))[0]
        parent = table.get(ppid, (0, 0, "?"))[2]
        if name == "veska":
            return "UI process (veska)"
        if name.startswith("WebKitWebProces"):
            return "web process, UI page" if parent == "veska" else "web process, tab (sandboxed)"
        if name.startswith("WebKitNetworkPr"):
            return "network process"
        if name.startswith("WebKitGPU"):
            return "GPU process"
        if name == "bwrap":
            return "sandbox launcher (bwrap)"
        if name.startswith("xdg-dbus-proxy"):
            return "D-Bus proxy for the sandbox"
        return name
    return label


# ---------------------------------------------------------------------------------------------
# Start-up: exec until the first page is on screen.

def startup_once(fixture, kind, index):
    """A cold start (fresh profile, fresh caches) and then a warm one in the same folders."""
    session = Session(fixture, kind, f"{kind}-start{index}")
    results = {}
    try:
        for phase in ("cold", "warm"):
            pid = page_id("s")
            urls = [f"{SITE}/bench/a.html?id={pid}"]
            process, started = session.exec(argv_of(kind, urls, session))
            points = LANDSCAPE if base(kind) == "veska" else [(p, COLOUR_A)
                                                              for p in CONTENT[base(kind)]]
            mapped, shown = session.wait_colours(points, started)
            result = {"exec_to_first_pixel_ms": ms(mapped),
                      "exec_to_page_on_screen_ms": ms(shown)}
            if base(kind) != "veska":
                result["exec_to_request_ms"] = ms(session.served("/bench/a.html", pid, started))
                result["exec_to_beacon_ms"] = ms(session.served("/bench/beacon", pid, started))
            session.window(process, "^Veska$" if base(kind) == "veska" else None)
            result["cpu_s_until_on_screen_plus_1s"] = None
            time.sleep(1.0)
            result["cpu_s_until_on_screen_plus_1s"] = session.cpu()
            result["gnu_time"] = session.close()[-1]
            session.runs.clear()
            session.env.window = None
            results[phase] = result
        return results
    finally:
        session.stop()


# ---------------------------------------------------------------------------------------------
# Enter on an address until the page's beacon reaches the fixture server.

def press_enter(session, kind, path, tag, colour, new_tab, site=SITE):
    """Types `path`?id=… (or sets surf's address) and measures from the Enter key."""
    pid = page_id(tag)
    url = f"{site}{path}?id={pid}"
    env = session.env
    if kind == "surf":
        started = time.monotonic()
        subprocess.run(["xprop", "-id", env.window, "-f", "_SURF_GO", "8u", "-set", "_SURF_GO",
                        url], env={"DISPLAY": env.display.name}, check=True, timeout=30)
    else:
        if new_tab:
            env.key("ctrl+t", pause=0.8)
        if not new_tab or kind == "chromium":  # chromium's new tab page keeps the caret
            env.key("ctrl+l", pause=0.4)
        env.type(url)
        time.sleep(0.3)
        env.focus()
        started = time.monotonic()
        env.xdotool("key", "--clearmodifiers", "Return")
    try:
        _mapped, painted = session.wait_colours([(p, colour) for p in CONTENT[base(kind)]],
                                                started, timeout=15)
    except AssertionError:
        if kind == "surf" or session.fixture.count(url) > 0:
            raise
        # xdotool lost a key of the address on a loaded machine: the tab got a wrong address.
        # The sample is dropped; the address goes in again, so that the tab shows the page.
        print(f"  {session.kind}: the typed address never arrived; typed again, sample dropped",
              flush=True)
        press_enter(session, kind, path, tag, colour, False, site)
        return {"enter_to_request_ms": None, "enter_to_beacon_ms": None,
                "enter_to_painted_ms": None, "retyped": True}
    return {"enter_to_request_ms": ms(session.served(path, pid, started, site=site)),
            "enter_to_beacon_ms": ms(session.served("/bench/beacon", pid, started, site=site)),
            "enter_to_painted_ms": ms(painted)}


def navigations(session, kind, prefix, count):
    """`count` navigations in the current tab, alternating the two colours."""
    out = []
    for i in range(count):
        path, colour = ("/bench/b.html", COLOUR_B) if i % 2 == 0 else ("/bench/a.html", COLOUR_A)
        out.append(press_enter(session, kind, path, prefix, colour, False))
    return out


# ---------------------------------------------------------------------------------------------
# Memory with 1 and with N tabs, and the Enter measurements made on the way.

def settle(seconds):
    time.sleep(seconds)


def veska_scenario(fixture, tabs, settle_s, repeats, kind="veska"):
    session = Session(fixture, kind, f"{kind}-mem")
    try:
        process, started = session.exec(argv_of(kind, [], session))
        _m, shown = session.wait_colours(LANDSCAPE, started)
        session.window(process, "^Veska$")
        settle(settle_s)
        result = {"exec_to_page_on_screen_ms": ms(shown), "new_tab": []}
        table = memory.processes()
        result["memory_start_page"] = session.memory(veska_roles(table))
        for i in range(tabs):
            result["new_tab"].append(press_enter(session, kind, "/bench/b.html",
                                                 "vt", COLOUR_B, True))
            if i == 0 or i == tabs - 1:
                settle(settle_s)
                key = "memory_1_tab" if i == 0 else f"memory_{tabs}_tabs"
                result[key] = session.memory(veska_roles(memory.processes()))
        result["same_tab"] = navigations(session, kind, "vn", repeats)
        result["gnu_time"] = session.close()
        return result
    finally:
        session.stop()


def site(i):
    """The i-th of the different sites (0-based): http://site1.test … , all served by the
    fixture through the proxy. Each is its own registrable domain, so browsers that keep sites
    apart give each its own renderer."""
    return f"http://site{i + 1}.test"


def veska_sites_scenario(fixture, tabs, settle_s, kind="veska"):
    """Ctrl+T and an address of another site, `tabs` times; memory after the last."""
    session = Session(fixture, kind, f"{kind}-sites")
    try:
        process, started = session.exec(argv_of(kind, [], session))
        session.wait_colours(LANDSCAPE, started)
        session.window(process, "^Veska$")
        settle(settle_s)
        result = {"new_tab": []}
        for i in range(tabs):
            result["new_tab"].append(press_enter(session, kind, "/bench/b.html", "vs", COLOUR_B,
                                                 True, site(i)))
        settle(settle_s)
        result[f"memory_{tabs}_tabs"] = session.memory(veska_roles(memory.processes()))
        result["gnu_time"] = session.close()
        return result
    finally:
        session.stop()


def veska_pictures_scenario(fixture, tabs, settle_s, kind):
    """`tabs` tabs of the pictures page (all but the last hidden); memory after the last."""
    session = Session(fixture, kind, f"{kind}-pictures")
    try:
        process, started = session.exec(argv_of(kind, [], session))
        session.wait_colours(LANDSCAPE, started)
        session.window(process, "^Veska$")
        settle(settle_s)
        for _ in range(tabs):
            press_enter(session, kind, "/bench/pictures.html", "vp", COLOUR_B, True)
        settle(settle_s)
        result = {f"memory_{tabs}_tabs": session.memory(veska_roles(memory.processes()))}
        result["gnu_time"] = session.close()
        return result
    finally:
        session.stop()


def surf_sites_scenario(fixture, tabs, settle_s):
    session = Session(fixture, "surf", "surf-sites")
    try:
        for i in range(tabs):
            pid = page_id("ss")
            _process, started = session.exec(argv_of(
                "surf", [f"{site(i)}/bench/a.html?id={pid}"], session))
            session.served("/bench/beacon", pid, started, site=site(i))
        settle(settle_s)
        result = {f"memory_{tabs}_tabs": session.memory()}
        result["gnu_time"] = session.close()
        return result
    finally:
        session.stop()


def chromium_sites_scenario(fixture, tabs, settle_s):
    session = Session(fixture, "chromium", "chromium-sites")
    try:
        ids = [page_id("cs") for _ in range(tabs)]
        _process, started = session.exec(argv_of(
            "chromium", [f"{site(i)}/bench/a.html?id={pid}" for i, pid in enumerate(ids)],
            session))
        for i, pid in enumerate(ids):
            session.served("/bench/beacon", pid, started, timeout=60, site=site(i))
        settle(settle_s)
        result = {f"memory_{tabs}_tabs": session.memory()}
        result["gnu_time"] = session.close()
        return result
    finally:
        session.stop()


def surf_scenario(fixture, tabs, settle_s, repeats):
    session = Session(fixture, "surf", "surf-mem")
    try:
        result = {"process_start": []}
        for i in range(tabs):
            pid = page_id("sm")
            process, started = session.exec(argv_of(
                "surf", [f"{SITE}/bench/a.html?id={pid}"], session))
            result["process_start"].append(
                {"exec_to_beacon_ms": ms(session.served("/bench/beacon", pid, started))})
            if i == 0 or i == tabs - 1:
                settle(settle_s)
                key = "memory_1_tab" if i == 0 else f"memory_{tabs}_tabs"
                result[key] = session.memory()
        # The newest surf window is the top one: the address goes there.
        session.window(session.runs[-1][0])
        result["same_tab"] = navigations(session, "surf", "sn", repeats)
        result["gnu_time"] = session.close()
        return result
    finally:
        session.stop()


def chromium_scenario(fixture, tabs, settle_s, repeats):
    result = {}
    session = Session(fixture, "chromium", "chromium-mem1")
    try:
        pid = page_id("cm")
        process, started = session.exec(argv_of(
            "chromium", [f"{SITE}/bench/a.html?id={pid}"], session))
        result["exec_to_beacon_ms"] = ms(session.served("/bench/beacon", pid, started))
        session.window(process)
        settle(settle_s)
        result["memory_1_tab"] = session.memory()
        result["same_tab"] = navigations(session, "chromium", "cn", repeats)
        result["new_tab"] = [press_enter(session, "chromium", "/bench/b.html", "ct", COLOUR_B,
                                         True) for i in range(repeats)]
        result["gnu_time"] = session.close()
    finally:
        session.stop()
    session = Session(fixture, "chromium", "chromium-mem10")
    try:
        ids = [page_id("cx") for _ in range(tabs)]
        process, started = session.exec(argv_of(
            "chromium", [f"{SITE}/bench/a.html?id={i}" for i in ids], session))
        result[f"exec_to_all_{tabs}_beacons_ms"] = ms(max(
            session.served("/bench/beacon", i, started, timeout=60) for i in ids))
        settle(settle_s)
        result[f"memory_{tabs}_tabs"] = session.memory()
        result["gnu_time_tabs"] = session.close()
    finally:
        session.stop()
    return result


# ---------------------------------------------------------------------------------------------
# Report.

def median(values):
    values = [v for v in values if v is not None]
    return round(statistics.median(values), 1) if values else None


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return f"{median(values):8.1f} ms  (min {min(values):.1f}, max {max(values):.1f}, n={len(values)})"


def mib(kib):
    return kib / 1024


def ratio(a, b):
    return round(a / b, 2) if a and b else None


def print_report(report):
    kinds = report["kinds"]
    tabs = report["tabs"]
    s = report["summary"]
    print()
    print("=" * 78)
    print(f"Start-up and memory, {report['when']}, {report['machine']}")
    print("=" * 78)
    print("\nExec until the first page is on screen (pixel poller, every 5 ms). Veska: the start")
    print("page's landscape; surf/chromium: the local page's colour. cold = fresh profile and")
    print("caches (also Mesa's shader cache), warm = the same folders started again")
    for phase in ("cold", "warm"):
        for kind in kinds:
            runs = [r[phase] for r in report["startup"][kind]]
            if not runs:
                continue
            print(f"  {phase} {kind:22s} first pixel {spread([r['exec_to_first_pixel_ms'] for r in runs])}")
            print(f"  {phase} {kind:22s} on screen   {spread([r['exec_to_page_on_screen_ms'] for r in runs])}")
            if base(kind) != "veska":
                print(f"  {phase} {kind:22s} beacon      {spread([r['exec_to_beacon_ms'] for r in runs])}")
            cpu = [r["cpu_s_until_on_screen_plus_1s"] or 0 for r in runs]
            gt = [r["gnu_time"] for r in runs]
            gcpu = [g.get("user_s", 0) + g.get("sys_s", 0) for g in gt]
            rss = [g.get("max_rss_kib", 0) for g in gt]
            print(f"  {phase} {kind:22s} CPU of the tree until on screen + 1 s: "
                  f"{statistics.median(cpu):.2f} s; GNU time (start to exit): CPU "
                  f"{statistics.median(gcpu):.2f} s, max RSS {mib(statistics.median(rss)):.0f} MiB")
        for mine in [k for k in kinds if base(k) == "veska"]:
            for other in ("surf", "chromium"):
                value = s.get(f"startup_ratio_{phase}_{mine}_{other}")
                if value is not None:
                    goal = (f"  goal <= 0.8 -> {'met' if value <= 0.8 else 'MISSED'}"
                            if other == "chromium" else "")
                    print(f"  {phase} ratio {mine} / {other} (on screen): {value:.2f}{goal}")

    print("\nEnter on an address until the page's load beacon reaches the fixture server")
    for kind in kinds:
        scenario = report["scenario"].get(kind, {})
        for what in ("new_tab", "same_tab"):
            rows = scenario.get(what)
            if not rows:
                continue
            label = "Ctrl+T, address, Enter" if what == "new_tab" else "address in the same tab"
            if kind == "surf":
                label = "address set (_SURF_GO)"
            print(f"  {kind:22s} {label}")
            print(f"            to request  {spread([r['enter_to_request_ms'] for r in rows])}")
            print(f"            to beacon   {spread([r['enter_to_beacon_ms'] for r in rows])}")
            print(f"            to painted  {spread([r['enter_to_painted_ms'] for r in rows])}")

    print("\nMemory of the whole process tree (distinct physical pages from pagemap; PSS)")
    for kind in kinds:
        scenario = report["scenario"].get(kind, {})
        for key, label in (("memory_start_page", "start page only"), ("memory_1_tab", "1 tab"),
                           (f"memory_{tabs}_tabs", f"{tabs} tabs")):
            m = scenario.get(key)
            if not m:
                continue
            split = ", ".join(f"{k} {mib(v):.0f}" for k, v in m["distinct_by_kind_kib"].items())
            print(f"  {kind:22s} {label:15s} distinct {mib(m['distinct_kib']):7.1f} MiB  "
                  f"PSS {mib(m['pss_kib']):7.1f} MiB  {m['processes']:2d} processes  ({split})")
    for key, value in s.items():
        if key.startswith(("memory_ratio", "pss_ratio")) and value is not None:
            goal = ""
            if key == f"memory_ratio_veska_chromium_{tabs}":
                goal = f"  goal <= 0.7 -> {'met' if value <= 0.7 else 'MISSED'}"
            print(f"  {key}: {value:.2f}{goal}")

    for kind in kinds:
        if base(kind) != "veska":
            continue
        m = report["scenario"].get(kind, {}).get(f"memory_{tabs}_tabs")
        if not m:
            continue
        print(f"\n{kind} with {tabs} tabs, per process (MiB; own = pages no other process of the "
              "tree maps)")
        print(f"  {'role':30s} {'pid':>7s} {'distinct':>8s} {'own':>7s} {'PSS':>7s} "
              f"{'anon':>7s} {'file':>7s} {'shm':>6s}")
        for p in m["per_process"]:
            k = p["kinds_kib"]
            print(f"  {p['role']:30s} {p['pid']:7d} {mib(p['distinct_kib']):8.1f} "
                  f"{mib(p['only_here_kib']):7.1f} {mib(p['pss_kib']):7.1f} "
                  f"{mib(k.get('anon', 0)):7.1f} {mib(k.get('file', 0)):7.1f} "
                  f"{mib(k.get('shared-buffers', 0)):6.1f}")
        groups = {}
        for p in m["per_process"]:
            g = groups.setdefault(p["role"], [0, 0, 0])
            g[0] += 1
            g[1] += p["only_here_kib"]
            g[2] += p["pss_kib"]
        print("  by role:")
        for role, (n, own, pss) in groups.items():
            print(f"    {role:30s} x{n:<2d} own {mib(own):7.1f} MiB   PSS {mib(pss):7.1f} MiB")
        print("  largest mapped files (distinct MiB): " + ", ".join(
            f"{pathlib.Path(path).name} {mib(kib):.0f}" for path, kib in m["top_files_kib"].items()))
    for kind in kinds:
        m = report["sites"].get(kind, {}).get(f"memory_{tabs}_tabs")
        if m:
            print(f"  {kind:22s} {tabs} sites       distinct {mib(m['distinct_kib']):7.1f} MiB  "
                  f"PSS {mib(m['pss_kib']):7.1f} MiB  {m['processes']:2d} processes")
    for kind, found in report.get("pictures", {}).items():
        m = found.get(f"memory_{tabs}_tabs")
        if m:
            hidden = [p["only_here_kib"] for p in m["per_process"]
                      if p["role"] == "web process, tab (sandboxed)"]
            print(f"  {kind:22s} {tabs} tabs with pictures: distinct {mib(m['distinct_kib']):7.1f} "
                  f"MiB, tab web processes own {mib(sum(hidden)):7.1f} MiB ({len(hidden)})")
    print_table(report)
    print(f"\nJSON report: {report['path']}")


# The rows of the comparison: (label, goal as a ratio to chromium or None, figure of a kind).
def table_rows(report):
    tabs = report["tabs"]

    def startup(phase):
        return lambda kind: median([r[phase]["exec_to_page_on_screen_ms"]
                                    for r in report["startup"].get(kind, [])])

    def enter(what, field):
        def figure(kind):
            scenario = report["scenario"].get(kind, {})
            if kind == "surf" and what == "new_tab":  # a new surf window is a new process
                rows = scenario.get("process_start", [])
                return median([r.get("exec_to_beacon_ms") for r in rows]) \
                    if field == "enter_to_beacon_ms" else None
            return median([r.get(field) for r in scenario.get(what, [])])
        return figure

    def mem(section, key):
        def figure(kind):
            m = report.get(section, {}).get(kind, {}).get(key)
            return round(mib(m["distinct_kib"]), 1) if m else None
        return figure

    return [
        ("exec -> on screen, cold (ms)", 0.8, startup("cold")),
        ("exec -> on screen, warm (ms)", 0.8, startup("warm")),
        ("Ctrl+T, address, Enter -> beacon (ms; surf: new process)", None,
         enter("new_tab", "enter_to_beacon_ms")),
        ("Ctrl+T, address, Enter -> painted (ms)", 1.0, enter("new_tab", "enter_to_painted_ms")),
        ("address in the same tab -> beacon (ms)", None, enter("same_tab", "enter_to_beacon_ms")),
        ("address in the same tab -> painted (ms)", None,
         enter("same_tab", "enter_to_painted_ms")),
        ("memory, start page only (MiB)", None, mem("scenario", "memory_start_page")),
        ("memory, 1 tab (MiB)", None, mem("scenario", "memory_1_tab")),
        (f"memory, {tabs} tabs of one site (MiB)", 0.7, mem("scenario", f"memory_{tabs}_tabs")),
        (f"memory, {tabs} tabs of {tabs} sites (MiB)", 0.7, mem("sites", f"memory_{tabs}_tabs")),
        (f"memory, {tabs} tabs with pictures (MiB; Veska only, eco on and off)", None,
         mem("pictures", f"memory_{tabs}_tabs")),
    ]


def print_table(report):
    kinds = report["kinds"]
    mine = [k for k in kinds if base(k) == "veska"]
    print("\nEvery row beside chromium and surf (medians; memory: distinct pages of the tree)")
    for label, goal, figure in table_rows(report):
        chromium, surf = figure("chromium"), figure("surf")
        print(f"  {label}")
        print(f"      chromium {chromium if chromium is not None else 'n/a'}, "
              f"surf {surf if surf is not None else 'n/a'}")
        for kind in mine:
            value = figure(kind)
            to_chromium, to_surf = ratio(value, chromium), ratio(value, surf)
            verdict = ""
            if goal is not None and to_chromium is not None:
                verdict = f"  goal <= {goal} x chromium: {'met' if to_chromium <= goal else 'MISSED'}"
            print(f"      {kind:18s} {value if value is not None else 'n/a':>8}   "
                  f"x chromium {to_chromium if to_chromium is not None else 'n/a'}   "
                  f"x surf {to_surf if to_surf is not None else 'n/a'}{verdict}")


def summarise(report):
    tabs = report["tabs"]
    s = {}
    for phase in ("cold", "warm"):
        on_screen = {k: median([r[phase]["exec_to_page_on_screen_ms"] for r in v])
                     for k, v in report["startup"].items()}
        s[f"startup_on_screen_median_ms_{phase}"] = on_screen
        for other in ("surf", "chromium"):
            s[f"startup_ratio_{phase}_veska_{other}"] = ratio(on_screen.get("veska"),
                                                              on_screen.get(other))
            for kind in on_screen:
                if kind.startswith("veska:"):
                    s[f"startup_ratio_{phase}_{kind}_{other}"] = ratio(on_screen[kind],
                                                                      on_screen.get(other))
    sc = report["scenario"]

    def dist(kind, key, field="distinct_kib"):
        return sc.get(kind, {}).get(key, {}).get(field)
    for kind in [k for k in report["kinds"] if base(k) == "veska"]:
        for n, key in ((1, "memory_1_tab"), (tabs, f"memory_{tabs}_tabs")):
            for other in ("surf", "chromium"):
                s[f"memory_ratio_{kind}_{other}_{n}"] = ratio(dist(kind, key), dist(other, key))
                s[f"pss_ratio_{kind}_{other}_{n}"] = ratio(dist(kind, key, "pss_kib"),
                                                          dist(other, key, "pss_kib"))
    report["summary"] = s


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5, help="start-ups per browser (default 5)")
    parser.add_argument("--tabs", type=int, default=10, help="tabs for the memory figure")
    parser.add_argument("--repeats", type=int, default=5, help="navigations in one tab")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds before a memory look")
    parser.add_argument("--only", default="veska,surf,chromium", help="browsers to run")
    parser.add_argument("--no-memory", action="store_true", help="start-up figures only")
    parser.add_argument("--eco-off", action="store_true",
                        help="also run Veska with its eco mode off, as veska:eco-off")
    parser.add_argument("--variant", action="append", default=[], metavar="LABEL:VAR=VALUE,...",
                        help="also run Veska with these environment variables, as veska:LABEL "
                             "(e.g. nocomp:WEBKIT_DISABLE_COMPOSITING_MODE=1)")
    args = parser.parse_args()
    kinds = [k for k in args.only.split(",") if k]
    for variant in args.variant:
        label, _, assignments = variant.partition(":")
        VARIANTS[f"veska:{label}"] = dict(a.split("=", 1) for a in assignments.split(",") if a)
        kinds.append(f"veska:{label}")
    if args.eco_off:
        kinds.append(ECO_OFF)
    out_dir = ROOT / "bench" / "out"
    out_dir.mkdir(parents=True, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    report = {"when": stamp, "machine": f"{os.cpu_count()} CPUs visible, {os.uname().release}",
              "program": os.environ.get("VESKA"), "kinds": kinds, "tabs": args.tabs,
              "variants": VARIANTS, "startup": {k: [] for k in kinds}, "scenario": {},
              "sites": {}, "pictures": {},
              "path": str(out_dir / f"startup-{stamp}.json")}
    fixture = Fixture()
    try:
        # One start of each, not counted: libraries into the page cache for everyone alike.
        for kind in kinds:
            print(f"warm-up start: {kind}", flush=True)
            startup_once(fixture, kind, 99)
        for index in range(args.runs):  # interleaved, so drifts of the machine hit all alike
            for kind in kinds:
                result = startup_once(fixture, kind, index)
                report["startup"][kind].append(result)
                print(f"start {index + 1}/{args.runs} {kind}: on screen cold "
                      f"{result['cold']['exec_to_page_on_screen_ms']} ms, warm "
                      f"{result['warm']['exec_to_page_on_screen_ms']} ms", flush=True)
        if not args.no_memory:
            for kind in kinds:
                print(f"tabs and memory: {kind}", flush=True)
                if base(kind) == "veska":
                    found = veska_scenario(fixture, args.tabs, args.settle, args.repeats, kind)
                elif kind == "surf":
                    found = surf_scenario(fixture, args.tabs, args.settle, args.repeats)
                else:
                    found = chromium_scenario(fixture, args.tabs, args.settle, args.repeats)
                report["scenario"][kind] = found
            for kind in kinds:
                print(f"{args.tabs} different sites: {kind}", flush=True)
                if base(kind) == "veska":
                    found = veska_sites_scenario(fixture, args.tabs, args.settle, kind)
                elif kind == "surf":
                    found = surf_sites_scenario(fixture, args.tabs, args.settle)
                else:
                    found = chromium_sites_scenario(fixture, args.tabs, args.settle)
                report["sites"][kind] = found
            if args.eco_off:
                for kind in ("veska", ECO_OFF):
                    print(f"{args.tabs} tabs with pictures: {kind}", flush=True)
                    report["pictures"][kind] = veska_pictures_scenario(
                        fixture, args.tabs, args.settle, kind)
    finally:
        fixture.stop()
    summarise(report)
    pathlib.Path(report["path"]).write_text(json.dumps(report, indent=1))
    print_report(report)


if __name__ == "__main__":
    main()
