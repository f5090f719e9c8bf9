"""End-to-end tests of the ad blocker's request blocking in the real program: blocked requests
never reach the fixture server (the proxy for every host), the page still sees completed loads,
look-alike hosts pass, and the blocker switch applies from the next request on. The fixture page
reports what it saw by loading /report?<what> from the fixture server."""

import json
import pathlib
import re
import shutil
import time
import unittest

import fixture
from harness import FixtureTestCase, Browser, page_probe, wait_for

FIXTURE = "http://fixture.test"

# Listed hosts, a subdomain of a listed host, YouTube ad paths, and hosts that must pass.
BLOCKED = [
    "http://ad.doubleclick.net/tag/ad.js",
    "http://googlesyndication.com/pixel.gif",
    "http://www.google-analytics.com/collect?v=1",
    "http://a.b.taboola.com/libtrc/loader.js",
    "http://www.youtube.com/api/stats/ads?ver=2",
    "http://ads.adform.net/frame.html",
    "ws://ad.doubleclick.net/socket",
]
PASSING = [
    "http://notdoubleclick.net/lookalike",
    "http://fixture.test/page?ref=doubleclick.net",
    "http://youtube-nocookie.com/pagead/embed",
]

fixture.PAGES["/ads.html"] = """<!doctype html><title>Werbung</title>
<script>function report(what) { new Image().src = '/report?' + what; }</script>
<script src="http://ad.doubleclick.net/tag/ad.js"
        onload="report('script-onload')" onerror="report('script-onerror')"></script>
<img src="http://googlesyndication.com/pixel.gif"
     onload="report('img-onload')" onerror="report('img-onerror')">
<script src="http://a.b.taboola.com/libtrc/loader.js" onload="report('sub-onload')"
        onerror="report('sub-onerror')"></script>
<iframe src="http://ads.adform.net/frame.html"></iframe>
<script>
const get = (url, name) => fetch(url).then(r => report(name + '-' + r.status),
                                           () => report(name + '-error'));
get('http://www.google-analytics.com/collect?v=1', 'fetch');
get('http://www.youtube.com/api/stats/ads?ver=2', 'video');
get('http://notdoubleclick.net/lookalike', 'look');
get('http://fixture.test/page?ref=doubleclick.net', 'query');
get('http://youtube-nocookie.com/pagead/embed', 'embed');
try {
  const socket = new WebSocket('ws://ad.doubleclick.net/socket');
  socket.onerror = () => report('socket-error');
} catch (e) {
  report('socket-thrown');
}
</script>"""

# One blocked request of each kind, static ones as a page has them (a preload must not count
# twice), and WebSockets to a listed host and to another one. When every load has ended, one last
# blocked image: its hit comes after every earlier report of the same web process, so once the
# page counts it, the count is complete.
fixture.PAGES["/count.html"] = """<!doctype html><title>Zählen</title>
<script>
function report(what) { new Image().src = '/report?' + what; }
const seen = new Set();
function done(name) {
  seen.add(name);
  if (seen.size < 5 || done.finished) return;
  done.finished = true;
  const last = new Image();
  last.onload = last.onerror = () => report('count-done');
  last.src = 'http://ad.doubleclick.net/count/last.gif';
}
</script>
<script src="http://ad.doubleclick.net/count/ad.js" onload="done('script')"
        onerror="done('script')"></script>
<img src="http://googlesyndication.com/count/pixel.gif" onload="done('img')" onerror="done('img')">
<iframe src="http://ads.adform.net/count/frame.html"></iframe>
<script>
fetch('http://www.google-analytics.com/count/collect').then(() => done('fetch'),
                                                          () => done('fetch'));
for (const [name, url] of [['ws-ad', 'ws://ad.doubleclick.net/count/socket'],
                           ['ws-other', 'ws://sockets.test/count/socket']]) {
  try {
    const socket = new WebSocket(url);
    socket.onerror = socket.onclose = () => done(name);
  } catch (e) {
    done(name);
  }
}
</script>"""

# A listed host written with the root's trailing dot, as "." and as "%2E": a script, an image and
# a WebSocket of each must stay in the browser. The same loads from a host that is not listed
# show that dotted names do reach the proxy when nothing stops them.
DOTTED_HOSTS = {"dot": "ad.doubleclick.net.", "pct": "ad.doubleclick.net%2E",
                "other": "other.test."}
