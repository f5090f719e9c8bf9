"""End-to-end test of real extensions from Debian's archive, installed by scripts/install-deps.sh,
doing their job in a page: Privacy Badger (its Chromium folder, installed through the view
"Erweiterungen") gives pages the Do Not Track and Global Privacy Control signals and strips the
tracking attributes off Google's result links, as it does in Firefox ESR; Form History Control
offers a value typed into a field on one visit in its own drop-down on the next. Also
cookies.getAll, which Privacy Badger calls while it starts: a background reads the cookies of
the hosts it has permission for, and no others; content scripts have no cookies interface.

Each extension needs interfaces beyond runtime, storage and i18n, which come one by one; a small
extension of the test's own reports which the build has, and a test whose extension would stop
on a missing one says which and skips (as it does when its package is not installed)."""

import hashlib
import json
import pathlib
import subprocess
import unittest
import urllib.parse

from fixture import PAGES
from harness import FixtureTestCase, Browser, wait_for
from test_extensions import PICKER, column, runs, ACCENT, PANEL_X

FIXTURE = "http://fixture.test"
BADGER = ("webext-privacy-badger", "/usr/share/chromium/extensions/privacy-badger")
FORMS = ("webext-form-history-control", "/usr/share/webext/form-history-control")

# What each extension's background calls while it starts, before it listens for its content
# scripts (docs/extensions.md): an interface missing there stops it.
NEEDS = {
    BADGER: ["tabs", "browserAction", "webRequest", "webNavigation", "cookies"],
    FORMS: ["alarms"],
}

# The page reads the signals once the content script had its answer, and says what it saw.
PAGES["/dnt.html"] = ("<!doctype html><title>DNT</title>"
    "<style>body{font:40px sans-serif}</style><h1 id=shown>?</h1><script>\n"
    "let tries = 0;\n"
    "const look = () => {\n"
    "  const seen = navigator.doNotTrack + '/' + navigator.globalPrivacyControl;\n"
    "  if (seen !== '1/1' && ++tries < 100) { setTimeout(look, 100); return; }\n"
    "  document.getElementById('shown').textContent = 'DNT ' + navigator.doNotTrack +\n"
    "    ' GPC ' + navigator.globalPrivacyControl;\n"
    "  new Image().src = '/dnt-seen?' + seen;\n"
    "};\n"
    "addEventListener('load', look);\n"
    "</script>")
# A result page as Google's: links with a ping and a rwt() mousedown trap. Privacy Badger's
# first-party script for Google removes both.
PAGES["/search"] = ("<!doctype html><title>Suche</title><body>"
    "<a href='http://example.org/' ping='/ping-track' "
    "onmousedown=\"return rwt(this,'','','','1')\">Ergebnis</a><script>\n"
    "let tries = 0;\n"
    "const look = () => {\n"
    "  const a = document.querySelector('a');\n"
    "  const kept = ['ping', 'onmousedown'].filter((name) => a.hasAttribute(name));\n"
    "  if (kept.length && ++tries < 100) { setTimeout(look, 100); return; }\n"
    "  new Image().src = '/links-seen?kept=' + kept.join(',') + '&rel=' + a.rel;\n"
    "};\n"
    "addEventListener('load', look);\n"
    "</script>")
# One big field; the page reports each suggestion the extension puts into it (the page shares
# the document with the content script, never its world).
PAGES["/form.html"] = ("<!doctype html><title>Formular</title>"
    "<style>body{margin:0;background:#eee} #vorname{position:absolute;left:100px;top:100px;"
    "width:500px;height:100px;font-size:40px}</style>"
    "<form action=/form-sent method=get><input type=text name=vorname id=vorname></form><script>\n"
    "new MutationObserver(() => {\n"
    "  for (const item of document.querySelectorAll('.autocomplete-suggestion')) {\n"
    "    if (item.dataset.seen) continue;\n"
    "    item.dataset.seen = '1';\n"
    "    new Image().src = '/suggested?' + encodeURIComponent(item.dataset.val);\n"
    "  }\n"
    "}).observe(document, {subtree: true, childList: true});\n"
    "</script>")
# Each page sets a cookie of its own host.
PAGES["/cookie.html"] = ("<!doctype html><title>Keks</title><script>\n"
    "document.cookie = (location.hostname === 'fixture.test' ? 'eigen' : 'fremd') +"
    " '=1; path=/; max-age=600';\n"
    "</script><h1>Keks</h1>")
FIELD = (400, 220)  # on the screen, inside the field
MAGENTA = (0xB3, 0x00, 0xB5)  # the drop-down's colour for the typed part of a suggestion


def installed(package, folder):
    state = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                           capture_output=True, text=True).stdout
    return "install ok installed" in state and (pathlib.Path(folder) / "manifest.json").is_file()


