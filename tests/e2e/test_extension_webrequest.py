"""End-to-end test of chrome.webRequest in extension backgrounds. A Manifest V2 extension with
"webRequest", "webRequestBlocking" and host access to fixture.test cancels one image of a page
(which never reaches the server and fails in the page), redirects another (the server sees only
the new address and the page shows its picture; a redirect to an ad host is blocked), adds a
request header that the fixture server echoes back to the page, and hears its requests' events
with their details (a server's redirect goes on as the same request) — but none of a host it
has no access to. A second extension's blocking listener never answers: the first extension's
answers still act on the page both watch, and a page only it watches still loads, every image
of it, and its requests reach the server unchanged. A Manifest V3 worker hears events but may
not block, as in Chromium."""

import json
import struct
import unittest
import zlib

from fixture import FILES, PAGES, REDIRECTS
from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"
LOG = FIXTURE + "/wr-log/"


def png(width):
    """A grey PNG of width × 1 pixels."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"\x00" + b"\x80" * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


for name, width in (("blocked", 1), ("old", 1), ("new", 3), ("kept", 2)):
    FILES[f"/wr/{name}.png"] = ("image/png", 200, png(width))
REDIRECTS["/wr/server-moved.png"] = "http://fixture.test/wr/arrived.png"
FILES["/wr/arrived.png"] = ("image/png", 200, png(4))
FILES["/wr-foreign/x.png"] = ("image/png", 200, png(1))
for number in range(1, 6):
    FILES[f"/slow/{number}.png"] = ("image/png", 200, png(number))

PAGES["/wr/page.html"] = """<!doctype html><title>Anfragen</title>
<img id=blocked src="/wr/blocked.png"><img id=moved src="/wr/old.png"><img id=kept src="/wr/kept.png">
<img src="http://other.test/wr-foreign/x.png"><img id=toad src="/wr/to-ad.png">
<img src="/wr/server-moved.png">
<script>
const report = (what) => { new Image().src = '/wr-page/' + what; };
blocked.onerror = () => report('blocked-error');
blocked.onload = () => report('blocked-load');
moved.onload = () => report('moved?width=' + moved.naturalWidth);
toad.onload = toad.onerror = () => report('to-ad-done');
fetch('/echo-headers').then((r) => r.json()).then((h) => report('echo?x=' + h['X-Veska-Test']));
</script>"""

PAGES["/slow/page.html"] = ("<!doctype html><title>Langsam</title>\n" +
    "".join(f"<img src='/slow/{n}.png'>" for n in range(1, 6)) + """
<script>
addEventListener('load', () => {
  const widths = [...document.images].map((image) => image.naturalWidth).join(',');
  new Image().src = '/slow-page/loaded?widths=' + widths;
});
</script>""")

BACKGROUND = """
const report = (what) => fetch('""" + LOG + """' + what, {mode: 'no-cors'}).catch(() => {});
const path = (url) => new URL(url).pathname;
chrome.webRequest.onBeforeRequest.addListener((d) => {
  if (d.url.endsWith('/wr/blocked.png')) return {cancel: true};
  if (d.url.endsWith('/wr/old.png')) return {redirectUrl: 'http://fixture.test/wr/new.png'};
  if (d.url.endsWith('/wr/to-ad.png')) return {redirectUrl: 'http://ad.doubleclick.net/wr/x.png'};
  return {};
}, {urls: ['http://fixture.test/wr/*', 'http://another.test/wr/*']}, ['blocking']);
chrome.webRequest.onBeforeSendHeaders.addListener((d) => {
  d.requestHeaders.push({name: 'X-Veska-Test', value: 'hallo'});
  return {requestHeaders: d.requestHeaders};
}, {urls: ['http://fixture.test/echo-headers']}, ['blocking', 'requestHeaders']);
// Not blocking: only told.
browser.webRequest.onBeforeRequest.addListener((d) => {
  report('before?path=' + path(d.url) + '&type=' + d.type + '&method=' + d.method +
         '&tab=' + (d.tabId > 0) + '&id=' + (typeof d.requestId) + '&time=' + (d.timeStamp > 0));
}, {urls: ['<all_urls>']});
chrome.webRequest.onSendHeaders.addListener((d) => {
  const header = d.requestHeaders.find((h) => h.name === 'X-Veska-Test');
  report('sent?path=' + path(d.url) + '&x=' + (header && header.value));
}, {urls: ['http://fixture.test/echo-headers']}, ['requestHeaders']);
const started = new Set();
chrome.webRequest.onBeforeRequest.addListener((d) => { started.add(d.requestId); },
  {urls: ['http://fixture.test/wr/*'], types: ['image']});
