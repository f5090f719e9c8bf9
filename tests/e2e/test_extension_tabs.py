"""End-to-end test of the extensions' tab interfaces over Veska's real tabs: a Manifest V3
service worker (tabs, scripting, webNavigation, host permission for fixture.test only) finds the
tab of its content script's message, reads it, runs a function and a file in it, messages its
content script and opens a port to it, inserts and removes a style sheet, opens a tab on a host it has no permission
for (where scripting is refused and nothing runs, and a port finds nobody), shows the first tab again, closes the new one,
registers content scripts and reloads the first, where they run (and the one that persists
runs again after a restart), then sends it to an address
whose load fails; its webNavigation listeners hear the first page's steps in order. A V2
background (a host pattern among its permissions, no "tabs") runs tabs.executeScript and
tabs.insertCSS where it may, sees neither url nor title of the tab it has no permission for, and
is refused there too. Every result is reported to the fixture server, where the test reads it."""

import json
import unittest

from fixture import PAGES
from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"
REPORT = FIXTURE + "/ext-tabs"

PAGES["/tabs-a.html"] = ("<!doctype html><title>Tab A</title><h1>Tab A</h1>"
                         "<script>window.pageMark = 'seite';</script>")
PAGES["/tabs-frame.html"] = ("<!doctype html><title>Rahmen</title><h1>Rahmen</h1>"
                              "<iframe src='/tabs-child.html'></iframe>")
PAGES["/tabs-child.html"] = "<!doctype html><title>Kind</title><p>Kind</p>"
PAGES["/tabs-c.html"] = "<!doctype html><title>Tab C</title><h1>Tab C</h1>"

