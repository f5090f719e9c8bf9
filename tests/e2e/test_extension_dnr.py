"""End-to-end test of chrome.declarativeNetRequest with a Manifest V3 extension of our own: a
static ruleset blocks a fixture host's script and image (and only those types), a higher allow
lets one script through, allowAllRequests lets one document load what is blocked elsewhere, a
redirect serves a stub from the extension, an upgradeScheme sends a
load to https, a modifyHeaders rule changes a fetch's request headers; the background adds a
dynamic and a session rule, is told of an invalid one, and the blocked requests count in the
shield as the ad blocker's own. After a restart the dynamic rule is still there and the session
rule is not, and the background switches rulesets. The same folder does the same in Debian's
Chromium 156."""

import json
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile
import unittest
import urllib.parse
import urllib.request

import fixture
from harness import FixtureTestCase, Browser, page_probe, wait_for

FIXTURE = "http://fixture.test"
BG = FIXTURE + "/dnr-bg?"
REPORT = FIXTURE + "/dnr-report?"

# Every load reports how it ended; "done" once all have.
fixture.PAGES["/dnr.html"] = """<!doctype html><title>Regeln</title>
<script>
const names = ['script', 'pixel', 'as-image', 'allowed', 'stub', 'dynamic', 'session', 'secure',
               'headers', 'extra', 'control'];
const seen = new Set();
function report(what) { new Image().src = '/dnr-report?' + what; }
function done(name, how) {
  report(name + '-' + how);
  seen.add(name);
  if (seen.size === names.length) report('done');
}
</script>
<script src="http://tracker.test/t.js" onload="done('script', 'load')" onerror="done('script', 'error')"></script>
<img src="http://tracker.test/pixel.gif" onload="done('pixel', 'load')" onerror="done('pixel', 'error')">
<img src="http://tracker.test/t.js?as=image" onload="done('as-image', 'load')" onerror="done('as-image', 'error')">
<script src="http://tracker.test/allowed.js" onload="done('allowed', 'load')" onerror="done('allowed', 'error')"></script>
<script src="http://stub.test/lib.js" onload="done('stub', 'load&stubbed=' + window.stubbed)" onerror="done('stub', 'error')"></script>
<script src="http://dynamic.test/d.js" onload="done('dynamic', 'load')" onerror="done('dynamic', 'error')"></script>
<script src="http://session.test/s.js" onload="done('session', 'load')" onerror="done('session', 'error')"></script>
<img src="http://secure.test/s.gif" onload="done('secure', 'load')" onerror="done('secure', 'error')">
<img src="/extra.gif" onload="done('extra', 'load')" onerror="done('extra', 'error')">
<script src="http://tracker.test/allowed.js?all" onload="done('control', 'load')" onerror="done('control', 'error')"></script>
<script>
fetch('/dnr-headers', {headers: {'X-Page': 'weg'}}).then(() => done('headers', 'load'),
                                                         () => done('headers', 'error'));
</script>"""
fixture.PAGES["/allowed.js"] = "var allowed = 1;"
# A document an allowAllRequests rule matches: its loads pass the lower block.
fixture.PAGES["/dnr-all.html"] = """<!doctype html><title>Alles</title>
<script>function report(what) { new Image().src = 'http://fixture.test/dnr-report?' + what; }</script>
<script src="http://tracker.test/allowed.js?all" onload="report('all-load')" onerror="report('all-error')"></script>"""
ALL = "http://allowall.test/dnr-all.html"

