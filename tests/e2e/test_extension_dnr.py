"""End-to-end test of chrome.declarativeNetRequest with a Manifest V3 extension of our own: a
static ruleset blocks a fixture host's script and image (and only those types), a higher allow
lets one script through, a redirect serves a stub from the extension, an upgradeScheme sends a
load to https, a modifyHeaders rule changes a fetch's request headers; the background adds a
dynamic and a session rule, is told of an invalid one, and the blocked requests count in the
shield as the ad blocker's own. After a restart the dynamic rule is still there and the session
rule is not, and the background switches rulesets."""

import json
import re
import unittest
import urllib.parse

import fixture
from harness import FixtureTestCase, Browser, page_probe, wait_for

FIXTURE = "http://fixture.test"
BG = FIXTURE + "/dnr-bg?"
REPORT = FIXTURE + "/dnr-report?"

# Every load reports how it ended; "done" once all have.
fixture.PAGES["/dnr.html"] = """<!doctype html><title>Regeln</title>
<script>
const names = ['script', 'pixel', 'as-image', 'allowed', 'stub', 'dynamic', 'session', 'secure',
               'headers', 'extra'];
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
<script>
fetch('/dnr-headers', {headers: {'X-Page': 'weg'}}).then(() => done('headers', 'load'),
                                                         () => done('headers', 'error'));
</script>"""
fixture.PAGES["/allowed.js"] = "var allowed = 1;"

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
    {"id": 8, "condition": {"excludedRequestDomains": ["a.test"]}, "action": {"type": "block"}},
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
  dnr.updateDynamicRules({addRules: [{id: 99, condition: {}, action: {type: 'explode'}}]}, () =>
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


class NetRequestTest(FixtureTestCase):
    def reports(self):
        return [url[len(REPORT):] for url in self.fixture.urls() if url.startswith(REPORT)]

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

        wait_for(lambda: self.fixture.count(BG + "start&enabled=base&dynamic=&session=0") == 1,
                 what="the background's first look at its rules")
        wait_for(lambda: self.fixture.count(BG + "ready&enabled=base") == 1,
                 what="the dynamic and session rules added")
        invalid = [url for url in self.fixture.urls() if url.startswith(BG + "invalid&error=")]
        self.assertEqual(len(invalid), 1)
        self.assertIn('Rule with id 99 specifies an incorrect value for the "action.type" key',
                      urllib.parse.unquote(invalid[0]))

        log = self.load_page(browser, 1)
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

        # Four requests blocked by the extension, counted as the ad blocker's own.
        wait_for(lambda: self.blocked_count(browser) >= 4, what=f"4 hits; {browser.shield()!r}")
        self.assertEqual(self.blocked_count(browser), 4)

        # Dynamic rules are kept with the extension's storage, session rules are not.
        kept = list(rules_file.glob("*.rules.json"))
        self.assertEqual(len(kept), 1, kept)
        stored = json.loads(kept[0].read_text())
        self.assertEqual([rule["id"] for rule in stored["dynamic"]], [1])
        self.assertEqual(stored["enabled"], ["base"])

        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        browser.start(probe=page_probe())
        wait_for(lambda: self.fixture.count(BG + "start&enabled=base&dynamic=1&session=0") == 1,
                 what="the dynamic rule kept over the restart, the session rule not")
        wait_for(lambda: self.fixture.count(BG + "ready&enabled=extra") == 1,
                 what="the rulesets switched")
        log = self.load_page(browser, 2)
        self.assertIn("http://tracker.test/t.js", log)  # base is off
        self.assertEqual(self.fixture.count("http://dynamic.test/d.js"), 0)
        self.assertEqual(self.fixture.count("http://session.test/s.js"), 1)
        self.assertEqual(self.fixture.count(FIXTURE + "/extra.gif"), 1)  # now blocked
        self.assertIsNone(browser.process.poll())


if __name__ == "__main__":
    unittest.main()