fixture.PAGES["/dotted.html"] = """<!doctype html><title>Punkt</title>
<script>
function report(what) { new Image().src = '/report?' + what; }
const hosts = %s;
for (const [name, host] of Object.entries(hosts)) {
  const script = document.createElement('script');
  script.onload = script.onerror = () => report('dotted-script-' + name);
  script.src = 'http://' + host + '/dotted/' + name + '/ad.js';
  document.head.appendChild(script);
  const image = new Image();
  image.onload = image.onerror = () => report('dotted-img-' + name);
  image.src = 'http://' + host + '/dotted/' + name + '/pixel.gif';
  try {
    const socket = new WebSocket('ws://' + host + '/dotted/' + name + '/socket');
    socket.onerror = socket.onclose = () => report('dotted-ws-' + name);
  } catch (e) {
    report('dotted-ws-' + name);
  }
}
</script>""" % json.dumps(DOTTED_HOSTS)

# A YouTube-like page: an ad slot only the YouTube rule hides, and a player showing an ad with a
# skip button. Once the page filter's style is in (the generic banner hides), the page reports
# what the rules and the watcher did by then: the watcher clicks at its installation.
fixture.PAGES["/watch.html"] = """<!doctype html><title>Video</title>
<div class="ad-banner" id="banner">Werbung</div>
<ytd-ad-slot-renderer id="slot" style="display:block">Anzeige</ytd-ad-slot-renderer>
<div id="movie_player" class="html5-video-player ad-showing">
  <button class="ytp-skip-ad-button" onclick="clicked = true">Überspringen</button>
</div>
<script>
let clicked = false;
const hidden = id => getComputedStyle(document.getElementById(id)).display === 'none';
const poll = setInterval(() => {
  if (!hidden('banner')) return;
  clearInterval(poll);
  new Image().src = '/report?watch-' + (hidden('slot') ? 'slot-hidden' : 'slot-shown') + '-' +
                    (clicked ? 'clicked' : 'unclicked');
}, 20);
</script>"""

# A red banner the page filter script hides; the grey block beside it stays.
fixture.PAGES["/hide.html"] = """<!doctype html><title>Banner</title>
<div class="ad-banner" style="background:#ff0000;height:300px"></div>
<div style="background:#808080;height:300px"></div>"""
BANNER = (400, 200)
BESIDE = (400, 500)
RED = (255, 0, 0)

# Everything the page reports once all its loads have ended, whether blocked or not.
REPORTS = ["script-", "img-", "sub-", "fetch-", "video-", "look-", "query-", "embed-", "socket-"]

# Where the shield button and the blocker switch of the side panel are on the screen.
SHIELD = (945, 52)
SWITCH = (1149, 154)