RULES = [
    {"id": 1, "condition": {"urlFilter": "||tracker.test^", "resourceTypes": ["script"]},
     "action": {"type": "block"}},
    {"id": 2, "condition": {"urlFilter": "||tracker.test/pixel", "resourceTypes": ["image"]},
     "action": {"type": "block"}},
    {"id": 3, "priority": 2,
     "condition": {"urlFilter": "|http://tracker.test/allowed.js|", "resourceTypes": ["script"]},
     "action": {"type": "allow"}},
    {"id": 4, "condition": {"urlFilter": "||stub.test/lib.js", "resourceTypes": ["script"]},
     "action": {"type": "redirect", "redirect": {"extensionPath": "/stub.js"}}},
    {"id": 5, "condition": {"requestDomains": ["secure.test"]},
     "action": {"type": "upgradeScheme"}},
    {"id": 6, "condition": {"urlFilter": "/dnr-headers", "resourceTypes": ["xmlhttprequest"]},
     "action": {"type": "modifyHeaders", "requestHeaders": [
         {"header": "X-Veska-Dnr", "operation": "set", "value": "gesetzt"},
         {"header": "X-Page", "operation": "remove"}]}},
    # Invalid, and one WebKit's lists cannot say: both are left out, the rest apply.
    {"id": 7, "condition": {}, "action": {"type": "explode"}},
    {"id": 8, "condition": {"urlFilter": "||nowhere.test", "excludedRequestDomains": ["a.test"]},
     "action": {"type": "block"}},
    {"id": 9, "priority": 3,
     "condition": {"urlFilter": "||allowall.test^", "resourceTypes": ["main_frame"]},
     "action": {"type": "allowAllRequests"}},
]
EXTRA = [{"id": 1, "condition": {"urlFilter": "|http://fixture.test/extra.gif"},
          "action": {"type": "block"}}]

WORKER = """
const report = (what) => fetch('%s' + what, {mode: 'no-cors'}).catch(() => {});
const dnr = chrome.declarativeNetRequest;
(async () => {
  const enabled = await dnr.getEnabledRulesets();
  const dynamic = await dnr.getDynamicRules();
  const session = await dnr.getSessionRules();
  report('start&enabled=' + enabled.join(',') + '&dynamic=' + dynamic.map(r => r.id).join(',') +
         '&session=' + session.length);
  dnr.updateDynamicRules({addRules: [{id: 99, priority: 0, condition: {}, action: {type: 'block'}}]}, () =>
    report('invalid&error=' + encodeURIComponent(chrome.runtime.lastError.message)));
  if (!dynamic.length) {
    await dnr.updateDynamicRules({addRules: [{id: 1, condition: {urlFilter: '||dynamic.test^',
      resourceTypes: ['script']}, action: {type: 'block'}}]});
    await dnr.updateSessionRules({addRules: [{id: 1, condition: {urlFilter: '||session.test^',
      resourceTypes: ['script']}, action: {type: 'block'}}]});
  } else {
    await dnr.updateEnabledRulesets({disableRulesetIds: ['base'], enableRulesetIds: ['extra']});
  }
  report('ready&enabled=' + (await dnr.getEnabledRulesets()).join(','));
})().catch((e) => report('failed&error=' + encodeURIComponent(e.message)));
""" % BG


def make_extension(folder):
    folder.mkdir(parents=True)
    (folder / "manifest.json").write_text(json.dumps({
        "manifest_version": 3, "name": "Regeln V3", "version": "1",
        "permissions": ["declarativeNetRequest"],
        "host_permissions": ["*://*.test/*"],
        "background": {"service_worker": "sw.js"},
        "declarative_net_request": {"rule_resources": [
            {"id": "base", "enabled": True, "path": "rules/base.json"},
            {"id": "extra", "enabled": False, "path": "/rules/extra.json"}]},
        "web_accessible_resources": [{"resources": ["stub.js"],
                                      "matches": ["*://fixture.test/*"]}],
    }))
    (folder / "rules").mkdir()
    (folder / "rules" / "base.json").write_text(json.dumps(RULES))
    (folder / "rules" / "extra.json").write_text(json.dumps(EXTRA))
    (folder / "stub.js").write_text("window.stubbed = 'ja';\n")
    (folder / "sw.js").write_text(WORKER)