# Each report is an image or fetch request for REPORT + path; the values carry no spaces.
V3_WORKER = r"""
const report = (what) => fetch('%(report)s/v3/' + what, {mode: 'no-cors'}).catch(() => {});
const steps = {};
const step = (name) => (details) => {
  if (details.frameId !== 0 || !details.url.endsWith('/tabs-a.html')) return;
  (steps[details.tabId] = steps[details.tabId] || []).push(name);
  if (name === 'completed') report('nav?steps=' + steps[details.tabId].join(','));
};
chrome.webNavigation.onBeforeNavigate.addListener(step('before'));
chrome.webNavigation.onCommitted.addListener(step('committed'));
chrome.webNavigation.onDOMContentLoaded.addListener(step('dom'));
chrome.webNavigation.onCompleted.addListener(step('completed'));
// A navigation that fails is told by its start and its error only.
const failed = [];
for (const [name, event] of [['before', 'onBeforeNavigate'], ['committed', 'onCommitted'],
                             ['dom', 'onDOMContentLoaded'], ['completed', 'onCompleted'], ['error', 'onErrorOccurred']]) {
  chrome.webNavigation[event].addListener((details) => {
    if (!details.url.includes('/drop.html')) return;
    failed.push(name);
    if (name === 'error') report('failed-nav?steps=' + failed.join(',') + '&error=' + typeof details.error + '&frame=' + details.frameId);
  });
}
const events = [];
const titles = [];
chrome.tabs.onCreated.addListener((tab) => events.push('created:' + tab.id));
chrome.tabs.onActivated.addListener((info) => events.push('activated:' + info.tabId));
chrome.tabs.onRemoved.addListener((id) => events.push('removed:' + id));
chrome.tabs.onUpdated.addListener((id, info) => { if (info.title) titles.push(info.title); });
const until = (test) => new Promise((done) => {
  const look = () => (test() ? done() : setTimeout(look, 50));
  look();
});
const complete = (id) => new Promise((done) => {
  const listener = (tabId, info) => {
    if (tabId !== id || info.status !== 'complete') return;
    chrome.tabs.onUpdated.removeListener(listener);
    done();
  };
  chrome.tabs.onUpdated.addListener(listener);
});
let started = false;
let hellos = 0;
chrome.runtime.onMessage.addListener((message, sender, respond) => {
  if (message.child) {
    respond({tab: sender.tab && sender.tab.id, top: started});
    return;
  }
  if (!message.hello) return;
  respond({tab: sender.tab.id, index: sender.tab.index});
  hellos++;
  // After a restart only the registered script that persists is there; the test ends here.
  if (hellos === 1) {
    chrome.scripting.getRegisteredContentScripts().then((scripts) => {
      if (scripts.length) report('restart?ids=' + scripts.map((script) => script.id).join(','));
      else begin(sender.tab.id);
    });
    return;
  }
  if (hellos === 3) report('after-error?steps=' + failed.join(','));
  if (started) {
    report('hello-again?path=' + message.hello + '&same=' + (sender.tab.id === started));
    if (hellos === 2) again(sender.tab.id).catch((error) => report('failed?error=' + encodeURIComponent(error.message)));
  }
});
function begin(tabId) {
  started = tabId;
  run(tabId).catch((error) => report('failed?error=' + encodeURIComponent(error.message)));
}
const css = 'body { background: rgb(0, 0, 160) !important }';
const background = () => getComputedStyle(document.body).backgroundColor.replace(/ /g, '');
async function run(tabId) {
  const tab = await chrome.tabs.get(tabId);
  const [active] = await chrome.tabs.query({active: true, currentWindow: true});
  report('get?title=' + encodeURIComponent(tab.title) + '&path=' + new URL(tab.url).pathname +
         '&active=' + tab.active + '&window=' + (Number.isInteger(tab.windowId) && tab.windowId === active.windowId) +
         '&index=' + tab.index + '&status=' + tab.status);
  const byUrl = await chrome.tabs.query({url: '*://fixture.test/tabs-a.html'});
  const none = await chrome.tabs.query({url: '*://nowhere.test/*'});
  report('query?same=' + (active.id === tabId) + '&byurl=' + byUrl.length + '&none=' + none.length);
  const [result] = await chrome.scripting.executeScript({
    target: {tabId},
    func: (a, b) => { document.title = 'Neu' + (a + b); return {sum: a + b, here: location.pathname, id: chrome.runtime.id}; },
    args: [2, 3],
  });
  report('execute?sum=' + result.result.sum + '&here=' + result.result.here + '&frame=' + result.frameId +
         '&own=' + (result.result.id === chrome.runtime.id));
  const look = () => String(window.pageMark) + '-' + typeof (window.chrome && window.chrome.runtime && window.chrome.runtime.id);
  const [main] = await chrome.scripting.executeScript({target: {tabId}, world: 'MAIN', func: look});
  const [isolated] = await chrome.scripting.executeScript({target: {tabId}, func: look});
  report('worlds?main=' + main.result + '&isolated=' + isolated.result);
  let frameRefusal = 'none';
  try {
    await chrome.scripting.executeScript({target: {tabId, frameIds: [5]}, func: () => 1});
  } catch (error) { frameRefusal = encodeURIComponent(error.message.replace(String(tabId), 'N')); }
  const frames = await chrome.webNavigation.getAllFrames({tabId});
  report('frames?count=' + frames.length + '&top=' + frames[0].frameId + '&parent=' + frames[0].parentFrameId +
         '&path=' + new URL(frames[0].url).pathname + '&named=' + frameRefusal);
  await until(() => titles.includes('Neu5'));
  report('title?updated=Neu5');
  const [file] = await chrome.scripting.executeScript({target: {tabId}, files: ['inject.js']});
  report('file?result=' + file.result);
  const answer = await chrome.tabs.sendMessage(tabId, {ask: 'farbe'});
  report('send?farbe=' + answer.farbe + '&own=' + answer.own);
  const echoes = await new Promise((done) => {
    const port = chrome.tabs.connect(tabId, {name: 'tabkanal'});
    const heard = [];
    port.onMessage.addListener((message) => heard.push(message.echo));
    port.onDisconnect.addListener(() => done(heard));
    port.postMessage({n: 1});
    port.postMessage({n: 2});
  });
  report('connect?echoes=' + echoes.join(','));
  await chrome.scripting.insertCSS({target: {tabId}, css});
  const [inserted] = await chrome.scripting.executeScript({target: {tabId}, func: background});
  await chrome.scripting.removeCSS({target: {tabId}, css});
  const [removed] = await chrome.scripting.executeScript({target: {tabId}, func: background});
  report('css?inserted=' + inserted.result + '&removed=' + removed.result);
  const created = await chrome.tabs.create({url: 'http://other.test/tabs-c.html'});
  await complete(created.id);
  // Veska may tell the title just after the load's end.
  await until(() => titles.includes('Tab C'));
  const [other] = await chrome.tabs.query({active: true});
  report('created?newer=' + (created.id !== tabId) + '&index=' + created.index + '&active=' + (other.id === created.id) +
         '&path=' + new URL(other.url).pathname + '&title=' + encodeURIComponent(other.title));
  const lonely = await new Promise((done) => {
    const port = chrome.tabs.connect(created.id);
    port.onDisconnect.addListener(() => done(chrome.runtime.lastError ? chrome.runtime.lastError.message : 'none'));
  });
  report('connect-none?error=' + encodeURIComponent(lonely));
  try {
    await chrome.scripting.executeScript({target: {tabId: created.id}, func: () => { new Image().src = '/ext-tabs/v3/ran'; }});
    report('refused?no');
  } catch (error) {
    report('refused?error=' + encodeURIComponent(error.message));
  }
  await chrome.tabs.update(tabId, {active: true});
  await until(() => events.includes('activated:' + tabId));
  await chrome.tabs.remove(created.id);
  await until(() => events.includes('removed:' + created.id));
  const named = events.map((e) => e.replace(':' + tabId, ':first').replace(':' + created.id, ':new'));
  report('events?' + named.slice(named.indexOf('created:new')).join(','));
  // A tab opened behind the shown one.
  const hidden = await chrome.tabs.create({url: 'http://other.test/tabs-c.html?behind', active: false});
  const [still] = await chrome.tabs.query({active: true});
  report('behind?active=' + hidden.active + '&kept=' + (still.id === tabId) + '&index=' + hidden.index);
  await chrome.tabs.remove(hidden.id);
  try { await chrome.tabs.get(created.id); report('gone?no'); } catch (error) { report('gone?error=' + encodeURIComponent(error.message)); }
  // A content script registered now runs from the next load on.
  await chrome.scripting.registerContentScripts([
    {id: 'spaeter', matches: ['*://fixture.test/tabs-a.html'], js: ['later.js'], runAt: 'document_end'},
    {id: 'bleibt', matches: ['*://fixture.test/tabs-a.html'], js: ['kept.js']},
    {id: 'fluechtig', matches: ['*://fixture.test/tabs-a.html'], js: ['volatile.js'], persistAcrossSessions: false}]);
  let duplicate = 'none';
  try {
    await chrome.scripting.registerContentScripts([{id: 'spaeter', matches: ['*://fixture.test/*'], js: ['later.js']}]);
  } catch (error) { duplicate = encodeURIComponent(error.message); }
  const registered = await chrome.scripting.getRegisteredContentScripts();
  report('registered?ids=' + registered.map((script) => script.id).join(',') + '&duplicate=' + duplicate);
  await chrome.tabs.reload(tabId);
}
async function again(tabId) {
  await chrome.scripting.unregisterContentScripts({ids: ['spaeter']});
  report('unregistered?left=' + (await chrome.scripting.getRegisteredContentScripts()).length);
  // The fixture server drops this one without an answer: the load fails. Then back to the
  // first page.
  while ((await chrome.tabs.get(tabId)).status !== 'complete') await new Promise((done) => setTimeout(done, 50));
  await chrome.tabs.update(tabId, {url: 'http://fixture.test/drop.html'});
  await until(() => failed.includes('error'));
  await chrome.tabs.update(tabId, {url: 'http://fixture.test/tabs-a.html'});
}
"""

