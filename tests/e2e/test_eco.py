"""The eco mode's low memory level: a hidden tab's web process gives memory back, and the page
stays as it was: not loaded again, its script state kept, still answering."""

import unittest

import fixture
from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"

# The page's script state: when it was loaded and how many "k" keys it has seen, shown in its
# title on each such key.
fixture.PAGES["/state.html"] = """<!doctype html><title>Zustand</title>
<script>
const loadedAt = performance.timeOrigin;
let presses = 0;
addEventListener('keydown', e => {
  if (e.key === 'k') document.title = 'Zustand ' + loadedAt + ' ' + ++presses;
});
</script>"""


class EcoTest(FixtureTestCase):
    def test_hidden_tab_keeps_its_page_at_the_low_level(self):
        browser = Browser(self.fixture, "eco")
        self.addCleanup(browser.stop)
        browser.start()
        titles = lambda: [entry.get("title", "") for entry in browser.history()]
        browser.go(FIXTURE + "/state.html")
        wait_for(lambda: "Zustand" in titles(), what="the state page")
        browser.key("k")
        first = wait_for(lambda: next((t for t in titles() if t.startswith("Zustand ")), None),
                         what="the page's load time in its title")
        self.assertTrue(first.endswith(" 1"), first)
        tab_process = browser.web_process_pids()[1]
        # A second tab hides the first: eco is on by default, so it goes to the low level.
        browser.key("ctrl+t")
        browser.type(FIXTURE + "/a.html")
        browser.key("Return")
        wait_for(lambda: "Seite A" in titles(), what="Seite A")
        browser.key("ctrl+Tab")
        browser.key("k")
        # The same page answers: its load time kept, its count gone on.
        wait_for(lambda: first[:-1] + "2" in titles(), what="the first tab answering")
        self.assertEqual(self.fixture.count(FIXTURE + "/state.html"), 1, "loaded again")
        self.assertIn(tab_process, browser.web_process_pids(), "its web process ended")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
