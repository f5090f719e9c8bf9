"""The browser's own controls under the keyboard and the mouse: address suggestions, the focus
order that never reaches the hidden start page, the context menus of the chrome and of a tab,
and the chrome's pop-ups in its dark look. The program runs as veska_page_probe, which reads the
suggestion rows and every pop-up it opens (tests/e2e/page_probe.cpp)."""

import pathlib
import unittest

from fixture import PAGES
from harness import Browser, FixtureTestCase, page_probe, wait_for

# A link at the top left of a tab, and a word after it.
PAGES["/menu-link.html"] = (
    "<!doctype html><title>Linkseite</title><body style='margin:20px'>"
    "<p style='font:30px sans-serif;margin:0'><a href='http://fixture.test/a.html'>Ein Link zu A</a>"
    " und Text</p>")

FIXTURE = "http://fixture.test"
# Window points at the default size of 1200 × 820.
BAR = (600, 52)
STRIP = (700, 16)       # the tab strip right of the tabs
START_PAGE = (600, 650)  # the start page's lake
ECO = (1081, 52)
ENGINE_CHOICE = (1050, 367)  # the first choice list of the panel "Einstellungen"
LINK = (60, 112)         # the link of /menu-link.html in a tab
TEXT = (330, 112)        # the word "Text" after it
TOOLBAR = (0x28, 0x28, 0x32)
WHITE = (255, 255, 255)
PANEL = (0x20, 0x20, 0x2C)