chrome.webRequest.onHeadersReceived.addListener((d) => {
  const type = (d.responseHeaders.find((h) => h.name.toLowerCase() === 'content-type') || {}).value;
  report('headers?path=' + path(d.url) + '&status=' + d.statusCode + '&content=' + type);
}, {urls: ['http://fixture.test/wr/*'], types: ['image']}, ['responseHeaders']);
chrome.webRequest.onCompleted.addListener((d) => {
  report('completed?path=' + path(d.url) + '&status=' + d.statusCode + '&type=' + d.type +
         '&same=' + started.has(d.requestId));
}, {urls: ['http://fixture.test/wr/*'], types: ['image']});
chrome.webRequest.onBeforeRedirect.addListener((d) => {
  report('redirect?path=' + path(d.url) + '&to=' + path(d.redirectUrl) + '&status=' + d.statusCode +
         '&same=' + started.has(d.requestId));
}, {urls: ['http://fixture.test/wr/*']});
chrome.webRequest.onErrorOccurred.addListener((d) => {
  report('error?path=' + path(d.url) + '&error=' + d.error);
}, {urls: ['http://fixture.test/wr/*']});
// V2 without a filter: refused as in Firefox.
try { chrome.webRequest.onCompleted.addListener(() => {}); } catch (e) { report('refused?no-filter'); }
report('ready');
"""

SLEEPER = """
// Blocking, and never answering: on the other extension's page too, whose answers still count.
chrome.webRequest.onBeforeRequest.addListener(() => new Promise(() => {}),
  {urls: ['http://fixture.test/slow/*', 'http://fixture.test/wr/*']}, ['blocking']);
fetch('""" + LOG + """sleeper-ready', {mode: 'no-cors'}).catch(() => {});
"""


# Manifest V3 as Chromium: events are heard, a blocking listener is refused.
WORKER = """
const report = (what) => fetch('""" + LOG + """' + what, {mode: 'no-cors'}).catch(() => {});
try {
  chrome.webRequest.onBeforeRequest.addListener(() => ({cancel: true}), {urls: ['<all_urls>']}, ['blocking']);
} catch (e) { report('v3-blocking-refused'); }
chrome.webRequest.onCompleted.addListener((d) => report('v3-completed?status=' + d.statusCode),
  {urls: ['http://fixture.test/wr/kept.png']});