class BlockingTest(FixtureTestCase):
    def setUp(self):
        with self.fixture.lock:
            self.fixture.log.clear()

    def launch(self, name, blocker_off=False):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        if blocker_off:
            browser.data.mkdir(parents=True)
            (browser.data / "block-off").write_text("off")
        return browser.start()

    def reports(self):
        """What the fixture page reported, from any host it was loaded from."""
        marker = "/report?"
        return [url.split(marker, 1)[1] for url in self.fixture.urls() if marker in url]

    def load_ads(self, times=1):
        """Waits until the fixture page's loads have all ended times times; returns the log."""
        def done():
            seen = self.reports()
            return all(sum(1 for r in seen if r.startswith(p)) >= times for p in REPORTS)
        wait_for(done, timeout=20, what=f"the page's reports; got {self.reports()}")
        time.sleep(0.5)
        return self.fixture.urls()

    def click(self, browser, point, pause=1.0):
        browser.xdotool("mousemove", str(point[0]), str(point[1]), "click", "1")
        time.sleep(pause)

    def switch(self, browser, off):
        """Clicks the panel's blocker switch until block-off shows the new state: the panel may
        still be opening when the first click comes."""
        marker = browser.data / "block-off"
        for _ in range(3):
            self.click(browser, SWITCH, pause=0.2)
            try:
                wait_for(lambda: marker.exists() == off, timeout=3, what="the blocker switched")
                return
            except AssertionError:
                pass
        self.fail(f"the blocker switch did not turn {'off' if off else 'on'}")

    def assert_blocked(self, log):
        for url in BLOCKED:
            self.assertNotIn(url, log)
        for url in PASSING:
            self.assertIn(url, log)

    def assert_unblocked(self, log):
        for url in BLOCKED + PASSING:
            self.assertIn(url, log)

    def test_blocked_requests_never_leave_and_loads_complete(self):
        browser = self.launch("block")
        browser.go(FIXTURE + "/ads.html")
        log = self.load_ads()
        self.assert_blocked(log)
        reports = self.reports()
        # The empty 204 completes the loads: scripts fire onload, fetch sees the status.
        for report in ["script-onload", "sub-onload", "fetch-204", "video-204"]:
            self.assertIn(report, reports)
        self.assertNotIn("script-onerror", reports)
        # The panel's counter, for a look at the screenshot: 6 in this tab.
        self.click(browser, SHIELD)
        browser.screenshot("blocking-count")

    def test_every_tab_and_site_is_filtered(self):
        # Another site, and another tab, may load in another web process; each stays filtered.
        browser = self.launch("othersite")
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: FIXTURE + "/a.html" in self.fixture.urls(), what="a.html")
        browser.go("http://elsewhere.test/ads.html")
        self.assert_blocked(self.load_ads())
        self.assertIn("http://elsewhere.test/ads.html", self.fixture.urls())
        browser.key("ctrl+t")
        browser.go("http://third.test/ads.html")
        self.assert_blocked(self.load_ads(times=2))
        self.assertIn("http://third.test/ads.html", self.fixture.urls())

    def test_blocked_navigation_keeps_the_page(self):
        browser = self.launch("navigation")
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: FIXTURE + "/a.html" in self.fixture.urls(), what="a.html")
        browser.go("http://ad.doubleclick.net/landing")
        browser.go(FIXTURE + "/b.html")
        wait_for(lambda: FIXTURE + "/b.html" in self.fixture.urls(), what="b.html")
        self.assertNotIn("http://ad.doubleclick.net/landing", self.fixture.urls())
        self.click(browser, SHIELD)
        browser.screenshot("blocking-navigation-count")

    def test_nothing_is_blocked_with_block_off_at_start(self):
        browser = self.launch("off", blocker_off=True)
        browser.go(FIXTURE + "/ads.html")
        self.assert_unblocked(self.load_ads())

    def test_switching_applies_to_the_next_request(self):
        browser = self.launch("switch")
        browser.go(FIXTURE + "/ads.html")
        self.assert_blocked(self.load_ads())

        # Off: the page reloads the tab, and everything reaches the server.
        self.click(browser, SHIELD)
        self.switch(browser, off=True)
        self.assert_unblocked(self.load_ads(times=2))

        # On again: blocked from the next load on, without a restart.
        with self.fixture.lock:
            self.fixture.log.clear()
        self.switch(browser, off=False)
        self.assert_blocked(self.load_ads())
        self.assertTrue(not (browser.data / "block-off").exists())

    def blocked_count(self, browser):
        """The current tab's count as the UI page shows it on the shield button."""
        title = browser.shield()
        found = re.fullmatch(r"Werbeblocker · (\d+) blockiert", title)
        return int(found.group(1)) if found else -1

    def test_each_blocked_request_counts_once_and_websockets_never_leave(self):
        browser = Browser(self.fixture, "count")
        self.addCleanup(browser.stop)
        browser.start(probe=page_probe())
        browser.go(FIXTURE + "/count.html")
        wait_for(lambda: "count-done" in self.reports(), timeout=20,
                 what=f"the page's loads; got {self.reports()}")
        # Script, image, iframe, fetch, WebSocket and the last image.
        wait_for(lambda: self.blocked_count(browser) >= 6, what=f"6 hits; {browser.shield()!r}")
        self.assertEqual(self.blocked_count(browser), 6)
        log = self.fixture.urls()
        self.assertFalse([url for url in log if "ad.doubleclick.net" in url or "adform" in url
                          or "googlesyndication" in url or "google-analytics" in url], log)
        # The WebSocket to another host did go out (through the proxy, as CONNECT or GET).
        self.assertTrue([url for url in log if "sockets.test" in url], log)

        # A blocked top-level navigation counts once in its tab; the page stays.
        browser.go("http://ad.doubleclick.net/count/landing")
        wait_for(lambda: self.blocked_count(browser) >= 7, what=f"7 hits; {browser.shield()!r}")
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: FIXTURE + "/a.html" in self.fixture.urls(), what="a.html")
        self.assertEqual(self.blocked_count(browser), 7)
        self.assertNotIn("http://ad.doubleclick.net/count/landing", self.fixture.urls())

    def test_a_listed_host_with_the_root_dot_is_blocked(self):
        browser = self.launch("dotted")
        browser.go(FIXTURE + "/dotted.html")
        expected = {f"dotted-{kind}-{name}" for kind in ("script", "img", "ws")
                    for name in DOTTED_HOSTS}
        wait_for(lambda: expected <= set(self.reports()), timeout=20,
                 what=f"the page's loads; got {self.reports()}")
        log = self.fixture.urls()
        self.assertFalse([url for url in log if "doubleclick" in url], log)
        # The unlisted dotted host went out for all three: the WebSocket as a CONNECT to the
        # host or a GET of its path, whichever the network stack sends to a proxy.
        other = {url for url in log if "other.test." in url}
        files = {f"http://other.test./dotted/other/{file}" for file in ("ad.js", "pixel.gif")}
        self.assertLessEqual(files, other, log)
        self.assertTrue(other - files, log)

    def test_youtube_rules_and_skip_watcher_act_only_on_youtube(self):
        browser = self.launch("youtube")
        browser.go("http://www.youtube.com/watch.html")
        wait_for(lambda: [r for r in self.reports() if r.startswith("watch-")],
                 what="the YouTube page's report")
        browser.go(FIXTURE + "/watch.html")
        wait_for(lambda: len([r for r in self.reports() if r.startswith("watch-")]) == 2,
                 what="the other page's report")
        self.assertEqual([r for r in self.reports() if r.startswith("watch-")],
                         ["watch-slot-hidden-clicked", "watch-slot-shown-unclicked"])

    def test_copied_program_finds_its_module_where_installed_or_shows_the_failure(self):
        # A copy of the program in a folder of its own looks for the module where an installation
        # has it (../lib/veska/web-extensions): the real one, none, or a file that is no module.
        real = (pathlib.Path(page_probe()).parent / "web-extensions" /
                "libveska-webprocess.so").read_bytes()
        for case, module, shield in [("installed", real, "Werbeblocker · 6 blockiert"),
                                     ("nomodule", None, "Filterfehler"),
                                     ("badmodule", b"no module\n", "Filterfehler")]:
            with self.subTest(case):
                browser = Browser(self.fixture, case)
                self.addCleanup(browser.stop)
                alone = browser.root / "bin" / "veska_page_probe"
                alone.parent.mkdir()
                shutil.copy2(page_probe(), alone)
                if module:
                    folder = browser.root / "lib" / "veska" / "web-extensions"
                    folder.mkdir(parents=True)
                    (folder / "libveska-webprocess.so").write_bytes(module)
                browser.start(probe=str(alone))
                browser.go(FIXTURE + "/count.html")
                wait_for(lambda: browser.shield() == shield, timeout=20,
                         what=f"{shield}; {browser.shield()!r}")
                self.click(browser, SHIELD)
                browser.screenshot(f"blocking-{case}")
                browser.stop()

    def test_page_filter_hides_banners_while_the_blocker_is_on(self):
        browser = self.launch("hide")
        browser.go(FIXTURE + "/hide.html")
        wait_for(lambda: FIXTURE + "/hide.html" in self.fixture.urls(), what="hide.html")

        def colour(name, point):
            return browser.pixel(browser.screenshot(name), *point)

        # Hidden, so the grey block moves up into the banner's place.
        wait_for(lambda: colour("hide-on", BANNER) == (128, 128, 128), what="the banner hidden")
        self.click(browser, SHIELD)
        self.switch(browser, off=True)  # the removal call, then the page reloads
        wait_for(lambda: colour("hide-off", BANNER) == RED, what="the banner shown")
        self.assertEqual(colour("hide-off", BESIDE), (128, 128, 128))


if __name__ == "__main__":
    unittest.main()
