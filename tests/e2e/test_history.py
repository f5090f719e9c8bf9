"""End-to-end test of the history as a day's browsing fills it: every record keeps the title of
its own page, also when the next page of the same tab is opened right after (the engine empties
the title as the new document starts, before the host hears of its address)."""

import unittest

from fixture import PAGES
from harness import Browser, FixtureTestCase, wait_for

FIXTURE = "http://fixture.test"
PAGE_COUNT = 20
for n in range(PAGE_COUNT):
    PAGES[f"/day/{n}.html"] = (f"<!doctype html><title>Tagesseite {n}</title>"
                               f"<h1>Tagesseite {n}</h1>")


LOOPS = 30
# A page that replaces its own address again and again without any input from the user.
for n in range(LOOPS + 1):
    step = (f"<script>setTimeout(() => location.replace('/loop/{n + 1}.html'), 50)</script>"
            if n < LOOPS else "")
    PAGES[f"/loop/{n}.html"] = f"<!doctype html><title>Schleife {n}</title>{step}"


class HistoryTest(FixtureTestCase):
    def test_a_page_replacing_itself_cannot_push_the_users_records_out(self):
        browser = Browser(self.fixture, "history-loop")
        self.addCleanup(browser.stop)
        browser.start()
        mine = [f"{FIXTURE}/day/{n}.html" for n in range(3)]
        for url in mine:
            browser.go(url)
            wait_for(lambda: any(r.get("url") == url for r in browser.history()),
                     what=f"record of {url}")
        browser.go(f"{FIXTURE}/loop/0.html")
        last = f"{FIXTURE}/loop/{LOOPS}.html"
        wait_for(lambda: any(r.get("url") == last and r.get("title") == f"Schleife {LOOPS}"
                             for r in browser.history()),
                 what=f"the loop's last address in the history: {browser.history()}")
        urls = [r.get("url") for r in browser.history()]
        self.assertEqual(urls, [last] + mine[::-1])
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)

    def test_every_record_keeps_its_pages_title(self):
        browser = Browser(self.fixture, "history")
        self.addCleanup(browser.stop)
        browser.start()
        for n in range(PAGE_COUNT):
            # Three tabs, each opened with Ctrl+T, the pages of a tab one after the other.
            if n in (7, 14):
                browser.key("ctrl+t")
            url = f"{FIXTURE}/day/{n}.html"
            browser.go(url)
            wait_for(lambda: self.fixture.count(url) >= 1, what=f"{url} served")
            wait_for(lambda: any(r.get("url") == url and r.get("title") == f"Tagesseite {n}"
                                 for r in browser.history()),
                     what=f"record of {url} with its title")

        def all_titled():
            records = {r.get("url"): r.get("title") for r in browser.history()}
            return all(records.get(f"{FIXTURE}/day/{n}.html") == f"Tagesseite {n}"
                       for n in range(PAGE_COUNT))

        wait_for(all_titled, what="every record with its page's title: "
                 f"{[(r.get('url'), r.get('title')) for r in browser.history()]}")
        self.assertEqual(len(browser.history()), PAGE_COUNT)
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
