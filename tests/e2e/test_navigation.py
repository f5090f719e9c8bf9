"""End-to-end tests of moving through a tab and seeing it load: Alt+Left / Alt+Right and the
mouse's side buttons (8, 9) in the tab and in the chrome, the stop button and progress line of a
slow load, the sites' icons in the strip, and the error page in place of a proxy's refusal of a
tunnel. The UI page is read through veska_page_probe; each visit adds a record to history.json."""

import struct
import unittest
import zlib

import fixture
from harness import Browser, FixtureTestCase, page_probe, wait_for

FIXTURE = "http://fixture.test"

# A page wider than the window: WebKit scrolled it sideways with Alt+Right. Its title tells a
# scroll.
WIDE_PAGE = """<!doctype html><title>Breit</title>
<div style="width: 6000px; height: 40px; background: linear-gradient(90deg, #eee, #999)"></div>
<script>addEventListener('scroll', () => { document.title = 'Breit, verschoben ' + scrollX; });</script>"""

STOP_BUTTON = (86, 52)  # the reload button's place in the toolbar, where stop shows
PROGRESS_LINE = (4, 71)  # the bottom edge of the toolbar, at its left end
ACCENT = (0xCA, 0xB6, 0xFF)  # the chrome's accent colour, the progress line's
TOOLBAR = (0x28, 0x28, 0x32)
ERROR_PAGE = (0xF3, 0xF3, 0xF3)  # the browser's error page's background