def extension_id(path):
    """Veska's id of an extension without a key: sha256 of its folder's path, 0-f as a-p."""
    digest = hashlib.sha256(path.encode()).digest()[:16]
    return "".join(chr(ord("a") + (byte >> 4)) + chr(ord("a") + (byte & 15)) for byte in digest)


def make_probe(folder):
    """A background that reports which interfaces the build offers."""
    names = sorted({name for needs in NEEDS.values() for name in needs})
    folder.mkdir(parents=True)
    # With the permissions and keys they come with, as the extensions have them.
    (folder / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Probe", "version": "1", "background": {"scripts": ["bg.js"]},
        "permissions": [name for name in names if name != "browserAction"] + ["<all_urls>"],
        "browser_action": {"default_title": "Probe"}}))
    (folder / "bg.js").write_text(
        "const names = " + json.dumps(names) + ";\n"
        "fetch('" + FIXTURE + "/ext-have?' + names.map((n) => n + '=' + typeof chrome[n]).join('&'),"
        " {mode: 'no-cors'}).catch(() => {});\n")


def make_cookie_reader(folder):
    """A background that reads cookies for its content script; its hosts are fixture.test's."""
    folder.mkdir(parents=True)
    (folder / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Kekse", "version": "1",
        "permissions": ["cookies", "*://fixture.test/*"], "background": {"scripts": ["bg.js"]},
        "content_scripts": [{"matches": ["*://fixture.test/*"], "js": ["cs.js"]}]}))
    (folder / "bg.js").write_text(
        "const names = (list) => list.map((c) => c.name + ':' + c.domain + ':' + c.hostOnly).join(',');\n"
        "chrome.runtime.onMessage.addListener((message, sender, respond) => {\n"
        "  Promise.all([chrome.cookies.getAll({}), chrome.cookies.getAll({name: 'fremd'}),\n"
        "               chrome.cookies.getAll({url: 'http://fixture.test/cookie.html'})])\n"
        "    .then(([all, other, url]) => chrome.cookies.getAll({storeId: '9'}, () => respond(\n"
        "      'all=' + names(all) + '&other=' + names(other) + '&url=' + names(url) +\n"
        "      '&store=' + !!chrome.runtime.lastError)));\n"
        "  return true;\n"
        "});\n")
    (folder / "cs.js").write_text(
        "chrome.runtime.sendMessage('look', (answer) => {\n"
        "  new Image().src = '/cookies-read?' + answer + '&content=' + typeof chrome.cookies;\n"
        "});\n")


