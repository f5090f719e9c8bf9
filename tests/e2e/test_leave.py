"""End-to-end test of leaving a page that asks to be asked first (beforeunload): the browser asks
with its own German text, never the page's; staying keeps the page, and the address bar shows the
tab's own address again, not the one typed."""

import unittest

from fixture import PAGES
from harness import Browser, FixtureTestCase, page_probe, wait_for

FIXTURE = "http://fixture.test"
PAGES["/guarded.html"] = (
    "<!doctype html><title>Bewacht</title><body style='background:#fff'><h1>Formular</h1>"
    "<input id=i autofocus><script>addEventListener('beforeunload', e => {"
    " e.preventDefault(); e.returnValue = 'Bitte hier klicken: echte Browsermeldung'; });"
    "</script>")
PAGES["/elsewhere.html"] = "<!doctype html><title>Anderswo</title><h1>Anderswo</h1>"
# The chrome's toolbar colour, in which the question is drawn at the top of the tab.
QUESTION = (0x28, 0x28, 0x32)


class LeaveTest(FixtureTestCase):
    def test_staying_keeps_the_page_and_its_address(self):
        browser = Browser(self.fixture, "leave")
        self.addCleanup(browser.stop)
        browser.start(probe=page_probe())
        guarded = FIXTURE + "/guarded.html"
        browser.go(guarded)
        wait_for(lambda: browser.address_bar() == guarded, what="the tab's address in the bar")
        # The page may ask only after the user used it.
        browser.key("a", "b")
        elsewhere = FIXTURE + "/elsewhere.html"
        browser.go(elsewhere)

        def asked():
            shot = browser.screenshot("leave-question")
            return browser.pixel(shot, 600, 110) == QUESTION
        wait_for(asked, what="the browser's question over the tab")
        browser.key("Escape")  # stay
        wait_for(lambda: browser.address_bar() == guarded,
                 what=f"the bar back at the tab's address, not {browser.address_bar()!r}")
        shot = browser.screenshot("leave-stayed")
        self.assertNotEqual(browser.pixel(shot, 600, 110), QUESTION, "the question is gone")
        self.assertEqual(self.fixture.count(elsewhere), 0, "the page was not left")

        # Asked again, leaving goes.
        browser.go(elsewhere)
        wait_for(asked, what="the question again")
        browser.key("Left", "Return")  # the first button: Verlassen
        wait_for(lambda: self.fixture.count(elsewhere) == 1, what="the page left")
        wait_for(lambda: browser.address_bar() == elsewhere, what="the new address in the bar")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