V3_CONTENT = r"""
const report = (what) => { new Image().src = '%(report)s/v3/cs/' + what; };
chrome.runtime.onMessage.addListener((message, sender, respond) => {
  if (message.ask === 'farbe') respond({farbe: 'blau', own: sender.id === chrome.runtime.id});
});
chrome.runtime.onConnect.addListener((port) => {
  report('connected?name=' + port.name + '&own=' + (port.sender.id === chrome.runtime.id));
  let heard = 0;
  port.onMessage.addListener((message) => {
    port.postMessage({echo: message.n * 10});
    if (++heard === 2) port.disconnect();
  });
});
chrome.runtime.sendMessage({hello: location.pathname}, (a) => report('hello?tab=' + typeof a.tab + '&index=' + a.index));
report('tabs?' + typeof chrome.tabs);
"""

V2_BACKGROUND = r"""
const report = (what) => fetch('%(report)s/v2/' + what, {mode: 'no-cors'}).catch(() => {});
const seen = new Set();
// Without a tab id the script goes into the active tab: tried while the test's page is shown.
let first = null;
let activeDone = false;
const tryActive = () => browser.tabs.query({active: true, currentWindow: true}).then(([tab]) => {
  if (activeDone || !tab || tab.id !== first) return;
  return browser.tabs.executeScript({code: 'location.pathname'}).then((results) => {
    if (!activeDone) { activeDone = true; report('active?path=' + results[0]); }
  });
}).catch(() => {});
browser.tabs.onActivated.addListener(tryActive);
browser.tabs.onUpdated.addListener((id, info, tab) => {
  if (info.status !== 'complete') return;
  if (tab.url === undefined && !seen.has('hidden')) {
    seen.add('hidden');
    report('hidden?title=' + typeof tab.title + '&status=' + tab.status);
    browser.tabs.executeScript(id, {code: "new Image().src = '/ext-tabs/v2/ran'"}).then(
      () => report('refused?no'), (error) => report('refused?error=' + encodeURIComponent(error.message)));
  } else if (tab.url && tab.url.endsWith('/tabs-a.html') && !seen.has('a')) {
    seen.add('a');
    first = id;
    browser.tabs.executeScript(id, {code: 'document.documentElement.dataset.v2 = "ja"; 6 * 7'})
      .then((results) => report('execute?result=' + results[0]));
    browser.tabs.insertCSS(id, {code: 'h1 { color: rgb(1, 2, 3) }'})
      .then(() => browser.tabs.executeScript(id, {code: 'getComputedStyle(document.querySelector("h1")).color'}))
      .then((results) => report('css?color=' + results[0].replace(/ /g, '')));
    tryActive();
  }
});
"""


