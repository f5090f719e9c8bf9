"""End-to-end test of extensions' toolbar actions, popups, options pages and context-menu
items: a Manifest V3 extension (chrome.action with a popup, an options page, two menu items
under its name) and a V2 one (browser.browserAction without a popup, browser.menus on a
selection, and a permission Veska lacks). The badges their backgrounds set are shown as text in
the view "Erweiterungen"; the V3 popup opens beside its row, sized to its page, talks with its
background both ways and closes on Escape; the options page opens from its row and has the
extension's interfaces; the V2 action's click reaches its background with the tab, whose
runtime.openOptionsPage opens its options page; the menu items appear in a tab's context menu
and their clicks reach the backgrounds with what was clicked."""

import json
import pathlib
import struct
import time
import zlib

from fixture import PAGES
from harness import FixtureTestCase, Browser, page_probe, wait_for

FIXTURE = "http://fixture.test"
BG = "http://fixture.test/ext-act"
PAGE = FIXTURE + "/act-page.html"
PAGES["/act-page.html"] = (
    "<!doctype html><title>Aktionsseite</title><body style='background:#fff'>"
    "<h1 style='position:fixed;left:40px;top:40px;margin:0;font:40px sans-serif'>Wortwahl</h1>")
TAB_POINT = (500, 500)  # inside the tab view, left of the panel
WORD = (120, 72 + 62)  # on the heading's word


def png(size, rgb):
    """A plain square PNG of one colour."""
    row = b"\x00" + bytes(rgb) * size
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def report(path):
    return f"fetch('{BG}' + {path}, {{mode: 'no-cors'}}).catch(() => {{}});\n"


def make_v3(folder):
    folder.mkdir(parents=True)
    (folder / "manifest.json").write_text(json.dumps({
        "manifest_version": 3, "name": "Aktion Drei", "version": "1.0",
        "action": {"default_title": "Drei <b>fett</b>", "default_popup": "/popup.html",
                   "default_icon": {"16": "icon.png"}},
        "options_ui": {"page": "options.html"},
        "background": {"service_worker": "sw.js"},
        "permissions": ["contextMenus", "storage"],
    }))
    (folder / "icon.png").write_bytes(png(16, (0x40, 0xC0, 0x60)))
    (folder / "sw.js").write_text(
        "chrome.action.setBadgeText({text: '<i>42</i>'});\n"
        "chrome.action.setBadgeBackgroundColor({color: '#3060d0'});\n"
        "chrome.contextMenus.removeAll(() => {\n"
        "  chrome.contextMenus.create({id: 'v3-first', title: 'V3 Eintrag', contexts: ['page', 'link']});\n"
        "  chrome.contextMenus.create({id: 'v3-second', title: 'V3 Zweiter', contexts: ['page']});\n"
        "});\n"
        "chrome.contextMenus.onClicked.addListener((info, tab) => {\n"
        "  " + report("'/v3/menu?item=' + info.menuItemId + '&page=' + encodeURIComponent(info.pageUrl)"
                      " + '&tab=' + encodeURIComponent(tab && tab.url)").strip() + "\n"
        "});\n"
        "chrome.runtime.onMessage.addListener((message, sender, respond) => {\n"
        "  if (message.from !== 'popup') return;\n"
        "  chrome.action.getTitle({}).then((title) => {\n"
        "    " + report("'/v3/heard?from=' + encodeURIComponent(sender.url) + '&title=' + encodeURIComponent(title)").strip() + "\n"
        "    respond({pong: 'pong'});\n"
        "    chrome.runtime.sendMessage({to: 'popup'}).then((back) => {\n"
        "      " + report("'/v3/back?answer=' + back").strip() + "\n"
        "    });\n"
        "  });\n"
        "  return true;\n"
        "});\n")
    (folder / "popup.html").write_text(
        "<!doctype html><html><head><title>Popup Drei</title><meta charset=utf-8>"
        "<style>body{margin:0;width:260px;height:140px;background:#2d2b45;color:#f5f2ff;"
        "font:16px sans-serif;padding:12px;box-sizing:border-box}</style></head>"
        "<body><p>Hallo aus dem Popup</p><script src=popup.js></script></body></html>")
    (folder / "popup.js").write_text(
        "chrome.runtime.onMessage.addListener((message, sender, respond) => {\n"
        "  if (message.to === 'popup') respond('heard');\n"
        "});\n"
        "// Its content grows a while after the load, as popups that build it later do.\n"
        "addEventListener('load', () => setTimeout(() => { document.body.style.height = '180px'; }, 600));\n"
        "chrome.runtime.sendMessage({from: 'popup'}, (answer) => {\n"
        "  document.title = 'Popup Drei ' + (answer && answer.pong);\n"
        "  document.body.append(' – ' + (answer && answer.pong));\n"
        "  " + report("'/v3/popup?answer=' + (answer && answer.pong)").strip() + "\n"
        "});\n")
    (folder / "options.html").write_text(
        "<!doctype html><title>Optionen Drei</title><h1>Optionen</h1><script src=options.js></script>")
    (folder / "options.js").write_text(
        "chrome.storage.local.set({seen: 1}).then(() => chrome.storage.local.get('seen'))"
        ".then((got) => {" + report("'/v3/options?seen=' + got.seen + '&id=' + chrome.runtime.id").strip() + "});\n")
    return folder