class RuleChecks:
    """What the page's loads show after the first and the second start, in Veska and in
    Chromium alike."""

    def reports(self):
        return [url[len(REPORT):] for url in self.fixture.urls() if url.startswith(REPORT)]

    def check_background_start(self, run):
        """The background's look at its rules and the invalid rule's message, as Chromium 156
        words it."""
        first = run == 1
        start = BG + ("start&enabled=base&dynamic=&session=0" if first
                      else "start&enabled=base&dynamic=1&session=0")
        wait_for(lambda: self.fixture.count(start) == 1, what=f"the background's start {run}")
        ready = BG + ("ready&enabled=base" if first else "ready&enabled=extra")
        wait_for(lambda: self.fixture.count(ready) == 1, what=f"the background ready {run}")
        invalid = BG + "invalid&error=" + urllib.parse.quote(
            "Rule with id 99 has an invalid value for priority key. This should be greater "
            "than or equal to 1.", safe="-_.!~*'()")
        self.assertEqual(self.fixture.count(invalid), run)

    def check_first_page(self, log):
        reports = self.reports()
        # The static ruleset: tracker.test's script and pixel stay in the browser; the same
        # address as an image passes (the rule names scripts only), the allowed script too.
        self.assertNotIn("http://tracker.test/t.js", log)
        self.assertNotIn("http://tracker.test/pixel.gif", log)
        self.assertIn("http://tracker.test/t.js?as=image", log)
        self.assertIn("http://tracker.test/allowed.js", log)
        self.assertIn("allowed-load", reports)
        for name in ("script", "pixel", "dynamic", "session"):
            self.assertIn(f"{name}-error", reports)
        # The redirect ran the extension's stub in the page, and nothing went out.
        self.assertIn("stub-load&stubbed=ja", reports)
        self.assertFalse([url for url in log if "stub.test" in url], log)
        # The background's dynamic and session rules.
        self.assertFalse([url for url in log if "dynamic.test" in url or "session.test" in url],
                         log)
        # upgradeScheme: the image went to https (a tunnel the fixture refuses), never http.
        self.assertTrue(self.fixture.seen("CONNECT", "secure.test:443"), log)
        self.assertNotIn("http://secure.test/s.gif", log)
        # modifyHeaders on the page's fetch.
        headers = self.fixture.headers_of(FIXTURE + "/dnr-headers")
        self.assertEqual(len(headers), 1)
        names = {name.lower(): value for name, value in headers[0].items()}
        self.assertEqual(names.get("x-veska-dnr"), "gesetzt")
        self.assertNotIn("x-page", names)
        self.assertIn(FIXTURE + "/extra.gif", log)  # its ruleset is not enabled yet

    def check_allow_all(self, open_page):
        """The document allowAllRequests matched loads what the lower block rule stops."""
        open_page(ALL)
        wait_for(lambda: "all-load" in self.reports() or "all-error" in self.reports(),
                 what=f"the allowAllRequests page; got {self.reports()}")
        self.assertIn("all-load", self.reports())
        # Only from that document: the first page's same script stayed blocked.
        self.assertIn("control-error", self.reports())
        self.assertEqual(self.fixture.count("http://tracker.test/allowed.js?all"), 1)

    def check_second_page(self, log):
        self.assertIn("http://tracker.test/t.js", log)  # base is off
        self.assertEqual(self.fixture.count("http://dynamic.test/d.js"), 0)
        self.assertEqual(self.fixture.count("http://session.test/s.js"), 1)
        self.assertEqual(self.fixture.count(FIXTURE + "/extra.gif"), 1)  # now blocked


class NetRequestTest(RuleChecks, FixtureTestCase):
    def blocked_count(self, browser):
        found = re.fullmatch(r"Werbeblocker · (\d+) blockiert", browser.shield())
        return int(found.group(1)) if found else -1

    def load_page(self, browser, times):
        browser.go(FIXTURE + "/dnr.html")
        wait_for(lambda: self.reports().count("done") >= times, timeout=20,
                 what=f"the page's loads; got {self.reports()}")
        return self.fixture.urls()

    def test_static_dynamic_and_session_rules_act_and_count(self):
        browser = Browser(self.fixture, "dnr")
        self.addCleanup(browser.stop)
        folder = browser.root / "dnr-extension"
        make_extension(folder)
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": "R"}]))
        rules_file = browser.data / "Web" / "extension-storage"
        browser.start(probe=page_probe())

        self.check_background_start(1)
        self.check_first_page(self.load_page(browser, 1))
        self.check_allow_all(browser.go)

        # Five requests blocked by the extension in this tab (the script, the pixel, the
        # dynamic and the session rules' scripts, the control), counted as the ad blocker's.
        wait_for(lambda: self.blocked_count(browser) >= 5, what=f"5 hits; {browser.shield()!r}")
        self.assertEqual(self.blocked_count(browser), 5)

        # Dynamic rules are kept with the extension's storage, session rules are not.
        kept = list(rules_file.glob("*.rules.json"))
        self.assertEqual(len(kept), 1, kept)
        stored = json.loads(kept[0].read_text())
        self.assertEqual([rule["id"] for rule in stored["dynamic"]], [1])
        self.assertEqual(stored["enabled"], ["base"])

        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        browser.start(probe=page_probe())
        self.check_background_start(2)
        self.check_second_page(self.load_page(browser, 2))
        self.assertIsNone(browser.process.poll())