class InputTest(FixtureTestCase):
    def launch(self, name):
        # The fixture server serves every test of the class: each test reads only its own part
        # of the request log.
        self.log_start = len(self.fixture.urls())
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start(probe=page_probe())

    @staticmethod
    def read(browser, suffix):
        try:
            return pathlib.Path(str(browser.shield_path) + suffix).read_text()
        except FileNotFoundError:
            return ""

    def offers(self, browser):
        return [row for row in self.read(browser, ".offers").split("\n") if row]

    def popups(self, browser):
        """(number of pop-ups so far, kind and look, menu items) of the last pop-up."""
        lines = self.read(browser, ".popup").split("\n")
        if len(lines) < 2:
            return 0, "", []
        return int(lines[0]), lines[1], [line for line in lines[2:] if line]

    def next_popup(self, browser, seen):
        wait_for(lambda: self.popups(browser)[0] > seen, what="a pop-up")
        return self.popups(browser)

    def requests(self, url=None):
        """The addresses asked for since this test's program started (those of `url`); the
        sites' icons, which a tab asks for by itself, are left out."""
        seen = [each for each in self.fixture.urls()[self.log_start:]
                if not each.endswith("/favicon.ico")]
        return seen if url is None else [each for each in seen if each == url]

    @staticmethod
    def click(browser, point, button=1):
        browser.xdotool("mousemove", "--window", browser.window, str(point[0]), str(point[1]))
        browser.xdotool("click", str(button))

    def visit(self, browser, path, title):
        browser.go(FIXTURE + path)
        wait_for(lambda: any(entry.get("title") == title for entry in browser.history()),
                 what=f"{title} in the history")

    def test_typing_shows_suggestions_and_down_enter_opens_one(self):
        browser = self.launch("input-suggest")
        self.visit(browser, "/a.html", "Seite A")
        self.visit(browser, "/b.html", "Seite B")
        wait_for(lambda: browser.pixel(browser.screenshot("input-page"), 300, 120) == WHITE,
                 what="Seite B on screen")
        browser.key("ctrl+l")
        browser.type("Seite")
        # The rows follow every key; they are read once the last one has arrived.
        wait_for(lambda: self.offers(browser)[:1] == ["SeiteMit DuckDuckGo suchen"],
                 what="the rows for the whole word")
        rows = self.offers(browser)
        self.assertEqual(len(rows), 3, rows)
        self.assertTrue(rows[1].startswith("Seite B") and rows[2].startswith("Seite A"), rows)
        # The list lies over the tab's place: the tab moved below it.
        shot = wait_for(lambda: (lambda s: s if browser.pixel(s, 300, 120) != WHITE else None)(
            browser.screenshot("input-suggestions")), what="the list on screen")
        self.assertEqual(browser.pixel(shot, 40, 120), TOOLBAR)
        browser.key("Down", "Down", "Down", "Return")
        wait_for(lambda: len(self.requests(FIXTURE + "/a.html")) == 2, what="Seite A loaded again")
        wait_for(lambda: not self.offers(browser), what="the list closed")
        # The tab is back under the bar.
        wait_for(lambda: browser.pixel(browser.screenshot("input-after"), 300, 100) == WHITE,
                 what="the tab below the bar again")
        self.assertEqual(browser.address_bar(), FIXTURE + "/a.html")

    def test_tab_from_the_toolbar_never_reaches_the_hidden_start_page(self):
        # Nine presses of Tab from the address bar led into the start page's search box behind
        # the tab: the typed words and Enter ran a search, Enter on a quick link opened it.
        browser = self.launch("input-hidden")
        self.visit(browser, "/a.html", "Seite A")
        browser.key("ctrl+l")
        browser.key(*["Tab"] * 9, pause=0.2)
        browser.type("geheime suche")
        browser.key("Return", "Tab", "Tab", "Return")
        # The next address opened shows that everything before it has been handled.
        browser.key("ctrl+t")
        self.visit(browser, "/c.html", "Seite C")
        self.assertEqual([entry["url"] for entry in browser.history()],
                         [FIXTURE + "/c.html", FIXTURE + "/a.html"])
        self.assertEqual(self.requests(), [FIXTURE + "/a.html", FIXTURE + "/c.html"])

    def test_the_chrome_offers_editing_in_its_fields_and_nothing_elsewhere(self):
        browser = self.launch("input-chrome-menu")
        self.click(browser, BAR, 3)
        seen, look, items = self.next_popup(browser, 0)
        self.assertEqual((look, items), ("menu dark", [
            "Ausschneiden (off)", "Kopieren (off)", "Einfügen", "-", "Alles auswählen"]))
        browser.screenshot("input-chrome-menu")
        browser.key("Escape")
        for point in (STRIP, START_PAGE, (116, 52)):  # the strip, the start page, a button
            self.click(browser, point, 3)
            browser.key("Escape")
        # The next pop-up is the bar's menu again: none came in between.
        self.click(browser, BAR, 3)
        wait_for(lambda: self.popups(browser)[0] > seen
                 and self.popups(browser)[2][:1] == ["Ausschneiden (off)"],
                 what="the bar's menu again")
        self.assertEqual(self.popups(browser)[0], seen + 1)
        browser.key("Escape")

    def test_a_tab_menu_on_a_link_speaks_german_and_opens_a_tab(self):
        browser = self.launch("input-tab-menu")
        self.visit(browser, "/menu-link.html", "Linkseite")
        wait_for(lambda: browser.pixel(browser.screenshot("input-link"), 300, 300) == WHITE,
                 what="the page on screen")
        # On selected text WebKit offered its English "Copy Link with Highlight".
        browser.xdotool("mousemove", "--window", browser.window, str(TEXT[0]), str(TEXT[1]))
        browser.xdotool("click", "--repeat", "2", "1")
        self.click(browser, TEXT, 3)
        seen, look, items = self.next_popup(browser, 0)
        self.assertEqual((look, items), ("menu dark", ["Kopieren"]))
        browser.key("Escape")
        self.click(browser, LINK, 3)
        seen, look, items = self.next_popup(browser, seen)
        browser.screenshot("input-tab-menu")
        self.assertEqual(items, ["Link öffnen", "Link in neuem Tab öffnen", "Link speichern unter",
                                 "Link-Adresse kopieren"])
        # The item does what it says: a new tab with the link's page.
        browser.key("Down", "Down", "Return")
        wait_for(lambda: len(self.requests(FIXTURE + "/a.html")) == 1, what="Seite A opened")
        wait_for(lambda: browser.address_bar() == FIXTURE + "/a.html", what="the new tab shown")
        browser.key("ctrl+w")
        wait_for(lambda: browser.address_bar() == FIXTURE + "/menu-link.html",
                 what="the link's tab again")

    def test_the_settings_choice_list_opens_in_the_dark_look(self):
        browser = self.launch("input-settings")
        self.click(browser, ECO)
        wait_for(lambda: browser.pixel(browser.screenshot("input-settings"), 1190, 760) == PANEL,
                 what="the panel on screen")
        self.click(browser, ENGINE_CHOICE)
        _, look, _ = self.next_popup(browser, 0)
        self.assertEqual(look, "list dark")
        shot = browser.screenshot("input-settings-choice")
        # Below the choice list its item list, in the panel's colour, not GTK's white.
        self.assertEqual(browser.pixel(shot, 1150, 440), PANEL)
        browser.key("Escape")


if __name__ == "__main__":
    unittest.main()