def make_extensions(root):
    v3, v2 = root / "tabs-v3", root / "tabs-v2"
    v3.mkdir()
    (v3 / "manifest.json").write_text(json.dumps({
        "manifest_version": 3, "name": "Tabs V3", "version": "1",
        "permissions": ["tabs", "scripting", "webNavigation"],
        "host_permissions": ["*://fixture.test/*"],
        "background": {"service_worker": "sw.js"},
        "content_scripts": [{"matches": ["*://fixture.test/*"], "js": ["cs.js"]},
                            {"matches": ["*://fixture.test/tabs-child.html"], "js": ["child.js"],
                             "all_frames": True}],
    }))
    (v3 / "child.js").write_text(
        "chrome.runtime.sendMessage({child: true}, (a) => { new Image().src = '" + REPORT +
        "/v3/cs/child?same=' + (a.tab === a.top) + '&sub=' + (window.top !== window); });\n")
    (v3 / "sw.js").write_text(V3_WORKER % {"report": REPORT})
    (v3 / "cs.js").write_text(V3_CONTENT % {"report": REPORT})
    (v3 / "later.js").write_text("new Image().src = '" + REPORT + "/v3/later?path=' + location.pathname +"
                                 " '&chrome=' + typeof chrome.runtime.id;\n")
    for name in ("kept", "volatile"):
        (v3 / f"{name}.js").write_text(f"new Image().src = '{REPORT}/v3/{name}';\n")
    (v3 / "inject.js").write_text("document.documentElement.dataset.injected = 'ja';\n'aus-datei';\n")
    v2.mkdir()
    (v2 / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Tabs V2", "version": "1",
        "permissions": ["http://fixture.test/*"],
        "background": {"scripts": ["bg.js"]},
        # Firefox loads an unpacked extension only with an id of its own.
        "browser_specific_settings": {"gecko": {"id": "tabs-v2@veska.test"}},
    }))
    (v2 / "bg.js").write_text(V2_BACKGROUND % {"report": REPORT})
    return v3, v2


