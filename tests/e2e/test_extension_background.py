"""End-to-end tests of what backgrounds have beyond messages and storage: chrome.alarms (a V3
service worker and a V2 background page; once, repeating, cleared, refused, kept over a restart
of the background after its web process was killed and over the end of the program), fetches to
the hosts an extension was granted read without CORS while other hosts keep it, native messaging
to a host program of the test's own (found through VESKA_NATIVE_MESSAGING_HOSTS, checked against
allowed_origins, started with the extension's origin, framed messages both ways, the 1 MiB
limit, the host's exit), and requestIdleCallback in web pages and V2 background pages. Delays use
the one second Chromium allows extensions loaded from a folder. Chromium 156 loading the V3
folders gives the same reports (a service worker there has no requestIdleCallback, so the V3
worker is not asked)."""

import base64
import hashlib
import json
import os
import signal
import stat
import unittest

from fixture import PAGES
from harness import FixtureTestCase, Browser, wait_for, process_table

REPORT = "http://report.test/bgx/"
PAGES["/ext-data.json"] = '{"data": "frei"}'
PAGES["/idle.html"] = ("<!doctype html><title>Leerlauf</title><script>\n"
    "if (typeof requestIdleCallback !== 'function') new Image().src = '/idle?missing';\n"
    "else requestIdleCallback((deadline) => { new Image().src = '/idle?ran=' +\n"
    "  (typeof deadline.timeRemaining()) + '&cancel=' + typeof cancelIdleCallback; });\n"
    "</script><h1>Leerlauf</h1>")


def key_and_id(seed):
    """A manifest key and the id Chromium derives from it (sha256 of the key's bytes, the first
    32 hex digits written with a-p)."""
    raw = hashlib.sha256(seed.encode()).digest()
    digest = hashlib.sha256(raw).hexdigest()[:32]
    return base64.b64encode(raw).decode(), "".join(chr(ord("a") + int(c, 16)) for c in digest)


V3_KEY, V3_ID = key_and_id("veska background v3")
V2_KEY, V2_ID = key_and_id("veska background v2")

# Shared by the test extensions' scripts: reports to the fixture server, error texts as words.
COMMON = (
    "const report = (what) => fetch('" + REPORT + "' + what, {mode: 'no-cors'}).catch(() => {});\n"
    "const code = (error) => ({\n"
    "  'Native host has exited.': 'exited',\n"
    "  'Error when communicating with the native messaging host.': 'error',\n"
    "  'Specified native messaging host not found.': 'notfound',\n"
    "  'Access to the specified native messaging host is forbidden.': 'forbidden',\n"
    "  'Invalid native messaging host name specified.': 'invalid',\n"
    "})[error && error.message !== undefined ? error.message : error] || 'other';\n"
    "const last = () => code(chrome.runtime.lastError);\n")


def write_extension(folder, manifest, files):
    folder.mkdir(parents=True)
    (folder / "manifest.json").write_text(json.dumps(manifest), encoding="utf-8")
    for name, text in files.items():
        (folder / name).write_text(text, encoding="utf-8")
    return folder