class NetRequestAtStartTest(RuleChecks, FixtureTestCase):
    def test_a_page_given_at_start_waits_for_the_static_rules(self):
        # The page loads while the rule lists are still compiling (a large list takes WebKit a
        # while): its navigation waits, also with the ad blocker off (whose own list holds
        # navigations while it is on).
        browser = Browser(self.fixture, "dnr-start")
        self.addCleanup(browser.stop)
        browser.data.mkdir(parents=True)
        (browser.data / "block-off").write_text("off")
        folder = browser.root / "dnr-extension"
        make_extension(folder)
        manifest = json.loads((folder / "manifest.json").read_text())
        manifest["declarative_net_request"]["rule_resources"].append(
            {"id": "large", "enabled": True, "path": "rules/large.json"})
        (folder / "manifest.json").write_text(json.dumps(manifest))
        (folder / "rules" / "large.json").write_text(json.dumps([
            {"id": n, "condition": {"urlFilter": f"||host{n}.test/*/ad^"},
             "action": {"type": "block"}} for n in range(1, 20001)]))
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir()
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": "R"}]))
        browser.start(args=(FIXTURE + "/dnr.html",))
        wait_for(lambda: "done" in self.reports(), timeout=20,
                 what=f"the page's loads; got {self.reports()}")
        log = self.fixture.urls()
        self.assertNotIn("http://tracker.test/t.js", log)
        self.assertNotIn("http://tracker.test/pixel.gif", log)
        self.assertIn("stub-load&stubbed=ja", self.reports())


class ChromiumComparisonTest(RuleChecks, FixtureTestCase):
    """The same folder in Debian's Chromium (headless, the fixture as its proxy), started twice
    with the extension loaded from the command line; the page is opened over the DevTools
    protocol once the background is ready, as the Veska test loads it."""

    def chromium(self, profile, folder, port):
        command = ["chromium", "--headless=new", "--no-sandbox", "--no-first-run",
                   "--disable-gpu", "--disable-features=DisableLoadExtensionCommandLineSwitch",
                   f"--proxy-server=http://127.0.0.1:{self.fixture.port}",
                   f"--remote-debugging-port={port}", f"--user-data-dir={profile}",
                   f"--load-extension={folder}", f"--disable-extensions-except={folder}",
                   "about:blank"]
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def open_page(self, port, address=FIXTURE + "/dnr.html"):
        request = urllib.request.Request(f"http://127.0.0.1:{port}/json/new?{address}",
                                         method="PUT")
        wait_for(lambda: self.try_open(request), what="Chromium's DevTools answering")

    @staticmethod
    def try_open(request):
        try:
            urllib.request.urlopen(request, timeout=5).read()
            return True
        except OSError:
            return False

    def test_chromium_does_the_same(self):
        if not shutil.which("chromium"):
            self.skipTest("Debian's chromium is not installed")
        root = pathlib.Path(tempfile.mkdtemp(prefix="veska-e2e-dnr-chromium-"))
        self.addCleanup(shutil.rmtree, root, True)
        folder = root / "extension"
        make_extension(folder)
        with socket.socket() as free:
            free.bind(("127.0.0.1", 0))
            port = free.getsockname()[1]
        for run in (1, 2):
            process = self.chromium(root / "profile", folder, port)
            self.check_background_start(run)
            self.open_page(port)
            wait_for(lambda: self.reports().count("done") >= run, timeout=30,
                     what=f"the page's loads in Chromium; got {self.reports()}")
            if run == 1:
                self.check_first_page(self.fixture.urls())
                self.check_allow_all(lambda address: self.open_page(port, address))
            else:
                self.check_second_page(self.fixture.urls())
            process.terminate()
            process.wait(timeout=20)


if __name__ == "__main__":
    unittest.main()