def magenta_below_field(shot):
    """Pixels of the drop-down's magenta under the field."""
    raw = subprocess.run(["convert", str(shot), "-crop", "600x150+100+270", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    close = lambda at: all(abs(raw[at + i] - MAGENTA[i]) < 40 for i in range(3))
    return sum(1 for at in range(0, len(raw) - 2, 3) if close(at))


class DebianExtensionTest(FixtureTestCase):
    def count(self, url):
        return self.fixture.count(url)

    def ready(self, extension):
        package, folder = extension
        if not installed(package, folder):
            reason = f"{package} is not installed (scripts/install-deps.sh installs it)"
            print(f"skipped: {reason}")
            self.skipTest(reason)

    def require(self, browser, extension):
        """Skips, saying why, when the build lacks an interface the extension starts with."""
        report = wait_for(lambda: next((url for url in self.fixture.urls()
                                        if url.startswith(FIXTURE + "/ext-have?")), None),
                          what="the probe's report of the interfaces")
        have = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(report).query))
        missing = [name for name in NEEDS[extension] if have.get(name) == "undefined"]
        if missing:
            reason = (f"{extension[0]} needs chrome.{', chrome.'.join(missing)}, which this build "
                      "does not offer yet")
            print(f"skipped: {reason}")
            self.skipTest(reason)

    def start(self, name, listed=(), stored=None):
        """listed: (folder, name) installed in an earlier run; stored: their storage.local."""
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        probe = browser.root / "probe"
        make_probe(probe)
        web = browser.data / "Web"
        (web / "extension-storage").mkdir(parents=True)
        (web / "extensions.json").write_text(json.dumps([
            {"folder": folder, "name": name} for folder, name in [(str(probe), "Probe"), *listed]]))
        for folder, items in (stored or {}).items():
            (web / "extension-storage" / f"{extension_id(folder)}.json").write_text(
                json.dumps({"local": items}))
        browser.start()
        return browser

    def open_panel(self, browser):
        for attempt in range(2):
            browser.key("ctrl+l", "Tab", "Return")
            try:
                return wait_for(lambda: self.accent(browser), timeout=6,
                                what="the panel Erweiterungen")
            except AssertionError:
                if attempt:
                    raise
                browser.key("Escape")

    def accent(self, browser):
        for first, last, colour in runs(column(browser.screenshot("debian-panel"), PANEL_X)):
            if colour in ACCENT:
                return (first + last) // 2
        return None

    def picker(self, browser):
        return (browser.xdotool("search", "--onlyvisible", "--name", f"^{PICKER}$",
                                check=False).stdout.split() or [None])[-1]

    def install_through_view(self, browser, folder):
        """"Ordner laden", the folder's path typed into the picker's location, "Auswählen"."""
        accent = self.open_panel(browser)
        browser.xdotool("mousemove", "1000", str(accent), "click", "1")
        dialog = wait_for(lambda: self.picker(browser), what="the folder picker")
        browser.xdotool("windowfocus", "--sync", dialog)
        browser.key("ctrl+l")
        browser.type(folder + "/")
        browser.screenshot("debian-picker")

        def picked():
            if not self.picker(browser):
                return True
            browser.xdotool("key", "--clearmodifiers", "alt+a")
            return False
        wait_for(picked, step=1.0, what="the folder picker closed by Auswählen")
        browser.key("Escape")

    def test_privacy_badger_signals_and_clean_links(self):
        self.ready(BADGER)
        browser = self.start("debian-badger")
        self.require(browser, BADGER)
        self.install_through_view(browser, BADGER[1])
        # Ready once it asks eff.org for its lists (which the fixture server refuses).
        wait_for(lambda: any("www.eff.org" in url for url in self.fixture.urls()), timeout=30,
                 what="Privacy Badger started")

        browser.go(FIXTURE + "/dnt.html")
        wait_for(lambda: self.count(FIXTURE + "/dnt-seen?1/1") == 1,
                 what="navigator.doNotTrack and globalPrivacyControl set")
        browser.screenshot("debian-badger-dnt")

        browser.go("http://www.google.com/search?q=veska")
        wait_for(lambda: self.count("http://www.google.com/links-seen?kept=&rel=noreferrer%20noopener")
                 == 1, what="the result link's ping and mousedown trap removed")
        self.assertEqual(self.count("http://www.google.com/ping-track"), 0)
        self.assertIsNone(browser.process.poll())

    def test_a_background_reads_the_cookies_of_its_hosts(self):
        # cookies.getAll, which Privacy Badger calls while it starts.
        browser = Browser(self.fixture, "debian-cookies")
        self.addCleanup(browser.stop)
        reader = browser.root / "reader"
        make_cookie_reader(reader)
        web = browser.data / "Web"
        web.mkdir(parents=True)
        (web / "extensions.json").write_text(json.dumps([{"folder": str(reader), "name": "K"}]))
        browser.start()
        other = "http://other.test/cookie.html"
        browser.go(other)
        wait_for(lambda: self.count(other) == 1, what="the other host's cookie page")
        browser.go(FIXTURE + "/cookie.html")
        wait_for(lambda: any(url.startswith(FIXTURE + "/cookies-read?")
                             for url in self.fixture.urls()), what="the background's answer")
        self.assertIn(FIXTURE + "/cookies-read?all=eigen:fixture.test:true&other=&url=eigen:"
                      "fixture.test:true&store=true&content=undefined", self.fixture.urls())

    def test_form_history_control_offers_what_was_typed(self):
        self.ready(FORMS)
        # Its option "use custom autocomplete" on, as its options page keeps it.
        browser = self.start("debian-forms", listed=[(FORMS[1], "Formulare")],
                             stored={FORMS[1]: {"prefUseCustomAutocomplete": True}})
        self.require(browser, FORMS)

        # Typed and left. The content script hands the value on within its interval (5 s), so
        # its tab stays open while the next visits are made in a second tab.
        browser.go(FIXTURE + "/form.html")
        wait_for(lambda: self.count(FIXTURE + "/form.html") == 1, what="the form")
        browser.xdotool("mousemove", *map(str, FIELD), "click", "1")
        browser.type("Anna Beispiel")
        browser.key("Tab", "ctrl+t")
        suggested = FIXTURE + "/suggested?Anna%20Beispiel"

        def offered():
            # A new visit: the field, the first letters, and the drop-down with the value (a
            # visit too early finds nothing and keeps that answer, so each try loads anew).
            loads = self.count(FIXTURE + "/form.html")
            browser.go(FIXTURE + "/form.html")
            wait_for(lambda: self.count(FIXTURE + "/form.html") > loads, what="the form again")
            browser.xdotool("mousemove", *map(str, FIELD), "click", "1")
            browser.type("An")
            try:
                wait_for(lambda: self.count(suggested) >= 1, timeout=3, what="the suggestion")
                return True
            except AssertionError:
                return False
        wait_for(offered, timeout=40, step=0, what="the typed value offered on the next visit")
        wait_for(lambda: magenta_below_field(browser.screenshot("debian-forms-offered")) > 20,
                 what="the drop-down on screen")
        self.assertIsNone(browser.process.poll())


if __name__ == "__main__":
    unittest.main()
