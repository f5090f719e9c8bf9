"""End-to-end test of browser extensions: an unpacked fixture extension installed through the
folder picker, listed in the panel "Erweiterungen", acting on the pages it matches (a content
script that reports itself to the fixture server and a style sheet that paints the page), still
there after a restart, and gone after its removal. Bad folders (a name that once overflowed the
stack, a script linked out of its folder) are refused with a notice, also when they are already
registered at start, and the program keeps running. Backgrounds: a Manifest V3 service worker
(paths with a leading "/", an id from its key) and V2 background scripts and pages run from the
start or the installation, get their launch events, serve web pages only their listed files,
never reach the host, and stop when removed. The interfaces: content scripts of a V3 and a V2
extension message their backgrounds and mark the page with the answers, storage kept by the
background is read by the content script after a restart, i18n messages come from the user's
language down to the default, a web page's own scripts reach no bridge, and a removed
extension's storage file is gone."""

import json
import os
import subprocess
import time
import unittest

from fixture import PAGES
from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"
OTHER = "http://other.test"
PICKER = "Vertrauenswürdige Erweiterung mit manifest.json auswählen"

PAGES["/ext-page.html"] = "<!doctype html><title>Erweitert</title><h1>Erweitert</h1>"
PAGES["/ext-bad.html"] = "<!doctype html><title>Schlecht</title><h1>Schlecht</h1>"
PAGES["/deep/page.html"] = "<!doctype html><title>Tief</title><h1>Tief</h1>"

ACCENT = {(0xD6, 0xBE, 0xFF), (0xE1, 0xD0, 0xFF)}  # "＋　Ordner laden", plain and hovered
GREEN = (0, 160, 0)  # the extension's page background
PANEL_X = 1178  # inside the right end of every full-width panel row
TAB_POINT = (400, 400)  # inside the tab view, left of the panel

MANIFEST = {
    "manifest_version": 3,
    "name": "Markierer \"Test\" ü",
    "version": "1.0",
    "content_scripts": [
        # Exact for WebKit's own lists: the whole site.
        {"matches": ["*://fixture.test/*"], "js": ["mark.js"], "css": ["mark.css"]},
        # A path: WebKit gets the site, the guard in the script's world the rest.
        {"matches": ["http://fixture.test/deep/*"], "js": ["deep.js"], "run_at": "document_end"},
    ],
}


def make_extension(folder):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "manifest.json").write_text(json.dumps(MANIFEST), encoding="utf-8")
    (folder / "mark.js").write_text("new Image().src = '/ext-mark' + location.pathname;\n")
    (folder / "deep.js").write_text("new Image().src = '/ext-deep' + location.pathname;\n")
    (folder / "mark.css").write_text("html, body { background: rgb(0, 160, 0) !important }\n")