def alarm_extensions(root):
    """A V3 worker and a V2 page with alarms, and a V2 background without the permission."""
    v3 = write_extension(root / "alarms-v3", {
        "manifest_version": 3, "name": "Wecker V3", "version": "1", "key": V3_KEY,
        "permissions": ["alarms"], "background": {"service_worker": "sw.js"},
    }, {"sw.js": COMMON +
        "const life = Math.random().toString(36).slice(2, 8);\n"
        "chrome.runtime.onStartup.addListener(() => report('alarm/v3/startup'));\n"
        "chrome.runtime.onInstalled.addListener(() => report('alarm/v3/installed'));\n"
        "chrome.alarms.onAlarm.addListener((alarm) => report('alarm/v3/' + alarm.name + '?life=' + life +\n"
        "  '&period=' + Math.round((alarm.periodInMinutes || 0) * 60) + '&when=' + typeof alarm.scheduledTime));\n"
        "chrome.alarms.get('tick', (alarm) => {\n"
        "  if (alarm) { report('alarm/v3/kept?life=' + life); return; }\n"
        "  report('alarm/v3/first?life=' + life);\n"
        "  chrome.alarms.create('tick', {delayInMinutes: 1 / 60, periodInMinutes: 1 / 60});\n"
        "  chrome.alarms.create('once', {when: Date.now() + 200});\n"
        "  chrome.alarms.create('gone', {delayInMinutes: 0.05});\n"
        "  chrome.alarms.clear('gone', (cleared) => report('alarm/v3/cleared?' + cleared));\n"
        "  chrome.alarms.create({when: 5, delayInMinutes: 1}, () => report('alarm/v3/both?error=' + !!chrome.runtime.lastError));\n"
        "  chrome.alarms.getAll((all) => report('alarm/v3/all?' + all.map((a) => a.name).sort().join(',')));\n"
        "});\n"})
    v2 = write_extension(root / "alarms-v2", {
        "manifest_version": 2, "name": "Wecker V2", "version": "1", "key": V2_KEY,
        "permissions": ["alarms"], "background": {"page": "bg.html"},
    }, {"bg.html": "<!doctype html><script src=bg.js></script>",
        "bg.js": COMMON +
        "browser.alarms.onAlarm.addListener((a) => report('alarm/v2/fired?name=' + a.name));\n"
        # A long alarm marks that this is not the first run of the background.
        "browser.alarms.get('marker').then((a) => {\n"
        "  if (a) return;\n"
        "  browser.alarms.create('marker', {delayInMinutes: 60});\n"
        # Firefox's create gives no promise; the get after it sees the alarm.
        "  browser.alarms.create('v2', {delayInMinutes: 0});\n"
        "  browser.alarms.get('v2').then((b) => report('alarm/v2/get?name=' + b.name));\n"
        "});\n"})
    none = write_extension(root / "alarms-none", {
        "manifest_version": 2, "name": "Ohne", "version": "1", "background": {"scripts": ["bg.js"]},
    }, {"bg.js": COMMON +
        "report('none?alarms=' + typeof chrome.alarms + '&native=' + typeof chrome.runtime.connectNative +\n"
        "       '&idle=' + typeof requestIdleCallback);\n"})
    return v3, v2, none


HOST = """#!/usr/bin/python3
# A native messaging host: echoes each message with what it was started with; "max" answers
# with a message of exactly 1 MiB, "big" with one byte more, "exit" ends it.
import json, os, struct, sys
log = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "host.log"), "a")
log.write("start\\n"); log.flush()
def write(value):
    data = json.dumps(value).encode()
    sys.stdout.buffer.write(struct.pack("=I", len(data)) + data)
    sys.stdout.buffer.flush()
while True:
    head = sys.stdin.buffer.read(4)
    if len(head) < 4:
        break
    message = json.loads(sys.stdin.buffer.read(struct.unpack("=I", head)[0]).decode())
    command = message.get("cmd") if isinstance(message, dict) else None
    if command == "exit":
        break
    if command == "max":
        write("x" * (1024 * 1024 - 2))
    elif command == "big":
        write("x" * (1024 * 1024 - 1))
    else:
        write({"echo": message, "argv": sys.argv[1:], "cwd": os.getcwd()})
log.write("end\\n"); log.flush()
"""


def native_hosts(root):
    """The host program and its manifests: echo (both test extensions allowed), other (another
    extension only), and a manifest with a relative path."""
    folder = root / "hosts"
    program_folder = root / "host program"
    folder.mkdir()
    program_folder.mkdir()
    program = program_folder / "echo.py"
    program.write_text(HOST)
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    manifest = {"name": "com.veska.echo", "description": "Echo", "path": str(program),
                "type": "stdio", "allowed_origins": [f"chrome-extension://{V3_ID}/",
                                                     f"chrome-extension://{V2_ID}/"]}
    (folder / "com.veska.echo.json").write_text(json.dumps(manifest))
    (folder / "com.veska.other.json").write_text(json.dumps(dict(
        manifest, name="com.veska.other",
        allowed_origins=["chrome-extension://abcdefghijklmnopabcdefghijklmnop/"])))
    (folder / "com.veska.relative.json").write_text(json.dumps(dict(
        manifest, name="com.veska.relative", path="echo.py")))
    return folder, program_folder