def make_v2(folder):
    folder.mkdir(parents=True)
    (folder / "manifest.json").write_text(json.dumps({
        "manifest_version": 2, "name": "Aktion Zwei", "version": "1.0",
        "browser_action": {"default_title": "Zwei"},
        "options_page": "opts.html",
        "background": {"scripts": ["bg.js"]},
        "permissions": ["menus", "cookies"],
    }))
    (folder / "bg.js").write_text(
        "browser.browserAction.setBadgeText({text: 'V2'});\n"
        "const white = new ImageData(16, 16);\n"
        "white.data.fill(255);\n"
        "browser.browserAction.setIcon({imageData: white});\n"
        "browser.browserAction.onClicked.addListener((tab) => {\n"
        "  " + report("'/v2/clicked?url=' + encodeURIComponent(tab.url)").strip() + "\n"
        "  browser.runtime.openOptionsPage();\n"
        "});\n"
        "browser.menus.create({id: 'v2-item', title: 'Suche „%s“ <b>in_Wort</b>', contexts: ['selection']});\n"
        "browser.menus.onClicked.addListener((info) => {\n"
        "  " + report("'/v2/menu?item=' + info.menuItemId + '&text=' + encodeURIComponent(info.selectionText)").strip() + "\n"
        "});\n")
    (folder / "opts.html").write_text(
        "<!doctype html><title>Optionen Zwei</title><script src=opts.js></script>")
    (folder / "opts.js").write_text(report("'/v2/options?id=' + browser.runtime.id"))
    return folder


