"""End-to-end tests of what comes back and what comes in: the window at its last size after a
restart, the last session's tabs when "Beim Start" says so, a closed tab at its place with its
history (Ctrl+Shift+T, then Back), and `veska URL…` at a first start and into a running
program. The tab strip is read through veska_page_probe; requests are counted at the fixture
server."""

import json
import subprocess
import time
import unittest

import fixture
from harness import FixtureTestCase, Browser, page_probe, program, wait_for

FIXTURE = "http://fixture.test"
fixture.PAGES["/d.html"] = "<!doctype html><title>Seite D</title><h1>Seite D</h1>"
BACK = (21, 52)  # the toolbar's back button, in window coordinates


class SessionTestCase(FixtureTestCase):
    def launch(self, name, **start):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start(probe=page_probe(), **start)

    def restart(self, browser, **start):
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        return browser.start(probe=page_probe(), **start)

    def titled(self, browser, title):
        wait_for(lambda: any(e.get("title") == title for e in browser.history()),
                 what=f"a page titled {title!r}")

    def strip_is(self, browser, tabs):
        wait_for(lambda: browser.tabs() == tabs, what=f"the strip {tabs}; it is {browser.tabs()}")

    def geometry(self, browser):
        shell = browser.xdotool("getwindowgeometry", "--shell", browser.window).stdout
        values = dict(line.split("=") for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])


class RestartTest(SessionTestCase):
    def test_a_restart_comes_back_at_the_last_size_within_the_screen(self):
        browser = self.launch("size")
        self.assertEqual(self.geometry(browser), (1200, 820))
        browser.xdotool("windowsize", browser.window, "900", "600")
        stored = browser.data / "window.json"
        wait_for(lambda: stored.exists() and json.loads(stored.read_text()) ==
                 {"width": 900, "height": 600}, what="the new size stored")
        self.restart(browser)
        self.assertEqual(self.geometry(browser), (900, 600))
        browser.screenshot("restart-at-last-size")
        # A size the screen (1400 x 900 here) cannot hold comes back as large as it can.
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        stored.write_text('{"width":5000,"height":4000}')
        browser.start(probe=page_probe())
        self.assertEqual(self.geometry(browser), (1400, 900))

    def test_the_last_session_reopens_its_tabs_when_beim_start_says_so(self):
        browser = Browser(self.fixture, "last-session")
        self.addCleanup(browser.stop)
        browser.data.mkdir(parents=True)
        # What choosing "Letzte Sitzung" in the settings stores (the page tests choose it).
        (browser.data / "options.json").write_text('{"start":"session"}')
        browser.start(probe=page_probe())
        browser.go(FIXTURE + "/a.html")
        browser.key("ctrl+t")
        browser.type(FIXTURE + "/b.html")
        browser.key("Return")
        self.strip_is(browser, ["Seite A", "Seite B"])
        wait_for(lambda: "b.html" in (browser.data / "options.json").read_text(),
                 what="the session stored")
        loads = {page: self.fixture.count(FIXTURE + page) for page in ("/a.html", "/b.html")}
        self.restart(browser)
        self.strip_is(browser, ["Seite A", "Seite B"])
        for page, before in loads.items():
            wait_for(lambda: self.fixture.count(FIXTURE + page) > before, what=f"{page} loaded")
        wait_for(lambda: browser.address_bar() == FIXTURE + "/b.html", what="the current tab")
        browser.screenshot("restart-last-session")
        # Without the setting the start page comes, as before.
        (browser.data / "options.json").write_text('{}')
        self.restart(browser)
        self.strip_is(browser, ["Neuer Tab"])


class ClosedTabTest(SessionTestCase):
    def test_a_closed_tab_comes_back_at_its_place_and_back_goes_to_its_previous_page(self):
        browser = self.launch("reopen")
        browser.go(FIXTURE + "/c.html")
        for pages in (("/a.html", "/b.html"), ("/d.html",)):
            browser.key("ctrl+t")
            for page in pages:
                browser.go(FIXTURE + page)
                self.titled(browser, "Seite " + page[1].upper())
        self.strip_is(browser, ["Seite C", "Seite B", "Seite D"])
        # The middle tab, with a.html before b.html in its history, is closed.
        browser.key("ctrl+Tab", "ctrl+Tab")
        wait_for(lambda: browser.address_bar() == FIXTURE + "/b.html", what="the middle tab")
        browser.key("ctrl+w")
        self.strip_is(browser, ["Seite C", "Seite D"])
        loads = self.fixture.count(FIXTURE + "/a.html")
        browser.key("ctrl+shift+t")
        self.strip_is(browser, ["Seite C", "Seite B", "Seite D"])
        wait_for(lambda: browser.address_bar() == FIXTURE + "/b.html", what="b.html back")
        browser.screenshot("reopened-at-its-place")
        # Back goes to the page before, from the server.
        browser.xdotool("mousemove", "--window", browser.window, *map(str, BACK), "click", "1")
        wait_for(lambda: self.fixture.count(FIXTURE + "/a.html") == loads + 1,
                 what="a.html asked for again")
        wait_for(lambda: browser.address_bar() == FIXTURE + "/a.html", what="a.html shown")
        self.strip_is(browser, ["Seite C", "Seite A", "Seite D"])


class CommandLineTest(SessionTestCase):
    def test_veska_url_opens_tabs_at_a_first_start_and_in_the_running_program(self):
        browser = self.launch("command-line", args=(FIXTURE + "/a.html", "mailto:x@fixture.test",
                                                    "file:///etc/hostname", FIXTURE + "/b.html"))
        self.strip_is(browser, ["Seite A", "Seite B"])
        self.assertEqual(self.fixture.count(FIXTURE + "/a.html"), 1)
        # A later start hands its addresses to the running program and ends.
        started = time.monotonic()
        second = subprocess.run([program(), FIXTURE + "/c.html", "javascript:alert(1)"],
                                env=browser.env, capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertLess(time.monotonic() - started, 10)
        self.strip_is(browser, ["Seite A", "Seite B", "Seite C"])
        wait_for(lambda: browser.address_bar() == FIXTURE + "/c.html", what="the new tab current")
        browser.screenshot("command-line-tabs")
        self.assertIsNone(browser.process.poll(), "the first program keeps running")


if __name__ == "__main__":
    unittest.main()