def services_extensions(root):
    """V3 and V2 backgrounds with host permissions and native messaging."""
    fetches = ("const read = (host) => fetch('http://' + host + '/ext-data.json')\n"
               "  .then((r) => r.json()).then((d) => d.data, () => 'blocked');\n"
               "const request = (host) => new Promise((resolve) => {\n"
               "  const xhr = new XMLHttpRequest();\n"
               "  xhr.open('GET', 'http://' + host + '/ext-data.json');\n"
               "  xhr.onload = () => resolve(JSON.parse(xhr.responseText).data);\n"
               "  xhr.onerror = () => resolve('blocked');\n"
               "  xhr.send();\n"
               "});\n"
               # A service worker has no XMLHttpRequest in Chromium: V2 pages only.
               "const xhr = (host) => (VERSION === 'v2' ? request(host) : '-');\n"
               "Promise.all([read('granted.test'), read('other.test'), xhr('granted.test'),\n"
               "             xhr('other.test')]).then(([a, b, c, d]) =>\n"
               "  report('hosts/' + VERSION + '?granted=' + a + '&other=' + b + '&xhr=' + c + ',' + d));\n")
    v3 = write_extension(root / "services-v3", {
        "manifest_version": 3, "name": "Dienste V3", "version": "1", "key": V3_KEY,
        "permissions": ["nativeMessaging"], "host_permissions": ["http://granted.test/*"],
        "optional_host_permissions": ["http://other.test/*"],
        "background": {"service_worker": "sw.js"},
        "content_scripts": [{"matches": ["*://fixture.test/idle.html"], "js": ["cs.js"]}],
    }, {"sw.js": COMMON + "const VERSION = 'v3';\n" + fetches +
        "const echo = chrome.runtime.connectNative('com.veska.echo');\n"
        "echo.onMessage.addListener((m) => {\n"
        "  if (typeof m === 'string') { report('native/max?length=' + m.length); echo.postMessage({cmd: 'exit'}); return; }\n"
        "  report('native/echo?argv=' + m.argv.join(',') + '&name=' + (echo.name === '') +\n"
        "         '&cwd=' + m.cwd.endsWith('/host program') +\n"
        "         '&text=' + (m.echo.text === 'grüße \\u{1F600}'));\n"
        "  echo.postMessage({cmd: 'max'});\n"
        "});\n"
        "echo.onDisconnect.addListener(() => report('native/echo-end?error=' + last()));\n"
        "echo.postMessage({n: 1, text: 'grüße \\u{1F600}'});\n"
        "const big = chrome.runtime.connectNative('com.veska.echo');\n"
        "big.onMessage.addListener(() => report('native/big-heard'));\n"
        "big.onDisconnect.addListener(() => report('native/big-end?error=' + last()));\n"
        "big.postMessage({cmd: 'big'});\n"
        "chrome.runtime.sendNativeMessage('com.veska.echo', {n: 2}, (answer) =>\n"
        "  report('native/send?n=' + answer.echo.n + '&error=' + !!chrome.runtime.lastError));\n"
        "for (const name of ['com.veska.none', 'com.veska.other', 'com.veska.relative', '../hosts/com.veska.echo'])\n"
        "  chrome.runtime.connectNative(name).onDisconnect.addListener(() =>\n"
        "    report('native/refused?name=' + name.replace(/[^a-z.]/g, '') + '&error=' + last()));\n"
        "const kept = chrome.runtime.connectNative('com.veska.echo');\n"
        "kept.onMessage.addListener(() => { report('native/kept'); kept.disconnect(); });\n"
        "kept.postMessage({n: 3});\n",
        "cs.js": "new Image().src = '" + REPORT + "content?native=' + typeof chrome.runtime.connectNative +\n"
                 "  '&alarms=' + typeof chrome.alarms;\n"})
    v2 = write_extension(root / "services-v2", {
        "manifest_version": 2, "name": "Dienste V2", "version": "1", "key": V2_KEY,
        "permissions": ["nativeMessaging", "http://granted.test/*"],
        "background": {"scripts": ["bg.js"]},
    }, {"bg.js": COMMON + "const VERSION = 'v2';\n" + fetches +
        "browser.runtime.sendNativeMessage('com.veska.echo', {n: 'v2'}).then((a) =>\n"
        "  report('native/v2?n=' + a.echo.n + '&argv=' + a.argv.join(',')));\n"
        "browser.runtime.sendNativeMessage('com.veska.none', {}).catch((e) =>\n"
        "  report('native/v2-none?error=' + code(e)));\n"})
    return v3, v2