class ExtensionActionTest(FixtureTestCase):
    def count(self, url):
        return self.fixture.count(url)

    def seen(self, prefix):
        return [url for url in self.fixture.urls() if url.startswith(prefix)]

    @staticmethod
    def read(browser, suffix):
        try:
            return pathlib.Path(str(browser.shield_path) + suffix).read_text()
        except FileNotFoundError:
            return ""

    def actions(self, browser):
        text = self.read(browser, ".actions")
        return json.loads(text) if text else []

    def pages(self, browser):
        return [line.split("\t") for line in self.read(browser, ".pages").splitlines() if line]

    def menu(self, browser):
        lines = self.read(browser, ".popup").split("\n")
        if len(lines) < 2:
            return 0, []
        return int(lines[0]), [line for line in lines[2:] if line]

    @staticmethod
    def click(browser, point, button=1, repeat=1):
        browser.xdotool("mousemove", "--window", browser.window, str(point[0]), str(point[1]))
        browser.xdotool("click", "--repeat", str(repeat), str(button))

    def open_panel(self, browser):
        # The shield button follows the address bar: Ctrl+L, Tab, Enter opens "Erweiterungen".
        for attempt in range(2):
            browser.key("ctrl+l", "Tab", "Return")
            try:
                return wait_for(lambda: (lambda rows: len(rows) == 2 and rows)(
                    self.actions(browser)), timeout=8, what="two action rows")
            except AssertionError:
                if attempt:
                    raise
                browser.key("Escape")

    def context_menu(self, browser, point, seen):
        self.click(browser, point, 3)
        wait_for(lambda: self.menu(browser)[0] > seen, what="a context menu")
        return self.menu(browser)

    def test_badges_popup_options_clicks_and_menu_items(self):
        browser = Browser(self.fixture, "ext-action")
        self.addCleanup(browser.stop)
        v3 = make_v3(browser.root / "v3")
        v2 = make_v2(browser.root / "v2")
        registry = browser.data / "Web" / "extensions.json"
        registry.parent.mkdir(parents=True)
        registry.write_text(json.dumps([{"folder": str(v3.resolve()), "name": "Aktion Drei"},
                                        {"folder": str(v2.resolve()), "name": "Aktion Zwei"}]))
        browser.start(probe=page_probe())
        served = self.count(PAGE)
        browser.go(PAGE)
        wait_for(lambda: self.count(PAGE) > served, what="the page served")

        # The badges the backgrounds set, as text, with the titles, in the view.
        def both():
            rows = self.open_panel(browser)
            return wait_for(lambda: (lambda r: r if [x["badge"] for x in r] == ["<i>42</i>", "V2"]
                                     else None)(self.actions(browser)), what="both badges")
        rows = both()
        self.assertEqual([row["title"] for row in rows], ["Drei <b>fett</b>", "Zwei"])
        self.assertTrue(all(row["plain"] for row in rows), rows)
        # V3's icon from its manifest, V2's drawn by its background (imageData).
        wait_for(lambda: all(row["drawn"] for row in self.actions(browser)), what="both icons")
        # Both have options pages ("Optionen").
        self.assertTrue(all(row["options"] != [0, 0] for row in rows), rows)
        # The view with a partly supported extension: the V2 one lacks cookies.
        browser.screenshot("action-extensions-view")

        # The V3 popup opens beside its row, sized to its page, and hears its background.
        self.click(browser, rows[0]["button"])
        # Placed once its size is known: its card's right edge (a border of one pixel) on the
        # panel's left edge.
        page = wait_for(lambda: (lambda p: p and p[0][1] == "Popup Drei pong"
                                 and int(p[0][2]) + int(p[0][4]) + 1 == 1200 - 340 and p[0])(
            self.pages(browser)), what="the popup in place with its background's answer")
        self.assertTrue(page[0].startswith("chrome-extension://") and page[0].endswith("/popup.html"))
        x, y, width, height = map(int, page[2:])
        self.assertLessEqual(abs(y - (rows[0]["button"][1] - 17)), 20)
        # Sized to its page, and again when the page grows.
        wait_for(lambda: (lambda p: p and list(map(int, p[0][4:])) == [260, 180])(
            self.pages(browser)), what="the popup at its page's new size")
        wait_for(lambda: self.count(BG + "/v3/popup?answer=pong") == 1, what="the popup's report")
        wait_for(lambda: self.count(BG + "/v3/back?answer=heard") == 1,
                 what="the background's message answered by the popup")
        heard = self.seen(BG + "/v3/heard?from=chrome-extension")
        self.assertEqual(len(heard), 1, heard)
        self.assertTrue(heard[0].endswith("%2Fpopup.html&title=Drei%20%3Cb%3Efett%3C%2Fb%3E"), heard)
        browser.screenshot("action-popup")
        browser.key("Escape")
        wait_for(lambda: not self.pages(browser), what="the popup closed by Escape")
        # Open again, it closes on a click outside it, in the tab.
        self.click(browser, rows[0]["button"])
        wait_for(lambda: self.pages(browser), what="the popup again")
        self.click(browser, TAB_POINT)
        wait_for(lambda: not self.pages(browser), what="the popup closed by a click outside")

        # The options page opens with the extension's interfaces.
        rows = self.actions(browser) or both()
        self.click(browser, rows[0]["options"])
        wait_for(lambda: any(p[0].endswith("/options.html") and p[1] == "Optionen Drei"
                             for p in self.pages(browser)), what="the options page")
        wait_for(lambda: self.seen(BG + "/v3/options?seen=1&id="), what="its storage call")
        browser.key("Escape")
        wait_for(lambda: not self.pages(browser), what="the options page closed")

        # The V2 action has no popup: its background hears the click with the tab.
        rows = self.actions(browser) or both()
        self.click(browser, rows[1]["button"])
        wait_for(lambda: self.seen(BG + "/v2/clicked?url=" + "http%3A%2F%2Ffixture.test%2Fact-page.html"),
                 what="the V2 onClicked with the tab's address")
        # Its listener asks for its options page, which opens over the tab area.
        wait_for(lambda: (lambda p: p and p[0][1] == "Optionen Zwei"
                          and list(map(int, p[0][2:])) == [1, 73, 1200 - 340 - 2, 820 - 72 - 2])(
            self.pages(browser)), what="the V2 options page from runtime.openOptionsPage in place")
        wait_for(lambda: self.seen(BG + "/v2/options?id="), what="its page's interfaces")
        browser.key("Escape")
        wait_for(lambda: not self.pages(browser), what="the V2 options page closed")

        # Context menus: V3's two page items under its name, V2's on the selection alone.
        browser.key("Escape")
        time.sleep(0.3)
        seen, items = self.context_menu(browser, TAB_POINT, 0)
        self.assertEqual(items[-1], "Aktion Drei", items)
        self.assertNotIn("Suche „%s“", " ".join(items))
        browser.key("Up", "Right", "Return")
        wait_for(lambda: self.seen(BG + "/v3/menu?item=v3-first&page=http%3A%2F%2Ffixture.test%2Fact-page.html"),
                 what="the V3 item's click in its background")
        self.click(browser, WORD, 1, repeat=2)
        seen, items = self.context_menu(browser, WORD, seen)
        self.assertNotIn("Aktion Drei", items)
        # The extension's text as it is: no markup, no mnemonic.
        self.assertEqual(items[-1], "Suche „“ <b>in_Wort</b>")
        browser.screenshot("action-menu")
        browser.key("Up", "Return")
        wait_for(lambda: self.seen(BG + "/v2/menu?item=v2-item&text=Wortwahl"),
                 what="the V2 item's click with the selection")
        self.assertIsNone(browser.process.poll())
