"""End-to-end test of a killed UI web process: the chrome comes back by itself with the stored
settings, history and bookmarks, and the next typed address loads."""

import json
import os
import signal
import time
import unittest

from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"
# Points of the start page's painted landscape, away from the clock and the quick links.
LANDSCAPE = ((300, 200), (1000, 700))
SETTINGS = ('{"theme":"night","engine":"Bing","eco":true,"remember":true,"showTime":true,'
            '"short":[["Eins","https://eins.example"]],"extra":1}')


class UiCrashTest(FixtureTestCase):
    def landscape(self, browser, name):
        shot = browser.screenshot(name)
        return tuple(browser.pixel(shot, x, y) for x, y in LANDSCAPE)

    def stored(self, browser, name):
        return json.loads((browser.data / name).read_text())

    def test_killed_ui_process_brings_the_chrome_back_with_its_records(self):
        browser = Browser(self.fixture, "uicrash")
        self.addCleanup(browser.stop)
        browser.data.mkdir(parents=True)
        (browser.data / "options.json").write_text(SETTINGS)
        browser.start()
        # The start page in the stored theme, once its landscape stands still.
        seen = [None]

        def steady():
            seen.append(self.landscape(browser, "uicrash-start"))
            return seen[-1] if seen[-1] == seen[-2] else None

        start_page = wait_for(steady, step=0.3, what="the start page painted")
        ui_process = wait_for(browser.ui_web_process_pid, what="the UI view's web process")

        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: any(entry.get("title") == "Seite A" for entry in browser.history()),
                 what="Seite A in the history")
        browser.key("ctrl+d")  # a bookmark of Seite A, taken in the tab
        wait_for(lambda: (browser.data / "favorites.json").exists(), what="the bookmark stored")
        marks = self.stored(browser, "favorites.json")
        self.assertEqual([mark["url"] for mark in marks], [FIXTURE + "/a.html"])

        os.kill(ui_process, signal.SIGKILL)
        killed = time.monotonic()
        # A new UI view with a web process of its own, the start page over the closed tab.
        wait_for(lambda: browser.ui_web_process_pid() not in (None, ui_process),
                 what="a new UI web process")
        wait_for(lambda: self.landscape(browser, "uicrash-back") == start_page, step=0.2,
                 what="the start page back in the stored theme")
        print(f"\nchrome back {time.monotonic() - killed:.2f} s after the kill", flush=True)
        self.assertIsNone(browser.process.poll())

        # The next typed address loads; the new page keeps the old history and bookmarks and
        # adds to them.
        browser.go(FIXTURE + "/b.html")
        wait_for(lambda: any(entry.get("title") == "Seite B" for entry in browser.history()),
                 what="Seite B in the history")
        urls = [entry["url"] for entry in browser.history()]
        self.assertEqual(urls[0], FIXTURE + "/b.html")
        self.assertIn(FIXTURE + "/a.html", urls)
        browser.key("ctrl+d")
        wait_for(lambda: len(self.stored(browser, "favorites.json")) == 2,
                 what="the second bookmark stored beside the first")
        self.assertEqual([mark["url"] for mark in self.stored(browser, "favorites.json")],
                         [FIXTURE + "/b.html", FIXTURE + "/a.html"])
        self.assertEqual((browser.data / "options.json").read_text(), SETTINGS)
        browser.screenshot("uicrash-next-address")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
