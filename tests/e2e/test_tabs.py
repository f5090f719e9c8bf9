"""End-to-end tests of how tabs behave in the real program: the browser's keys are taken before
the page sees them and what is typed right after them lands where the shortcut put the focus;
every response a tab cannot show is saved as a download."""

import subprocess
import time
import unittest

import fixture
from harness import FixtureTestCase, Browser, wait_for
from test_qa import ScreenTest

FIXTURE = "http://fixture.test"

# A page that reports every key it sees and then swallows it, in the capture phase of window
# and document, so neither the browser's default nor any other listener gets it.
fixture.PAGES["/swallow.html"] = """<!doctype html><title>Schluckt</title>
<script>
const swallow = e => {
  if (e.type === 'keydown')
    new Image().src = '/report?key=' + (e.ctrlKey ? 'ctrl+' : '') + encodeURIComponent(e.key);
  e.preventDefault();
  e.stopImmediatePropagation();
  return false;
};
for (const target of [window, document])
  for (const type of ['keydown', 'keypress', 'keyup'])
    target.addEventListener(type, swallow, true);
onkeydown = onkeypress = onkeyup = swallow;
</script><p>Jede Taste bleibt hier.</p>"""

# A page that reports every key it sees and leaves it unused, so the browser's keys for unused
# keys (F5, the history keys) act on it, and each time it is shown (a load, or back and forward
# from the page cache). Each copy names its query in the reports; a serial keeps every report
# its own request.
fixture.PAGES["/reporter.html"] = """<!doctype html><title>Melder</title>
<script>
let serial = 0;
const report = what => {
  new Image().src = '/report?page=' + location.search.slice(1) + '&' + what + '&n=' + (++serial) +
    '-' + Date.now();
};
addEventListener('keydown', e => report('key=' + encodeURIComponent(e.key)));
addEventListener('pageshow', () => report('shown'));
</script><p>Jede Taste wird gemeldet.</p>"""

# Files a tab cannot show, served without "Content-Disposition: attachment", and the name each
# is saved under (None: not saved). disk.iso exists in the Downloads folder before the run.
SAVED = {
    "/files/disk.iso": ("application/octet-stream", 200, "disk (1).iso"),
    "/files/archive.zip": ("application/zip", 200, "archive.zip"),
    "/files/data.xyz": ("application/x-veska-unknown", 200, "data.xyz"),
    "/files/missing.bin": ("application/octet-stream", 404, None),
}
for path, (kind, status, _) in SAVED.items():
    fixture.FILES[path] = (kind, status, f"content of {path}\n".encode())
fixture.FILES["/files/linked.bin"] = ("application/octet-stream", 200, b"linked\n")
fixture.PAGES["/links.html"] = """<!doctype html><title>Links</title>
<a id=file href="/files/linked.bin">Datei</a>
<script>document.getElementById('file').focus();</script>"""

# Redirects a page starts by a key: to a blocked host, and to addresses a tab refuses. The
# page's pale green shows whether it is still there; WebKit's error page would be white with
# dark text.
REDIRECTED = {
    "a": "http://ad.doubleclick.net/landing",
    "d": "data:text/html,<title>Daten</title>",
    "v": "about:version",
    "b": "about:blank#x",
    "f": "file:///etc/hostname",
}
for key, target in REDIRECTED.items():
    fixture.REDIRECTS["/to-" + key] = target
fixture.PAGES["/redirect.html"] = """<!doctype html><title>Bleibt</title>
<style>html { background: #c8f0c8 }</style>
<script>
addEventListener('keydown', e => {
  location.href = e.key === 'n' ? 'http://fixture.test/b.html' : '/to-' + e.key;
});
</script>"""
GREEN = (0xC8, 0xF0, 0xC8)
CRASH_NOTICE = (0xF3, 0xF3, 0xF3)  # the browser's notice in a tab whose web process ended

# A big link, and a page whose key handler opens 150 windows. Both report keys ("alive") so a
# test can tell the page is still in its tab.
fixture.PAGES["/link.html"] = """<!doctype html><title>Verweis</title>
<style>body { margin: 0 } a { display: block; width: 600px; height: 300px; background: #8888ff }
</style><a href="/b.html?via=link">B</a>
<script>addEventListener('keydown', e => { new Image().src = '/report?alive=' + e.key; });</script>"""
fixture.PAGES["/flood.html"] = """<!doctype html><title>Flut</title>
<script>
let k = 0;
addEventListener('keydown', e => {
  if (e.key !== 'o') return;
  for (let i = 0; i < 150; i++) window.open('http://fixture.test/c.html?k=' + (k++));
});
</script>"""
LINK = (300, 72 + 150)  # window coordinates inside the link