report('v3-ready');
"""


def make_extensions(root):
    watcher, sleeper, worker = root / "wr-v2", root / "wr-sleeper", root / "wr-v3"
    worker.mkdir()
    (worker / "manifest.json").write_text(json.dumps({
        "manifest_version": 3, "name": "Netzwächter V3", "version": "1",
        "permissions": ["webRequest"], "host_permissions": ["http://fixture.test/*"],
        "background": {"service_worker": "sw.js"}}))
    (worker / "sw.js").write_text(WORKER)
    watcher.mkdir()
    (watcher / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Netzwächter V2", "version": "1",
        "permissions": ["webRequest", "webRequestBlocking", "http://fixture.test/*",
                        "http://*.fixture.test/*", "http://another.test/*"],
        "background": {"scripts": ["bg.js"]}}))
    (watcher / "bg.js").write_text(BACKGROUND)
    sleeper.mkdir()
    (sleeper / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Schläfer V2", "version": "1",
        "permissions": ["webRequest", "webRequestBlocking", "<all_urls>"],
        "background": {"scripts": ["bg.js"]}}))
    (sleeper / "bg.js").write_text(SLEEPER)
    return watcher, sleeper, worker


class WebRequestTest(FixtureTestCase):
    def count(self, url):
        return self.fixture.count(url)

    def reported(self, prefix):
        return [url[len(prefix):] for url in self.fixture.urls() if url.startswith(prefix)]

    def test_blocking_answers_and_events_and_a_listener_that_never_answers(self):
        browser = Browser(self.fixture, "extension-webrequest")
        self.addCleanup(browser.stop)
        watcher, sleeper, worker = make_extensions(browser.root)
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": name}
                                        for folder, name in ((watcher, "W"), (sleeper, "S"),
                                                             (worker, "V"))]))
        browser.start()
        wait_for(lambda: self.count(LOG + "ready") == 1, what="the listeners registered")
        wait_for(lambda: self.count(LOG + "sleeper-ready") == 1, what="the sleeper registered")
        wait_for(lambda: self.count(LOG + "v3-ready") == 1, what="the V3 worker registered")
        self.assertEqual(self.count(LOG + "refused?no-filter"), 1)
        self.assertEqual(self.count(LOG + "v3-blocking-refused"), 1)

        browser.go(FIXTURE + "/wr/page.html")
        # Cancelled: never sent, an error in the page and for the listener.
        wait_for(lambda: self.count(FIXTURE + "/wr-page/blocked-error") == 1,
                 what="the cancelled image failing in the page")
        wait_for(lambda: self.count(LOG + "error?path=/wr/blocked.png&error=net::ERR_BLOCKED_BY_CLIENT")
                 == 1, what="onErrorOccurred of the cancelled image")
        self.assertEqual(self.count(FIXTURE + "/wr/blocked.png"), 0)
        # Redirected: the server sees the new address only, the page shows its picture.
        wait_for(lambda: self.count(FIXTURE + "/wr-page/moved?width=3") == 1,
                 what="the redirected image shown")
        self.assertEqual(self.count(FIXTURE + "/wr/old.png"), 0)
        self.assertEqual(self.count(FIXTURE + "/wr/new.png"), 1)
        # A redirect to an ad host is blocked as the ad host itself would be.
        wait_for(lambda: self.count(FIXTURE + "/wr-page/to-ad-done") == 1,
                 what="the image redirected to an ad host ended")
        self.assertEqual(self.count("http://ad.doubleclick.net/wr/x.png"), 0)
        self.assertEqual(self.count(FIXTURE + "/wr/to-ad.png"), 0)
        # A header added before sending reached the server and came back.
        wait_for(lambda: self.count(FIXTURE + "/wr-page/echo?x=hallo") == 1,
                 what="the added header echoed")
        wait_for(lambda: self.count(LOG + "sent?path=/echo-headers&x=hallo") == 1,
                 what="onSendHeaders with the added header")
        # Events with their details.
        wait_for(lambda: self.count(LOG + "before?path=/wr/kept.png&type=image&method=GET"
                                    "&tab=true&id=string&time=true") == 1,
                 what="onBeforeRequest's details")
        wait_for(lambda: self.count(LOG + "headers?path=/wr/kept.png&status=200&content=image/png")
                 == 1, what="onHeadersReceived with the response headers")
        wait_for(lambda: self.count(LOG + "completed?path=/wr/kept.png&status=200&type=image"
                                    "&same=true") == 1, what="onCompleted of the same request")
        # The redirected request ends at its new address, the cancelled one only in its error.
        wait_for(lambda: self.count(LOG + "completed?path=/wr/new.png&status=200&type=image"
                                    "&same=true") == 1, what="onCompleted at the new address")
        self.assertEqual(self.reported(LOG + "completed?path=/wr/blocked.png"), [])
        # A server's redirect: the same request goes on at the new address.
        wait_for(lambda: self.count(LOG + "redirect?path=/wr/server-moved.png&to=/wr/arrived.png"
                                    "&status=302&same=true") == 1, what="onBeforeRedirect")
        wait_for(lambda: self.count(LOG + "completed?path=/wr/arrived.png&status=200&type=image"
                                    "&same=true") == 1, what="onCompleted after the redirect")
        wait_for(lambda: self.count(LOG + "v3-completed?status=200") == 1,
                 what="the V3 worker's onCompleted")
        self.assertEqual(self.reported(LOG + "before?path=/wr-foreign/"), [],
                         "no request to a host without access is seen")
        self.assertEqual(self.count("http://other.test/wr-foreign/x.png"), 1)

        # The listener that never answers holds no page: every image loads, unchanged.
        browser.go(FIXTURE + "/slow/page.html")
        wait_for(lambda: self.count(FIXTURE + "/slow-page/loaded?widths=1,2,3,4,5") == 1,
                 what="the watched page loaded with all its images")
        for number in range(1, 6):
            self.assertEqual(self.count(f"{FIXTURE}/slow/{number}.png"), 1)
        self.assertIsNone(browser.process.poll())
        browser.screenshot("webrequest-slow-page")

        # Another site, in a web process of its own: seen and decided from its first request.
        browser.go("http://another.test/wr/page.html")
        wait_for(lambda: self.count(LOG + "before?path=/wr/page.html&type=main_frame&method=GET"
                                    "&tab=true&id=string&time=true") == 2,
                 what="the other site's document seen")
        wait_for(lambda: self.count("http://another.test/wr-page/blocked-error") == 1,
                 what="the other site's image cancelled")
        self.assertEqual(self.count("http://another.test/wr/blocked.png"), 0)


if __name__ == "__main__":
    unittest.main()
