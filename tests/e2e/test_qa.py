"""End-to-end checks from exploratory sessions with the real program: what a user saw go wrong
on screen."""

import os
import signal
import subprocess
import time
import unittest

from harness import FixtureTestCase, Browser, process_table, wait_for

FIXTURE = "http://fixture.test"
# Window coordinates of toolbar buttons at the default width of 1200.
STAR = (976, 52)
BOOKMARKS = (1145, 52)
ECO = (1081, 52)
# Points inside the two choice lists of the panel "Einstellungen", right of their texts.
CHOICES = ((1050, 367), (1050, 463))
PANEL_INPUT = (0x15, 0x15, 0x1E)


class ScreenTest(FixtureTestCase):
    def launch(self, name):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start()

    @staticmethod
    def click(browser, point):
        browser.xdotool("mousemove", "--window", browser.window, str(point[0]), str(point[1]))
        browser.xdotool("click", "1")
        time.sleep(0.8)

    @staticmethod
    def darkest(shot, x, y, width, height):
        """The smallest channel value (0-255) in a rectangle of a screenshot."""
        text = subprocess.run(
            ["convert", str(shot), "-crop", f"{width}x{height}+{x}+{y}", "-format",
             "%[fx:int(255*minima)]", "info:"], capture_output=True, text=True, check=True).stdout
        return int(text)

    def test_start_page_repaints_stay_below_the_shown_tab(self):
        # With the side panel open the UI view covers the whole window below the tab. A
        # bookmark toggle rebuilds the start page's quick links there; the white site must
        # stay on top.
        browser = self.launch("qa-overdraw")
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: any(entry.get("title") == "Seite A" for entry in browser.history()),
                 what="Seite A in the history")
        time.sleep(1)
        self.click(browser, BOOKMARKS)
        self.click(browser, STAR)
        wait_for(lambda: (browser.data / "favorites.json").exists(), what="the bookmark stored")
        self.click(browser, STAR)
        time.sleep(1)
        shot = browser.screenshot("qa-overdraw")
        # The quick-link row of the start page lies at y 450-530 in the middle of the tab.
        self.assertEqual(self.darkest(shot, 300, 440, 520, 100), 255)
        # The panel is painted beside the tab.
        self.assertNotEqual(browser.pixel(shot, 1000, 400), (255, 255, 255))

    def test_settings_choice_lists_are_drawn_in_the_panel_colours(self):
        # WebKit drew them in a grey of its own that the page's colours did not reach.
        browser = self.launch("qa-choices")
        self.click(browser, ECO)
        shot = browser.screenshot("qa-choices")
        self.assertEqual([browser.pixel(shot, *point) for point in CHOICES], [PANEL_INPUT] * 2)

    def test_a_tab_whose_web_process_died_keeps_its_title_in_the_history(self):
        # The view forgot the title when the process ended, and the chrome wrote the empty
        # title over the history record's.
        browser = self.launch("qa-tab-crash")
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: any(entry.get("title") == "Seite A" for entry in browser.history()),
                 what="Seite A in the history")
        ui = wait_for(browser.ui_web_process_pid, what="the UI view's web process")
        tabs = [pid for pid in browser.web_process_pids() if pid != ui]
        for pid in tabs:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: not set(tabs) & set(process_table()), what="the tab processes gone")
        # A later visit is recorded after whatever the ended process made the chrome write.
        browser.key("ctrl+t")
        browser.go(FIXTURE + "/b.html")
        wait_for(lambda: any(entry.get("title") == "Seite B" for entry in browser.history()),
                 what="Seite B in the history")
        self.assertEqual([(entry["url"], entry["title"]) for entry in browser.history()],
                         [(FIXTURE + "/b.html", "Seite B"), (FIXTURE + "/a.html", "Seite A")])

    def test_empty_download_list_says_so(self):
        browser = self.launch("qa-downloads")
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: any(entry.get("title") == "Seite A" for entry in browser.history()),
                 what="Seite A in the history")
        browser.key("ctrl+j")
        # The list is a dark card under the toolbar's downloads button, 420 px wide at most,
        # its right edge at the button's (1098 + 31).
        card = lambda shot: browser.pixel(shot, 1129 - 20, 72 + 16) == (0x20, 0x20, 0x2C)
        wait_for(lambda: card(browser.screenshot("qa-downloads-probe")),
                 what="the download list under the button")
        shot = wait_for(lambda: (lambda shot: shot if self.brightest(shot, 1129 - 400, 110, 400, 40)
                                 > 128 else None)(browser.screenshot("qa-downloads")),
                        what="a line of light text in the list")
        # A dark list that is not empty of text: the placeholder "Noch keine Downloads" is
        # drawn in it.
        self.assertTrue(card(shot))

    @staticmethod
    def brightest(shot, x, y, width, height):
        """The largest channel value (0-255) in a rectangle of a screenshot."""
        text = subprocess.run(
            ["convert", str(shot), "-crop", f"{width}x{height}+{x}+{y}", "-format",
             "%[fx:int(255*maxima)]", "info:"], capture_output=True, text=True, check=True).stdout
        return int(text)


if __name__ == "__main__":
    unittest.main()