class ExtensionBackgroundTest(FixtureTestCase):
    def count(self, path):
        return self.fixture.count(REPORT + path)

    def lives(self):
        prefix = REPORT + "alarm/v3/tick?life="
        return {url[len(prefix):].split("&")[0] for url in self.fixture.urls()
                if url.startswith(prefix)}

    def register(self, browser, folders):
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": folder.name}
                                        for folder in folders]))

    def test_alarms_fire_repeat_and_outlive_a_restarted_background(self):
        browser = Browser(self.fixture, "ext-alarms")
        self.addCleanup(browser.stop)
        self.register(browser, alarm_extensions(browser.root))
        browser.start()

        wait_for(lambda: self.count("alarm/v3/all?once,tick") == 1, what="getAll after create")
        wait_for(lambda: self.count("alarm/v3/startup") == 1, what="onStartup")
        self.assertEqual(self.count("alarm/v3/cleared?true"), 1)
        wait_for(lambda: self.count("alarm/v3/both?error=true") == 1,
                 what="when and delayInMinutes refused together")
        (life,) = wait_for(lambda: self.lives(), what="the first tick")
        tick = f"alarm/v3/tick?life={life}&period=1&when=number"
        wait_for(lambda: self.count(tick) >= 3, what="the repeating alarm three times")
        once = f"alarm/v3/once?life={life}&period=0&when=number"
        self.assertEqual(self.count(once), 1)
        wait_for(lambda: self.count("alarm/v2/get?name=v2") == 1, what="V2's alarm created")
        wait_for(lambda: self.count("alarm/v2/fired?name=v2") == 1, what="V2's alarm fired")
        wait_for(lambda: self.count("none?alarms=undefined&native=undefined&idle=function") == 1,
                 what="no alarms or native messaging without their permissions")

        # The backgrounds' web processes die (the tabs' with them: all but the chrome's). Each
        # background runs again; the alarms are still there and go on.
        ui = browser.ui_web_process_pid()
        for pid in browser.web_process_pids():
            if pid != ui:
                os.kill(pid, signal.SIGKILL)
        new = wait_for(lambda: self.lives() - {life}, timeout=20, what="ticks of a new background")
        (second,) = new
        wait_for(lambda: self.count(f"alarm/v3/kept?life={second}") == 1, what="the alarm kept")
        self.assertEqual(self.count(f"alarm/v3/first?life={second}"), 0)
        wait_for(lambda: self.count(f"alarm/v3/tick?life={second}&period=1&when=number") >= 2,
                 what="the repeating alarm going on")
        # Started anew, not launched: no onStartup or onInstalled again.
        self.assertEqual((self.count("alarm/v3/startup"), self.count("alarm/v3/installed")), (1, 0))
        # The one-shot alarms fired once in all.
        self.assertEqual(self.count(once), 1)
        self.assertEqual(self.count(f"alarm/v3/gone?life={life}&period=0&when=number"), 0)
        self.assertEqual(self.count("alarm/v2/fired?name=v2"), 1)

        # Kept over the end of the program, as Chromium keeps them: at the next start the
        # repeating alarm goes on, the one-shots that fired do not come back.
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        stored = browser.data / "Web" / "extension-alarms" / f"{V3_ID}.json"
        self.assertEqual([alarm["name"] for alarm in json.loads(stored.read_text())], ["tick"])
        known = self.lives()
        browser.start()
        (third,) = wait_for(lambda: self.lives() - known, what="ticks after the restart")
        wait_for(lambda: self.count(f"alarm/v3/kept?life={third}") == 1,
                 what="the alarm kept over the restart")
        wait_for(lambda: self.count("alarm/v3/startup") == 2, what="onStartup at the next start")
        self.assertEqual(self.count(once), 1)
        self.assertEqual(self.count("alarm/v2/fired?name=v2"), 1)
        self.assertIsNone(browser.process.poll())

    def test_granted_hosts_native_messaging_and_idle_callbacks(self):
        browser = Browser(self.fixture, "ext-services")
        self.addCleanup(browser.stop)
        hosts, program_folder = native_hosts(browser.root)
        browser.env["VESKA_NATIVE_MESSAGING_HOSTS"] = str(hosts)
        self.register(browser, services_extensions(browser.root))
        browser.start()

        # Host permissions: the granted host's answer is read, another host's is held by CORS.
        for version, xhr in (("v3", "-,-"), ("v2", "frei,blocked")):
            wait_for(lambda: self.count(f"hosts/{version}?granted=frei&other=blocked"
                                        f"&xhr={xhr}") == 1,
                     what=f"{version}: granted host read, other host blocked")
        self.assertGreaterEqual(self.fixture.count("http://other.test/ext-data.json"), 1)

        # Native messaging: the host gets the extension's origin and runs in its own folder;
        # messages of exactly 1 MiB come through, longer ones end the port.
        wait_for(lambda: self.count(f"native/echo?argv=chrome-extension://{V3_ID}/&name=true"
                                    "&cwd=true&text=true") == 1, what="the host's echo")
        wait_for(lambda: self.count("native/max?length=1048574") == 1, what="a 1 MiB message")
        wait_for(lambda: self.count("native/echo-end?error=exited") == 1,
                 what="the port ended when the host exited")
        wait_for(lambda: self.count("native/big-end?error=error") == 1,
                 what="a message over 1 MiB ending its port")
        self.assertEqual(self.count("native/big-heard"), 0)
        wait_for(lambda: self.count("native/send?n=2&error=false") == 1, what="sendNativeMessage")
        wait_for(lambda: self.count("native/kept") == 1, what="a port the extension closes")
        for name, error in (("com.veska.none", "notfound"), ("com.veska.other", "forbidden"),
                            ("com.veska.relative", "notfound"),
                            ("..hostscom.veska.echo", "invalid")):
            wait_for(lambda: self.count(f"native/refused?name={name}&error={error}") == 1,
                     what=f"{name} refused as {error}")
        wait_for(lambda: self.count(f"native/v2?n=v2&argv=chrome-extension://{V2_ID}/") == 1,
                 what="V2's sendNativeMessage")
        wait_for(lambda: self.count("native/v2-none?error=notfound") == 1,
                 what="V2's promise rejected for a missing host")
        # Every host started has ended: those that exited, those whose port ended, and the one
        # sendNativeMessage used.
        log = program_folder / "host.log"
        wait_for(lambda: log.read_text().count("start") == 5, what="five hosts started")
        wait_for(lambda: not [pid for pid, row in process_table().items()
                              if row[2] == "echo.py"], what="no host left running")

        # requestIdleCallback runs in web pages (backgrounds: the alarms test's V2 one);
        # content scripts have neither native messaging nor alarms.
        browser.go("http://fixture.test/idle.html")
        wait_for(lambda: self.fixture.count("http://fixture.test/idle?ran=number&cancel=function")
                 == 1, what="the page's idle callback")
        wait_for(lambda: self.count("content?native=undefined&alarms=undefined") == 1,
                 what="the content script's interfaces")
        self.assertIsNone(browser.process.poll())


if __name__ == "__main__":
    unittest.main()