# Screen points: the middle of a tab's page, white on a site, the start page's landscape otherwise.
MIDDLE = (600, 400)
WHITE = (255, 255, 255)
MODIFIERS = ("Control", "Shift", "Alt", "Meta")


def stays(predicate, seconds, what):
    """Watches a condition that must hold for a while (something that must not appear)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not predicate():
            raise AssertionError("no longer true: " + what)
        time.sleep(0.2)


class TabTestCase(FixtureTestCase):
    def setUp(self):
        with self.fixture.lock:
            self.fixture.log.clear()

    def launch(self, name):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start()

    def served(self, url, times=1, timeout=15):
        wait_for(lambda: self.fixture.count(url) >= times, timeout=timeout,
                 what=f"{url} served {times} time(s); log: {self.fixture.urls()[-8:]}")

    def visited(self, browser, url, title):
        wait_for(lambda: any(entry.get("url") == url and entry.get("title") == title
                             for entry in browser.history()),
                 what=f"history entry {url} with title {title!r}; have {browser.history()}")

    def keys_seen(self):
        """The keys other than modifiers that the swallowing page reported, in order."""
        marker = "/report?key="
        keys = [url.split(marker, 1)[1] for url in self.fixture.urls() if marker in url]
        return [key for key in keys if key.removeprefix("ctrl+") not in MODIFIERS]

    def open_swallowing_page(self, browser):
        browser.go(FIXTURE + "/swallow.html")
        self.visited(browser, FIXTURE + "/swallow.html", "Schluckt")
        # The page has the focus and gets plain keys.
        wait_for(lambda: "q" in self.keys_seen() or browser.key("q", pause=0.3),
                 what="the page reporting a key")


class KeyTest(TabTestCase):
    def test_address_typed_at_once_after_a_shortcut_arrives_whole(self):
        # One xdotool run sends the shortcut and the address without a pause: every letter must
        # reach the address bar, none the page that had the focus; nor the Enter that opens the
        # address, which the address bar left unused.
        for shortcut in ("ctrl+l", "ctrl+t"):
            with self.subTest(shortcut):
                browser = self.launch("keys-" + shortcut.replace("+", "-"))
                self.open_swallowing_page(browser)
                before = len(self.keys_seen())
                target = FIXTURE + "/b.html?after=" + shortcut
                browser.focus()
                browser.xdotool("key", "--clearmodifiers", "--delay", "0", shortcut,
                                "type", "--delay", "0", target)
                browser.key("Return")
                self.visited(browser, target, "Seite B")
                self.assertEqual(self.keys_seen()[before:], [])
                browser.stop()

    def test_address_typed_in_the_chrome_arrives_whole(self):
        # Typing into the address bar of the chrome. Neither a new tab's Ctrl+T sent at once with
        # the address nor the window losing the focus halfway through and getting it back may
        # select what was typed already: the next letter would replace it.
        for case in ("ctrl+t", "refocus"):
            with self.subTest(case):
                browser = self.launch("keys-chrome-" + case.replace("+", "-"))
                browser.key("ctrl+l")
                target = FIXTURE + "/b.html?typed=" + case
                browser.focus()
                if case == "ctrl+t":
                    browser.xdotool("key", "--clearmodifiers", "--delay", "0", "ctrl+t",
                                    "type", "--delay", "0", target)
                else:
                    half = len(target) // 2
                    browser.type(target[:half])
                    other = subprocess.Popen(["xmessage", "anderes Fenster"],
                                             env={"DISPLAY": browser.display.name})
                    self.addCleanup(other.wait)
                    self.addCleanup(other.kill)
                    window = wait_for(lambda: browser.xdotool(
                        "search", "--name", "^xmessage$", check=False).stdout.split(),
                                      what="the other window")[-1]
                    browser.xdotool("windowfocus", "--sync", window)
                    wait_for(lambda: browser.xdotool("getwindowfocus").stdout.strip() == window,
                             what="the focus in the other window")
                    browser.type(target[half:])
                browser.key("Return")
                self.visited(browser, target, "Seite B")
                browser.stop()

    def test_every_key_after_a_browser_key_the_page_left_unused_reaches_it(self):
        # The page sees each key first and leaves it; the browser then reloads or goes back or
        # forward. Every press acts, and the letter typed right after arrives in the page.
        browser = self.launch("keys-after-reload")
        first, second = FIXTURE + "/reporter.html?eins", FIXTURE + "/reporter.html?zwei"

        def reports(page, what):
            prefix = FIXTURE + f"/report?page={page}&{what}&"
            return sum(1 for url in self.fixture.urls() if url.startswith(prefix))

        def reported(page, what, times):
            wait_for(lambda: reports(page, what) >= times,
                     what=f"{what} reported {times} time(s) by {page}; "
                          f"log: {self.fixture.urls()[-8:]}")

        browser.go(first)
        self.visited(browser, first, "Melder")
        wait_for(lambda: reports("eins", "key=q") or browser.key("q", pause=0.3),
                 what="the page reporting a key")
        for loads in (2, 3, 4):
            browser.key("F5")
            self.served(first, loads)
            reported("eins", "shown", loads)
        browser.key("k")
        reported("eins", "key=k", 1)
        browser.go(second)
        self.visited(browser, second, "Melder")
        # The keyboard's history keys, twice each way.
        for n in (1, 2):
            browser.key("XF86Back")
            reported("eins", "shown", 4 + n)
            browser.key("j")
            reported("eins", "key=j", n)
            browser.key("XF86Forward")
            reported("zwei", "shown", 1 + n)
            browser.key("l")
            reported("zwei", "key=l", n)

    def test_page_cannot_swallow_the_browser_keys(self):
        browser = self.launch("keys-swallow")
        self.open_swallowing_page(browser)
        # Ctrl+W closes the only tab, which brings the start page; the page never sees the W.
        browser.key("ctrl+w")
        wait_for(lambda: browser.pixel(browser.screenshot("keys-closed"), *MIDDLE) != WHITE,
                 what="the start page after Ctrl+W")
        self.assertNotIn("ctrl+w", self.keys_seen())


class AddressTest(TabTestCase):
    def open_redirecting_page(self, name):
        browser = self.launch(name)
        browser.go(FIXTURE + "/redirect.html")
        self.visited(browser, FIXTURE + "/redirect.html", "Bleibt")
        wait_for(lambda: browser.pixel(browser.screenshot(name), *MIDDLE) == GREEN,
                 what="the page on screen")
        return browser

    def test_redirect_to_a_blocked_host_never_reaches_the_history(self):
        browser = self.open_redirecting_page("redirect-blocked")
        browser.key("a")
        self.served(FIXTURE + "/to-a")
        browser.key("n")  # the page is still there and goes on to B
        self.visited(browser, FIXTURE + "/b.html", "Seite B")
        self.assertEqual([entry["url"] for entry in browser.history()],
                         [FIXTURE + "/b.html", FIXTURE + "/redirect.html"])
        self.assertEqual(self.fixture.count(REDIRECTED["a"]), 0)

    def test_redirects_to_refused_addresses_show_no_error_page(self):
        # WebKit itself refuses these redirects; what stays on screen is the page, or a blank
        # document where WebKit has already committed the redirect's empty answer, never its
        # error page naming the address. A redirect to file: ends the tab's web process: the
        # tab shows the crash notice at the page's address, and F5 brings the page back.
        for key in "dvbf":
            with self.subTest(REDIRECTED[key]):
                browser = self.open_redirecting_page("redirect-" + key)
                browser.key(key)
                self.served(FIXTURE + "/to-" + key)
                if key == "f":
                    wait_for(lambda: browser.pixel(browser.screenshot("redirect-refused-f"),
                                                   *MIDDLE) == CRASH_NOTICE,
                             what="the crash notice")
                    browser.key("F5")
                    wait_for(lambda: browser.pixel(browser.screenshot("redirect-refused-f"),
                                                   *MIDDLE) == GREEN, what="the page again")

                def plain():
                    # The page's green or a blank white, without a line of text.
                    shot = browser.screenshot("redirect-refused-" + key)
                    return (browser.pixel(shot, *MIDDLE) in (GREEN, WHITE) and
                            ScreenTest.darkest(shot, 0, 72, 1200, 200) > 150)

                stays(plain, seconds=2, what="the tab without an error page")
                urls = [entry["url"] for entry in browser.history()]
                self.assertTrue(all(url.startswith(FIXTURE) for url in urls), urls)
                browser.stop()


class NewTabTest(TabTestCase):
    def test_modified_clicks_on_a_link_open_it_in_a_new_tab(self):
        browser = self.launch("clicks")
        browser.go(FIXTURE + "/link.html")
        self.visited(browser, FIXTURE + "/link.html", "Verweis")
        clicks = {
            "middle click": ["click", "2"],
            "Ctrl+click": ["keydown", "ctrl", "click", "1", "keyup", "ctrl"],
            "Shift+click": ["keydown", "shift", "click", "1", "keyup", "shift"],
        }
        url = FIXTURE + "/b.html?via=link"
        for n, (case, click) in enumerate(clicks.items(), start=1):
            with self.subTest(case):
                browser.focus()
                browser.xdotool("mousemove", "--window", browser.window, *map(str, LINK),
                                *click)
                self.served(url, n)
                wait_for(lambda: sum(entry["url"] == url for entry in browser.history()) >= n,
                         what=f"visit {n} of the link's page")
                # The link's tab still shows it: back there (the strip wraps), it answers.
                browser.key("ctrl+Tab")
                browser.key("r")
                self.served(FIXTURE + "/report?alive=r", n)

    def test_one_key_press_opens_one_tab(self):
        browser = self.launch("flood")
        browser.go(FIXTURE + "/flood.html")
        self.visited(browser, FIXTURE + "/flood.html", "Flut")
        browser.key("o")
        self.served(FIXTURE + "/c.html?k=0")
        opened = lambda: [url for url in self.fixture.urls() if "/c.html?k=" in url]
        stays(lambda: len(opened()) == 1, seconds=2, what="one tab opened: " + str(opened()))
        # The next key press is a gesture of its own: one more.
        self.visited(browser, FIXTURE + "/c.html?k=0", "Seite C")
        browser.key("ctrl+Tab")
        browser.key("o")
        self.served(FIXTURE + "/c.html?k=150")
        stays(lambda: len(opened()) == 2, seconds=2, what="two tabs opened: " + str(opened()))


class DownloadTest(TabTestCase):
    @staticmethod
    def full_bar_rows(shot):
        """Rows of a screenshot whose stretch of the list's accent colour (#cdb1ff, a filled
        progress bar) is at least 150 pixels long."""
        data = subprocess.run(["convert", str(shot), "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        header = data.split(b"\n", 3)
        width, height = (int(value) for value in header[1].split())
        pixels = header[3]
        rows = 0
        for y in range(height):
            line = pixels[y * width * 3:(y + 1) * width * 3]
            run = longest = 0
            for x in range(0, len(line), 3):
                accent = abs(line[x] - 0xCD) < 30 and abs(line[x + 1] - 0xB1) < 30 and \
                    abs(line[x + 2] - 0xFF) < 30
                run = run + 1 if accent else 0
                longest = max(longest, run)
            if longest >= 150:
                rows += 1
        return rows

    def test_responses_a_tab_cannot_show_are_downloaded_and_the_page_stays(self):
        browser = Browser(self.fixture, "save")
        self.addCleanup(browser.stop)
        browser.downloads.mkdir(parents=True)
        (browser.downloads / "disk.iso").write_text("old\n")
        browser.start()
        browser.go(FIXTURE + "/links.html")
        self.visited(browser, FIXTURE + "/links.html", "Links")
        browser.key("Return")  # the focused link
        linked = browser.downloads / "linked.bin"
        wait_for(lambda: linked.exists() and linked.read_bytes() == b"linked\n",
                 what="the linked file saved")
        for path, (_, _, name) in SAVED.items():
            browser.go(FIXTURE + path)
            self.served(FIXTURE + path)
            if name:
                saved = browser.downloads / name
                body = f"content of {path}\n"
                wait_for(lambda: saved.exists() and saved.read_text() == body,
                         what=f"{path} saved as {name}")
        self.assertEqual((browser.downloads / "disk.iso").read_text(), "old\n")
        self.assertFalse((browser.downloads / "missing.bin").exists())
        # No file became a visit, and the tab still holds its page: F5 reloads it.
        self.assertEqual([entry["url"] for entry in browser.history()], [FIXTURE + "/links.html"],
                         browser.history())
        browser.key("F5")
        self.served(FIXTURE + "/links.html", 2)
        # The download list (a card under the toolbar's downloads button) shows every saved
        # file with its progress bar full.
        browser.key("ctrl+j")

        def listed():
            shot = browser.screenshot("downloads-saved")
            return self.full_bar_rows(shot) >= 4 * 3

        wait_for(listed, what="four full progress bars in the download list")


if __name__ == "__main__":
    unittest.main()