class ExtensionTabsTest(FixtureTestCase):
    def count(self, url):
        return self.fixture.count(url)

    def reported(self, path, what=None):
        try:
            wait_for(lambda: self.count(REPORT + path) >= 1, what=what or path)
        except AssertionError:
            heard = [url for url in self.fixture.urls() if "/ext-tabs/" in url]
            raise AssertionError(f"no {path} ({what}); reported: {heard}") from None

    def test_tabs_scripting_and_navigation_over_real_tabs(self):
        browser = Browser(self.fixture, "extension-tabs")
        self.addCleanup(browser.stop)
        v3, v2 = make_extensions(browser.root)
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(folder.resolve()), "name": name}
                                        for folder, name in ((v3, "A"), (v2, "B"))]))
        browser.start()
        page = FIXTURE + "/tabs-a.html"
        browser.go(page)
        wait_for(lambda: self.count(page) >= 1, what="the first page served")

        # The content script's message names its tab; content scripts have no chrome.tabs.
        self.reported("/v3/cs/hello?tab=number&index=0", "the sender's tab id")
        self.reported("/v3/cs/tabs?undefined", "no chrome.tabs in content scripts")
        self.reported("/v3/nav?steps=before,committed,dom,completed", "webNavigation in order")
        # At document_idle the tab may still be loading, in Chromium as here.
        got = REPORT + "/v3/get?title=Tab%20A&path=/tabs-a.html&active=true&window=true&index=0"
        wait_for(lambda: self.count(got + "&status=complete") + self.count(got + "&status=loading"),
                 what="tabs.get")
        self.reported("/v3/query?same=true&byurl=1&none=0", "tabs.query")
        self.reported("/v3/execute?sum=5&here=/tabs-a.html&frame=0&own=true",
                      "executeScript with a function and its arguments")
        self.reported("/v3/worlds?main=seite-undefined&isolated=undefined-string",
                      "the page's world and the extension's")
        self.reported("/v3/frames?count=1&top=0&parent=-1&path=/tabs-a.html&named=No%20frame%20with"
                      "%20id%205%20in%20tab%20with%20id%20N", "the top frame, and no other")
        self.reported("/v3/title?updated=Neu5", "onUpdated with the new title")
        self.reported("/v3/file?result=aus-datei", "executeScript with a file")
        self.reported("/v3/send?farbe=blau&own=true", "tabs.sendMessage answered")
        self.reported("/v3/cs/connected?name=tabkanal&own=true", "tabs.connect heard")
        self.reported("/v3/connect?echoes=10,20", "the port's answers, then its end")
        self.reported("/v3/css?inserted=rgb(0,0,160)&removed=rgba(0,0,0,0)",
                      "insertCSS and removeCSS")
        self.reported("/v3/created?newer=true&index=1&active=true&path=/tabs-c.html"
                      "&title=Tab%20C", "tabs.create, shown")
        refusal = ("Cannot%20access%20contents%20of%20url%20%22http%3A%2F%2Fother.test%2F"
                   "tabs-c.html%22.%20Extension%20manifest%20must%20request%20permission%20to"
                   "%20access%20this%20host.")
        self.reported("/v3/connect-none?error=Could%20not%20establish%20connection.%20Receiving"
                      "%20end%20does%20not%20exist.", "tabs.connect where none listens")
        self.reported("/v3/refused?error=" + refusal, "scripting refused without permission")
        self.reported("/v3/events?created:new,activated:new,activated:first,removed:new",
                      "onCreated, onActivated and onRemoved")
        self.reported("/v3/behind?active=false&kept=true&index=1", "tabs.create behind the shown tab")
        wait_for(lambda: any(url.startswith(REPORT + "/v3/gone?error=No%20tab%20with%20id%3A%20")
                             for url in self.fixture.urls()), what="a removed tab is gone")
        self.reported("/v3/registered?ids=spaeter,bleibt,fluechtig&duplicate=Duplicate%20script%20ID%20%27spaeter%27",
                      "registerContentScripts")
        self.reported("/v3/hello-again?path=/tabs-a.html&same=true", "tabs.reload")
        self.assertGreaterEqual(self.count(page), 2)
        self.reported("/v3/later?path=/tabs-a.html&chrome=string", "the registered script ran")
        self.reported("/v3/unregistered?left=2", "unregisterContentScripts")
        self.reported("/v3/failed-nav?steps=before,error&error=string&frame=0", "onErrorOccurred")
        # Nothing else came of the failed load (the browser's error page is none of the page's)
        # by the time the next page loaded.
        self.reported("/v3/after-error?steps=before,error", "the next page after the error")

        # V2: where the host pattern reaches, and not elsewhere.
        self.reported("/v2/execute?result=42", "V2 tabs.executeScript")
        self.reported("/v2/css?color=rgb(1,2,3)", "V2 tabs.insertCSS")
        self.reported("/v2/active?path=/tabs-a.html", "V2 tabs.executeScript in the active tab")
        self.reported("/v2/hidden?title=undefined&status=complete",
                      "no url or title without permission")
        self.reported("/v2/refused?error=" + refusal, "V2 refused without permission")
        # Nothing ran where it was refused.
        for path in ("/v3/refused?no", "/v2/refused?no", "/v3/gone?no"):
            self.assertEqual(self.count(REPORT + path), 0, path)
        self.assertFalse(any(url.endswith("/ran") for url in self.fixture.urls()))
        self.assertFalse(any("/failed?" in url for url in self.fixture.urls()))

        # A content script in a frame of the page's own origin knows its tab too.
        browser.go(FIXTURE + "/tabs-frame.html")
        self.reported("/v3/cs/child?same=true&sub=true", "a frame's message names its tab")

        # After a restart the registered script that persists runs again, the other does not.
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        # Counted once the first run has ended: a report still on its way is in by then.
        kept, volatile = self.count(REPORT + "/v3/kept"), self.count(REPORT + "/v3/volatile")
        self.assertGreaterEqual(kept, 1)
        self.assertGreaterEqual(volatile, 1)
        browser.start()
        browser.go(page)
        self.reported("/v3/restart?ids=bleibt", "the kept registration")
        wait_for(lambda: self.count(REPORT + "/v3/kept") > kept, what="the kept script ran")
        self.assertEqual(self.count(REPORT + "/v3/volatile"), volatile)
        self.assertIsNone(browser.process.poll())


if __name__ == "__main__":
    unittest.main()