def column(shot, x):
    """The colours of one screenshot column, top to bottom."""
    text = subprocess.run(["convert", str(shot), "-crop", f"1x900+{x}+0", "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True).stdout
    colours = []
    for line in text.splitlines()[1:]:
        values = line.split("(")[1].split(")")[0].split(",")
        colours.append(tuple(int(float(value)) for value in values[:3]))
    return colours


def text_lines(shot, top, left=870, right=1190, bottom=890):
    """Lines of light text in the panel below top: (first y, last y, width) each."""
    width, height = right - left, bottom - top
    raw = subprocess.run(["convert", str(shot), "-crop", f"{width}x{height}+{left}+{top}",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    lines, current = [], None
    for y in range(height):
        row = raw[y * width * 3:(y + 1) * width * 3]
        lit = [x for x in range(width) if sum(row[3 * x:3 * x + 3]) > 3 * 0x80]
        if lit and current is None:
            current = [y, y, min(lit), max(lit)]
        elif lit:
            current[1], current[2], current[3] = y, min(current[2], lit[0]), max(current[3], lit[-1])
        elif current is not None:
            lines.append((top + current[0], top + current[1], current[3] - current[2] + 1))
            current = None
    return lines


def runs(colours, least=20):
    """Runs of one colour at least `least` pixels long: (first y, last y, colour)."""
    found, start = [], 0
    for y in range(1, len(colours) + 1):
        if y == len(colours) or colours[y] != colours[start]:
            if y - start >= least:
                found.append((start, y - 1, colours[start]))
            start = y
    return found


# A public key (DER, base64) and the id Chromium gives an extension with it: sha256sum of the
# DER bytes, the first 32 hex digits written with 0-f as a-p.
KEY = ("MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEAsGU5Rev7i1m6rGC+XP4c0QBKNwNvDNQ1cvFh6wMfahQ4xTb9F8dbLv3g"
       "j4mgu3MM5ZwPrWa+fWRa+J5mlPdCA==")
KEY_ID = "llpkcaghlimadjdbfdhffdnkcppaleog"
BG = "http://fixture.test/ext-bg"


def report(path):
    """A script line that asks the fixture server for BG + path (no answer is awaited)."""
    return f"fetch('{BG}' + {path}, {{mode: 'no-cors'}}).catch(() => {{}});\n"


def make_worker_extension(folder):
    """Manifest V3: a service worker and a content script, all named with a leading "/"."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "manifest.json").write_text(json.dumps({
        "manifest_version": 3, "name": "Arbeiter V3", "version": "2.0", "key": KEY,
        "background": {"service_worker": "/sw.js"},
        "content_scripts": [{"matches": ["*://fixture.test/*"], "js": ["/mark.js"]}],
        "permissions": ["tabs", "bookmarks"],
        "web_accessible_resources": [{"resources": ["open.txt"],
                                      "matches": ["*://fixture.test/*"]}],
    }), encoding="utf-8")
    (folder / "lib.js").write_text("var imported = 'lib';\n")
    (folder / "open.txt").write_text("offen")
    (folder / "secret.txt").write_text("geheim")
    (folder / "sw.js").write_text(
        "importScripts('/lib.js');\n"
        "const facts = '&id=' + chrome.runtime.id + '&lib=' + imported + '&self=' + (self === globalThis);\n"
        "chrome.runtime.onInstalled.addListener(d => {" + report("'/v3/installed?reason=' + d.reason + facts").strip() + "});\n"
        "chrome.runtime.onStartup.addListener(() => {" + report("'/v3/startup?' + facts").strip() + "});\n"
        "setInterval(() => {" + report("'/v3/tick'").strip() + "}, 300);\n"
        # A message that reached the host would open leak.html in a tab.
        "try { window.webkit.messageHandlers.ipc.postMessage('go 77 http://fixture.test/leak.html'); } catch (e) {}\n"
        "try { window.ipc.postMessage('go 78 http://fixture.test/leak.html'); } catch (e) {}\n")
    # The page may load the listed file of the extension, and not the other one.
    (folder / "mark.js").write_text(
        "const base = 'chrome-extension://" + KEY_ID + "/';\n"
        "const load = (name) => fetch(base + name).then(r => r.text(), () => 'blocked');\n"
        "Promise.all([load('open.txt'), load('secret.txt'), load('sw.js')]).then(([a, b, c]) =>\n"
        "  { new Image().src = '/ext-war?open=' + a + '&secret=' + b + '&worker=' + c; });\n")


def make_script_extensions(root):
    """Manifest V2: background scripts (in their order) and a background page."""
    scripts, page = root / "v2-scripts", root / "v2-page"
    scripts.mkdir()
    (scripts / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Skripte V2", "version": "1",
        "background": {"scripts": ["a.js", "/b.js"], "persistent": False}}))
    (scripts / "a.js").write_text("var order = ['a'];\n")
    (scripts / "b.js").write_text(
        "order.push('b');\n" + report("'/v2/start?order=' + order.join(',')") +
        "chrome.runtime.onStartup.addListener(() => {" + report("'/v2/startup'").strip() + "});\n"
        "setInterval(() => {" + report("'/v2/tick'").strip() + "}, 300);\n")
    page.mkdir()
    (page / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Seite V2", "version": "1",
        "background": {"page": "bg.html"}}))
    (page / "bg.html").write_text("<!doctype html><script src=bg.js></script>")
    (page / "bg.js").write_text(report("'/v2page/start?url=' + location.href"))
    return scripts, page


API = "http://fixture.test/ext-api"
PAGES["/api-page.html"] = "<!doctype html><title>Schnittstellen</title><h1>Schnittstellen</h1>"
# The page's own scripts try the bridge of the V3 extension by its name, and fake requests.
PAGES["/api-evil.html"] = ("<!doctype html><title>Fremd</title><script>\n"
    "const name = 'veskaExtension_" + KEY_ID + "';\n"
    "const report = (what) => { new Image().src = '/ext-api/evil?' + what; };\n"
    "const handlers = window.webkit && window.webkit.messageHandlers;\n"
    "report('handler=' + (handlers && handlers[name] ? 'present' : 'absent') +\n"
    "       '&chrome=' + typeof window.chrome);\n"
    "for (const request of [{kind: 'storage', area: 'local', operation: 'set', argument: {evil: 1}},\n"
    "                       {kind: 'message', message: {ping: 'evil'}}]) {\n"
    "  try { handlers[name].postMessage(JSON.stringify(request)).then(() => report('answered')); }\n"
    "  catch (e) { report('unreachable=' + request.kind); }\n"
    "}\n"
    "try { window.webkit.messageHandlers.veskaExtension.postMessage('{}'); } catch (e) {}\n"
    "</script><h1>Fremd</h1>")


def make_api_extensions(root):
    """A V3 service worker and V2 background scripts with content scripts that talk to them."""
    v3, v2 = root / "api-v3", root / "api-v2"
    (v3 / "_locales" / "de").mkdir(parents=True)
    (v3 / "_locales" / "en").mkdir(parents=True)
    (v3 / "manifest.json").write_text(json.dumps({
        "manifest_version": 3, "name": "__MSG_name__", "version": "1", "key": KEY,
        "default_locale": "en", "permissions": ["storage"],
        "background": {"service_worker": "sw.js"},
        "content_scripts": [{"matches": ["*://fixture.test/*"], "js": ["cs.js"]}],
    }), encoding="utf-8")
    (v3 / "_locales" / "en" / "messages.json").write_text(json.dumps({
        "name": {"message": "API V3"},
        "greeting": {"message": "Hello $1"},
        "only_default": {"message": "Default"},
    }))
    (v3 / "_locales" / "de" / "messages.json").write_text(json.dumps({
        "greeting": {"message": "Hallo-$WHO$-aus-$Ort$",
                     "placeholders": {"who": {"content": "$1"}, "ort": {"content": "Bonn"}}},
    }))
    (v3 / "sw.js").write_text(
        "const report = (what) => fetch('" + API + "/v3/bg/' + what, {mode: 'no-cors'}).catch(() => {});\n"
        "chrome.runtime.onMessage.addListener((message, sender, respond) => {\n"
        "  report('heard?ping=' + message.ping);\n"
        "  if (message.ping === 'hallo')\n"
        "    respond({text: 'pong', url: sender.tab.url, id: sender.id, frame: sender.frameId});\n"
        "  else if (message.ping === 'later') { setTimeout(() => respond({text: 'spaet'}), 200); return true; }\n"
        "});\n"
        "chrome.storage.onChanged.addListener((changes, area) => {\n"
        "  if (changes.fromPage) report('changed?area=' + area + '&path=' + changes.fromPage.newValue.split('#')[0]);\n"
        "});\n"
        # Counts the background's starts in its storage.
        "chrome.storage.local.get('runs', (items) => chrome.storage.local.set({runs: (items.runs || 0) + 1}));\n"
        "chrome.runtime.openOptionsPage(() => report('options?error=' + !!chrome.runtime.lastError));\n"
        # A port: answers each message, and ends after the second.
        "chrome.runtime.onConnect.addListener((port) => {\n"
        "  report('connected?name=' + port.name + '&tab=' + (port.sender.tab.url.endsWith('/api-page.html') || port.sender.tab.url.endsWith('/api-evil.html')));\n"
        "  let heard = 0;\n"
        "  port.onMessage.addListener((m) => { port.postMessage({echo: m.n}); if (++heard === 2) port.disconnect(); });\n"
        "});\n")
    (v3 / "cs.js").write_text(
        "const report = (what) => { new Image().src = '" + API + "/v3/' + what; };\n"
        "chrome.runtime.sendMessage({ping: 'hallo'}, (a) => {\n"
        "  document.documentElement.dataset.answer = a.text;\n"
        "  report('answer?text=' + a.text + '&url=' + (a.url === location.href) +\n"
        "         '&id=' + (a.id === chrome.runtime.id) + '&frame=' + a.frame);\n"
        "});\n"
        "browser.runtime.sendMessage({ping: 'later'}).then((a) => report('later?text=' + a.text));\n"
        "chrome.runtime.sendMessage({ping: 'silent'}, (a) => report('silent?answer=' + a));\n"
        "const show = () => chrome.storage.local.get(['runs', 'evil']).then((items) =>\n"
        "  report('storage?runs=' + items.runs + '&evil=' + items.evil));\n"
        "chrome.storage.onChanged.addListener((changes, area) => { if (changes.runs) show(); });\n"
        "show();\n"
        "report('i18n?greeting=' + chrome.i18n.getMessage('greeting', ['Anna']) +\n"
        "       '&default=' + chrome.i18n.getMessage('only_default') + '&none=' + chrome.i18n.getMessage('nothing') +\n"
        "       '&ui=' + chrome.i18n.getUILanguage());\n"
        "chrome.storage.local.set({fromPage: location.pathname + '#' + Math.random()});\n"
        "report('page-chrome?' + typeof window.chrome.tabs);\n"
        "const port = chrome.runtime.connect({name: 'kanal'});\n"
        "const echoes = [];\n"
        "port.onMessage.addListener((m) => echoes.push(m.echo));\n"
        "port.onDisconnect.addListener(() => report('port?echoes=' + echoes.join(',')));\n"
        "port.postMessage({n: 1});\n"
        "port.postMessage({n: 2});\n")
    v2.mkdir()
    (v2 / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "API V2", "version": "1", "permissions": ["storage"],
        "background": {"scripts": ["bg.js"]},
        "content_scripts": [{"matches": ["*://fixture.test/*"], "js": ["cs.js"]}],
    }))
    # Firefox's way: a listener that returns a promise answers.
    (v2 / "bg.js").write_text(
        "browser.runtime.onMessage.addListener((message) => Promise.resolve({text: 'v2-' + message.ping}));\n"
        "browser.storage.local.set({v2: 'eigen'});\n")
    (v2 / "cs.js").write_text(
        "'use strict';\n"
        "const report = (what) => { new Image().src = '" + API + "/v2/' + what; };\n"
        # Wrappers replace members of the interfaces, as in Chromium and Firefox.
        "const send = browser.runtime.sendMessage;\n"
        "browser.runtime.sendMessage = (...args) => send(...args);\n"
        "browser.runtime.sendMessage({ping: 'hallo'}).then((a) => report('answer?text=' + a.text));\n"
        # Its storage is its own: the V3 extension's keys are not in it.
        "browser.storage.local.get(null).then((items) => report('storage?keys=' + Object.keys(items).join(',')));\n"
        "chrome.storage.sync.set({s: 1}, () => chrome.storage.sync.get('s', (i) => report('sync?s=' + i.s)));\n"
        # Nobody listens for ports in its background.
        "browser.runtime.connect().onDisconnect.addListener(() => report('port?error=' + !!chrome.runtime.lastError));\n")
    return v3, v2



class ExtensionTest(FixtureTestCase):
    def count(self, url):
        return self.fixture.count(url)

    def load(self, browser, address):
        served = self.count(address)
        browser.go(address)
        wait_for(lambda: self.count(address) > served, what=f"{address} served")
        time.sleep(1.5)  # the page, its scripts and their requests

    def panel_buttons(self, browser, name):
        """The accent button and the removal buttons below it, as y centres."""
        shot = browser.screenshot(name)
        accent, removal = None, []
        for first, last, colour in runs(column(shot, PANEL_X)):
            if colour in ACCENT:
                accent = (first + last) // 2
            elif accent is not None and last - first < 60:
                removal.append((first + last) // 2)
        return accent, removal

    def open_panel(self, browser):
        # The shield button follows the address bar: Ctrl+L, Tab, Enter opens "Erweiterungen".
        # Ctrl+L inside a tab travels through the host, so the keys are tried a second time
        # when the first Tab came too early.
        for attempt in range(2):
            browser.key("ctrl+l", "Tab", "Return")
            try:
                return wait_for(lambda: (lambda found: found[0] is not None and found)(
                    self.panel_buttons(browser, "ext-panel")), timeout=6,
                    what="the panel Erweiterungen")
            except AssertionError:
                if attempt:
                    raise
                browser.key("Escape")

    def click(self, browser, x, y):
        browser.xdotool("mousemove", str(x), str(y), "click", "1")

    def picker(self, browser):
        return (browser.xdotool("search", "--onlyvisible", "--name", f"^{PICKER}$",
                                check=False).stdout.split() or [None])[-1]

    def install(self, browser, accent_y, shot="ext-picker"):
        """Clicks "Ordner laden" and picks the folder the picker opens in, without browsing:
        Alt+A is "Auswählen", which does nothing where no folder can be chosen."""
        self.click(browser, 1000, accent_y)
        dialog = wait_for(lambda: self.picker(browser), what="the folder picker")
        browser.xdotool("windowfocus", "--sync", dialog)
        browser.screenshot(shot)

        def picked():
            if not self.picker(browser):
                return True
            browser.xdotool("key", "--clearmodifiers", "alt+a")
            return False
        wait_for(picked, step=1.0, what="the folder picker closed by Auswählen")

    def painted(self, browser, name):
        return browser.pixel(browser.screenshot(name), *TAB_POINT) == GREEN

    def test_install_act_restart_remove(self):
        browser = Browser(self.fixture, "extensions")
        self.addCleanup(browser.stop)
        # The extension is the home folder itself, where the picker opens on the first use.
        make_extension(browser.home)
        browser.start()
        mark = FIXTURE + "/ext-mark/ext-page.html"

        # Before: nothing installed, nothing marked.
        self.load(browser, FIXTURE + "/ext-page.html")
        self.assertEqual(self.count(mark), 0)
        accent, removal = self.open_panel(browser)
        self.assertEqual(removal, [], "no extension listed at first")

        self.install(browser, accent)
        _, removal = wait_for(lambda: (lambda b: b[1] and b)(self.panel_buttons(browser,
                                                                                 "ext-listed")),
                              what="the installed extension listed")
        self.assertEqual(len(removal), 1)

        # A matching page is marked by the script and painted by the style sheet.
        browser.key("Escape")
        self.load(browser, FIXTURE + "/ext-page.html")
        wait_for(lambda: self.count(mark) == 1, what="the content script's report")
        self.assertTrue(self.painted(browser, "ext-marked"))
        self.assertEqual(self.count(FIXTURE + "/ext-deep/ext-page.html"), 0,
                         "the path-limited script stays off other paths")

        # A page of another host is left alone.
        self.load(browser, OTHER + "/ext-page.html")
        self.assertEqual(self.count(OTHER + "/ext-mark/ext-page.html"), 0)
        self.assertFalse(self.painted(browser, "ext-other"))

        # The path-limited script runs below its path.
        self.load(browser, FIXTURE + "/deep/page.html")
        wait_for(lambda: self.count(FIXTURE + "/ext-deep/deep/page.html") == 1,
                 what="the path-limited script's report")

        # After a restart it acts at once, before the panel was ever opened, and is listed.
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        browser.start()
        self.load(browser, FIXTURE + "/ext-page.html")
        wait_for(lambda: self.count(mark) == 2, what="the report after the restart")
        self.assertTrue(self.painted(browser, "ext-restarted"))
        _, removal = self.open_panel(browser)
        self.assertEqual(len(removal), 1, "still listed after the restart")

        # Removal takes two clicks: "Entfernen", then "Bestätigen".
        self.click(browser, PANEL_X - 20, removal[0])
        time.sleep(1)
        self.assertEqual(len(self.panel_buttons(browser, "ext-confirm")[1]), 1)
        self.click(browser, PANEL_X - 20, removal[0])
        wait_for(lambda: self.panel_buttons(browser, "ext-removed")[1] == [],
                 what="the extension no longer listed")

        # New loads are no longer marked.
        browser.key("Escape")
        self.load(browser, FIXTURE + "/ext-page.html")
        self.assertEqual(self.count(mark), 2)
        self.assertFalse(self.painted(browser, "ext-unmarked"))


    def test_bad_folders_refused_and_program_keeps_running(self):
        browser = Browser(self.fixture, "extensions-bad")
        self.addCleanup(browser.stop)
        # A name of 50,000 letters that once overflowed the stack, in the home folder.
        bad = dict(MANIFEST, name="__MSG_" + "a" * 50000, default_locale="de")
        make_extension(browser.home)
        (browser.home / "manifest.json").write_text(json.dumps(bad), encoding="utf-8")
        (browser.home / "_locales" / "de").mkdir(parents=True)
        (browser.home / "_locales" / "de" / "messages.json").write_text('{"x": {"message": "X"}}')
        # A script linked out of its folder, and a good extension beside both.
        outside = browser.root / "outside"
        outside.mkdir()
        (outside / "leak.js").write_text("new Image().src = '/ext-leak' + location.pathname;\n")
        linked = browser.root / "linked"
        linked.mkdir()
        (linked / "manifest.json").write_text(json.dumps(dict(
            MANIFEST, name="Verknüpft",
            content_scripts=[{"matches": ["*://fixture.test/*"], "js": ["leak.js"]}])))
        os.symlink(outside / "leak.js", linked / "leak.js")
        good = browser.root / "good"
        make_extension(good)
        # All three were installed in an earlier run and have changed since.
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": name}
                                        for folder, name in ((browser.home, "Lang"),
                                                             (linked, "Verknüpft"),
                                                             (good, "Gut"))]))

        browser.start()
        browser.go(FIXTURE + "/ext-bad.html")
        wait_for(lambda: self.count(FIXTURE + "/ext-mark/ext-bad.html") == 1,
                 what="the good extension acting from the start")
        self.assertIsNone(browser.process.poll())
        self.assertEqual(self.count(FIXTURE + "/ext-leak/ext-bad.html"), 0,
                         "a script linked out of its folder never runs")
        accent, _ = self.open_panel(browser)
        # Bad folders stay listed, so that they can be removed.
        wait_for(lambda: len(self.panel_buttons(browser, "ext-bad-panel")[1]) == 3,
                 what="three extensions listed")

        # Installing the long name anew: the notice, and the program goes on.
        before = text_lines(browser.screenshot("ext-bad-before"), accent + 30)
        self.install(browser, accent, shot="ext-bad-picker")

        def notice():
            lines = text_lines(browser.screenshot("ext-bad-notice"), accent + 30)
            # "Installation fehlgeschlagen" is about 160 pixels wide; "manifest.json fehlt"
            # about 105.
            return len(lines) == len(before) + 1 and 140 <= lines[-1][2] <= 185
        wait_for(notice, what="the notice Installation fehlgeschlagen")
        self.assertIsNone(browser.process.poll())
        self.assertEqual(len(self.panel_buttons(browser, "ext-bad-listed")[1]), 3)
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


    def removal_buttons(self, browser, name):
        """The y centres of the "Entfernen" buttons: short runs below the accent button in a
        colour of their own (paragraphs and gaps have the panel's)."""
        shot = browser.screenshot(name)
        found = runs(column(shot, PANEL_X))
        below = [run for run in found if run[2] not in ACCENT]
        accent = [run for run in found if run[2] in ACCENT]
        if not accent:
            return None
        below = [run for run in below if run[0] > accent[0][1]]
        panel = max(below, key=lambda run: run[1] - run[0])[2] if below else None
        return [(first + last) // 2 for first, last, colour in below
                if colour != panel and last - first < 60]

    def test_backgrounds_from_start_and_installation_until_removal(self):
        browser = Browser(self.fixture, "extensions-bg")
        self.addCleanup(browser.stop)
        make_worker_extension(browser.home)
        scripts, page = make_script_extensions(browser.root)
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": name}
                                        for folder, name in ((scripts, "S"), (page, "P"))]))
        v3_facts = f"&id={KEY_ID}&lib=lib&self=true"
        installed = f"{BG}/v3/installed?reason=install{v3_facts}"
        started = f"{BG}/v3/startup?{v3_facts}"

        # At the start, before any tab: the V2 backgrounds, their scripts in order.
        browser.start()
        wait_for(lambda: self.count(f"{BG}/v2/start?order=a,b") == 1, what="V2 scripts in order")
        wait_for(lambda: self.count(f"{BG}/v2/startup") == 1, what="V2 onStartup")
        wait_for(lambda: any(url.startswith(f"{BG}/v2page/start?url=chrome-extension://")
                             and url.endswith("/bg.html") for url in self.fixture.urls()),
                 what="the V2 background page from its own origin")

        # Installed through the picker: the worker runs, imports, and hears onInstalled.
        accent, _ = self.open_panel(browser)
        self.install(browser, accent, shot="ext-bg-picker")
        wait_for(lambda: self.count(installed) == 1, what="the V3 worker's onInstalled")
        self.assertEqual(self.count(started), 0)
        listed = wait_for(lambda: (lambda b: b and len(b) == 3 and b)(
            self.removal_buttons(browser, "ext-bg-listed")), what="three extensions listed")
        # The view with a partly supported extension: the worker's row, listed last, has the
        # line "chrome.bookmarks wird nicht unterstützt" under it (tabs is offered); nothing
        # else follows.
        shot = browser.screenshot("ext-partly-supported")
        self.assertEqual(len(text_lines(shot, listed[2] + 20)), 1)

        # Its content script acts; web pages get the listed file only.
        browser.key("Escape")
        self.load(browser, FIXTURE + "/ext-page.html")
        wait_for(lambda: self.count(FIXTURE + "/ext-war?open=offen&secret=blocked&worker=blocked")
                 == 1, what="only the listed file served to the page")

        # After a restart the worker hears onStartup, not onInstalled.
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        browser.start()
        wait_for(lambda: self.count(started) == 1, what="the V3 worker's onStartup")
        self.assertEqual(self.count(installed), 1)
        wait_for(lambda: self.count(f"{BG}/v2/startup") == 2, what="V2 onStartup again")

        # Removing the worker's extension stops it: the V2 background ticks on, it does not.
        self.open_panel(browser)
        removal = wait_for(lambda: (lambda b: b and len(b) == 3 and b)(
            self.removal_buttons(browser, "ext-bg-panel")), what="three removal buttons")
        self.click(browser, PANEL_X - 20, removal[2])
        wait_for(lambda: (lambda b: b and b[2] == removal[2] and b)(
            self.removal_buttons(browser, "ext-bg-confirm")), what="Bestätigen")
        self.click(browser, PANEL_X - 20, removal[2])
        wait_for(lambda: len(self.removal_buttons(browser, "ext-bg-removed") or []) == 2,
                 what="the worker's extension no longer listed")
        ticks, others = self.count(f"{BG}/v3/tick"), self.count(f"{BG}/v2/tick")
        wait_for(lambda: self.count(f"{BG}/v2/tick") >= others + 5, what="V2 ticking on")
        self.assertLessEqual(self.count(f"{BG}/v3/tick"), ticks + 1, "the worker stopped")

        # Nothing of any background reached the host.
        self.assertEqual(self.count("http://fixture.test/leak.html"), 0)
        self.assertIsNone(browser.process.poll())

    def test_messages_storage_and_i18n_between_an_extensions_own_worlds(self):
        browser = Browser(self.fixture, "extensions-api")
        self.addCleanup(browser.stop)
        # The user's language: Austrian German, which the extension has as "de".
        browser.env["LANGUAGE"] = "de_AT"
        v3, v2 = make_api_extensions(browser.root)
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": name}
                                        for folder, name in ((v3, "A"), (v2, "B"))]))
        stored = browser.data / "Web" / "extension-storage" / f"{KEY_ID}.json"
        browser.start()
        wait_for(lambda: stored.exists() and json.loads(stored.read_text())["local"].get("runs") == 1,
                 what="the V3 background's storage written")
        wait_for(lambda: self.count(f"{API}/v3/bg/options?error=true") == 1,
                 what="openOptionsPage refused with lastError")

        # Content scripts ask, the backgrounds answer; the V3 script marks the page.
        self.load(browser, FIXTURE + "/api-page.html")
        wait_for(lambda: self.count(f"{API}/v3/answer?text=pong&url=true&id=true&frame=0") == 1,
                 what="the V3 background's answer with its sender")
        wait_for(lambda: self.count(f"{API}/v3/later?text=spaet") == 1, what="a later answer")
        wait_for(lambda: self.count(f"{API}/v3/silent?answer=undefined") == 1,
                 what="no answer from a listener that gives none")
        wait_for(lambda: self.count(f"{API}/v2/answer?text=v2-hallo") == 1,
                 what="the V2 background's promise answer")
        wait_for(lambda: self.count(f"{API}/v3/bg/changed?area=local&path=/api-page.html") == 1,
                 what="the page's storage change heard in the background")
        wait_for(lambda: self.count(f"{API}/v3/storage?runs=1&evil=undefined") >= 1,
                 what="the background's storage read in the content script")
        wait_for(lambda: self.count(f"{API}/v2/storage?keys=v2") == 1, what="V2's own storage only")
        wait_for(lambda: self.count(f"{API}/v2/sync?s=1") == 1, what="sync storage")
        wait_for(lambda: self.count(f"{API}/v3/bg/connected?name=kanal&tab=true") == 1,
                 what="a port connected to the background")
        wait_for(lambda: self.count(f"{API}/v3/port?echoes=1,2") == 1,
                 what="the port's answers, then its end")
        wait_for(lambda: self.count(f"{API}/v2/port?error=true") == 1,
                 what="a port without a listener ended with lastError")
        # de_AT falls back to de, a message de lacks to the default; tabs is not offered.
        wait_for(lambda: self.count(f"{API}/v3/i18n?greeting=Hallo-Anna-aus-Bonn&default=Default"
                                    "&none=&ui=de-AT") == 1, what="i18n from de_AT down to en")
        wait_for(lambda: self.count(f"{API}/v3/page-chrome?undefined") == 1, what="no chrome.tabs")

        # A web page's own scripts see no bridge; nothing of theirs reaches the background or
        # the storage.
        self.load(browser, FIXTURE + "/api-evil.html")
        wait_for(lambda: self.count(f"{API}/evil?handler=absent&chrome=undefined") == 1,
                 what="the page's look for the bridge")
        for kind in ("storage", "message"):
            wait_for(lambda: self.count(f"{API}/evil?unreachable={kind}") == 1,
                     what=f"the {kind} request failing")
        wait_for(lambda: self.count(f"{API}/v3/bg/changed?area=local&path=/api-evil.html") == 1,
                 what="the content script on that page")
        self.assertEqual(self.count(f"{API}/evil?answered"), 0)
        self.assertEqual(self.count(f"{API}/v3/bg/heard?ping=evil"), 0)
        self.assertNotIn("evil", json.loads(stored.read_text())["local"])

        # After a restart the background counts its second start in the stored data, and the
        # content script hears of it.
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        browser.start()
        self.load(browser, FIXTURE + "/api-page.html")
        wait_for(lambda: self.count(f"{API}/v3/storage?runs=2&evil=undefined") >= 1,
                 what="storage kept over the restart")
        browser.screenshot("ext-api-page")

        # Removal deletes the extension's storage file.
        self.open_panel(browser)
        removal = wait_for(lambda: (lambda b: b and len(b) == 2 and b)(
            self.removal_buttons(browser, "ext-api-panel")), what="two removal buttons")
        browser.screenshot("ext-api-view")
        self.click(browser, PANEL_X - 20, removal[0])
        wait_for(lambda: (lambda b: b and b[0] == removal[0] and b)(
            self.removal_buttons(browser, "ext-api-confirm")), what="Bestätigen")
        self.click(browser, PANEL_X - 20, removal[0])
        wait_for(lambda: not stored.exists(), what="the storage file removed")
        self.assertEqual(len(list(stored.parent.iterdir())), 1, "V2's storage stays")
        self.assertIsNone(browser.process.poll())


if __name__ == "__main__":
    unittest.main()
