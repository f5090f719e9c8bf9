"""End-to-end tests of how tabs behave in the real program: the browser's keys are taken before
the page sees them and what is typed right after them lands where the shortcut put the focus."""

import time
import unittest

import fixture
from harness import FixtureTestCase, Browser, wait_for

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

# Screen points: the middle of a tab's page, white on a site, the start page's landscape otherwise.
MIDDLE = (600, 400)
WHITE = (255, 255, 255)
MODIFIERS = ("Control", "Shift", "Alt", "Meta")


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

    def test_page_cannot_swallow_the_browser_keys(self):
        browser = self.launch("keys-swallow")
        self.open_swallowing_page(browser)
        # Ctrl+W closes the only tab, which brings the start page; the page never sees the W.
        browser.key("ctrl+w")
        wait_for(lambda: browser.pixel(browser.screenshot("keys-closed"), *MIDDLE) != WHITE,
                 what="the start page after Ctrl+W")
        self.assertNotIn("ctrl+w", self.keys_seen())


if __name__ == "__main__":
    unittest.main()