def png(colour, size=16):
    """A PNG of one colour, RGB."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    row = b"\x00" + bytes(colour) * size
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


ORANGE = (255, 128, 0)
TEAL = (0, 160, 160)


def icon_page(title, icon):
    return f'<!doctype html><title>{title}</title><link rel="icon" href="{icon}"><h1>{title}</h1>'


fixture.PAGES.update({
    "/wide.html": WIDE_PAGE,
    "/orange.html": icon_page("Orange", "/orange.png"),
    "/teal.html": icon_page("Petrol", "/teal.png"),
})
fixture.FILES.update({
    "/orange.png": ("image/png", 200, png(ORANGE)),
    "/teal.png": ("image/png", 200, png(TEAL, 48)),
})
fixture.SLOW["/slow6.html"] = 6
# The proxy refuses the tunnel with a page of its own, which must never show as the site's.
fixture.CONNECT_ANSWERS["refused.test:443"] = (
    502, b"<!doctype html><title>Vom Proxy</title><img src='http://fixture.test/proxy.png'>")


class NavigationTestCase(FixtureTestCase):
    def launch(self, name):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start(probe=page_probe())

    def visited(self, browser, url, count):
        """Waits until url has count records in history.json (each step is a visit)."""
        wait_for(lambda: sum(1 for entry in browser.history() if entry.get("url") == url) >= count,
                 what=f"{count} visits of {url}; history: {browser.history()[:4]}")

    def newest(self, browser, url):
        wait_for(lambda: (browser.history() or [{}])[0].get("url") == url,
                 what=f"{url} as the newest visit; history: {browser.history()[:3]}")

    def loads(self, browser, condition, what):
        return wait_for(lambda: (lambda seen: seen if seen and condition(seen) else None)(
            browser.loads()), what=f"{what}; the page shows {browser.loads()}")


class BackForwardTest(NavigationTestCase):
    def test_alt_arrows_and_side_buttons_step_through_the_tab_also_from_the_chrome(self):
        browser = self.launch("back-forward")
        a, wide = FIXTURE + "/a.html", FIXTURE + "/wide.html"
        browser.go(a)
        self.newest(browser, a)
        browser.go(wide)
        self.newest(browser, wide)
        # In the tab. Alt+Right first, with nothing ahead: the wide page does not move sideways.
        browser.key("alt+Right")
        browser.key("alt+Left")
        self.newest(browser, a)
        self.assertEqual([e.get("title") for e in browser.history() if e.get("url") == wide],
                         ["Breit"], "Alt+Right scrolled the wide page")
        browser.key("alt+Right")
        self.newest(browser, wide)
        # The mouse's side buttons over the page.
        browser.xdotool("mousemove", "--window", browser.window, "600", "400")
        browser.xdotool("click", "8")
        self.visited(browser, a, 3)
        self.newest(browser, a)
        browser.xdotool("click", "9")
        self.visited(browser, wide, 3)
        self.newest(browser, wide)
        # With the keyboard focus in the address bar: the keys act on the tab, the typed text
        # stays in the bar.
        browser.key("ctrl+l")
        browser.type("x")
        browser.key("alt+Left")
        self.visited(browser, a, 4)
        self.newest(browser, a)
        browser.key("alt+Right")
        self.visited(browser, wide, 4)
        self.newest(browser, wide)
        self.assertEqual(browser.address_bar(), "x")
        # The side buttons over the chrome's toolbar.
        browser.xdotool("mousemove", "--window", browser.window, "700", "52")
        browser.xdotool("click", "8")
        self.visited(browser, a, 5)
        self.newest(browser, a)
        browser.xdotool("click", "9")
        self.visited(browser, wide, 5)
        self.newest(browser, wide)


class LoadingTest(NavigationTestCase):
    def test_a_slow_load_shows_stop_and_progress_and_the_stop_button_ends_it(self):
        browser = self.launch("loading")
        slow = FIXTURE + "/slow6.html"
        browser.go(FIXTURE + "/a.html")
        self.loads(browser, lambda seen: seen["tabs"] == ["mark"] and not seen["stop"],
                   "a.html loaded")
        browser.go(slow)
        self.loads(browser, lambda seen: seen["stop"] and seen["line"] and seen["tabs"] == ["ring"],
                   "the stop button, the line and the tab's ring")
        shot = browser.screenshot("loading-indicator")
        self.assertEqual(browser.pixel(shot, *PROGRESS_LINE), ACCENT)
        browser.xdotool("mousemove", "--window", browser.window, *map(str, STOP_BUTTON))
        browser.xdotool("click", "1")
        wait_for(lambda: self.fixture.seen("ABORTED", slow), timeout=5,
                 what="the slow page's connection dropped")
        self.loads(browser, lambda seen: not seen["stop"] and not seen["line"] and
                   seen["tabs"] == ["mark"], "reload back and no line")
        self.assertFalse(self.fixture.seen("DONE", slow))
        shot = browser.screenshot("loading-stopped")
        self.assertEqual(browser.pixel(shot, *PROGRESS_LINE), TOOLBAR)
        # A load left to its end takes the indicator away by itself.
        browser.key("F5")
        self.loads(browser, lambda seen: seen["stop"], "the reload loading")
        wait_for(lambda: self.fixture.seen("DONE", slow), timeout=20, what="the whole slow page")
        self.loads(browser, lambda seen: not seen["stop"] and seen["tabs"] == ["mark"],
                   "the indicator gone after the load")


class IconTest(NavigationTestCase):
    def test_tabs_show_their_sites_icons_and_the_mark_without_one(self):
        browser = self.launch("icons")
        browser.go(FIXTURE + "/orange.html")
        self.loads(browser, lambda seen: seen["tabs"] == ["icon"], "the first tab's icon")
        browser.key("ctrl+t")
        browser.type(FIXTURE + "/teal.html")
        browser.key("Return")
        self.loads(browser, lambda seen: seen["tabs"] == ["icon", "icon"], "the second tab's icon")
        browser.key("ctrl+t")
        browser.type(FIXTURE + "/a.html")
        browser.key("Return")
        self.newest(browser, FIXTURE + "/a.html")
        self.loads(browser, lambda seen: seen["tabs"] == ["icon", "icon", "mark"] and
                   not seen["stop"], "the third tab loaded, with the mark")
        shot = browser.screenshot("tabs-with-site-icons")
        # The icons sit where the mark was, at the left of each 192-pixel tab entry.
        self.assertEqual(browser.pixel(shot, 22, 17), ORANGE)
        self.assertEqual(browser.pixel(shot, 22 + 194, 17), TEAL)
        self.assertNotIn(browser.pixel(shot, 22 + 2 * 194, 17), (ORANGE, TEAL))
        # A page without an icon in the first tab brings the mark back there.
        browser.key("ctrl+Tab")
        browser.go(FIXTURE + "/b.html")
        self.loads(browser, lambda seen: seen["tabs"] == ["mark", "icon", "mark"],
                   "the mark back in the first tab")


class ProxyRefusalTest(NavigationTestCase):
    def test_a_refused_tunnel_shows_the_error_page_and_f5_asks_again(self):
        browser = self.launch("proxy-502")
        address = "https://refused.test/seite.html"
        browser.go(address)

        def error_page():
            return any(entry.get("url") == address and entry.get("title") == "Seite nicht erreichbar"
                       for entry in browser.history())

        wait_for(error_page, what=f"the error page's title; history: {browser.history()[:2]}")
        wait_for(lambda: browser.pixel(browser.screenshot("proxy-refused"), 600, 500) == ERROR_PAGE,
                 what="the error page on screen, not a blank page")
        self.assertEqual(browser.address_bar(), address)
        tunnels = self.fixture.count("refused.test:443")
        browser.key("F5")
        wait_for(lambda: self.fixture.count("refused.test:443") > tunnels,
                 what="F5 asking the proxy again")
        self.loads(browser, lambda seen: not seen["stop"], "the second try over")
        wait_for(lambda: browser.pixel(browser.screenshot("proxy-refused-again"), 600, 500) ==
                 ERROR_PAGE, what="the error page again")
        self.assertFalse(self.fixture.seen("GET", FIXTURE + "/proxy.png"), "the proxy's page shown")
        self.assertNotIn("Vom Proxy", [entry.get("title") for entry in browser.history()])


if __name__ == "__main__":
    unittest.main()
