"""End-to-end tests of a killed UI web process: the chrome comes back by itself with the stored
settings, history and bookmarks, and the next typed address loads; one killed again and again
within a minute is covered and comes back at the first key or click the limit allows."""

import json
import os
import signal
import time
import unittest

from harness import FixtureTestCase, Browser, page_probe, wait_for

FIXTURE = "http://fixture.test"
# Points of the start page's painted landscape, away from the clock and the quick links.
LANDSCAPE = ((300, 200), (1000, 700))
COVER = (0x1F, 0x1F, 0x22)  # a dead chrome's cover, the window's own colour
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

    def test_chrome_killed_again_and_again_is_covered_and_comes_back_at_the_first_input(self):
        # No tab is open: once the dead chrome is left alone, only the user's input reaches the
        # program. The test program's clock skips the minute on SIGUSR2.
        browser = Browser(self.fixture, "uidead")
        self.addCleanup(browser.stop)
        browser.start(probe=page_probe())
        seen = [None]

        def steady():
            seen.append(self.landscape(browser, "uidead-start"))
            return seen[-1] if seen[-1] == seen[-2] else None

        start_page = wait_for(steady, step=0.3, what="the start page painted")

        def kill_ui():
            process = wait_for(browser.ui_web_process_pid, what="the UI view's web process")
            os.kill(process, signal.SIGKILL)
            return process

        def still(predicate, seconds, what):
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                self.assertTrue(predicate(), "no longer true: " + what)
                time.sleep(0.2)

        inputs = {
            "a key": lambda: browser.key("a"),
            "a click": lambda: browser.xdotool("mousemove", "--window", browser.window, "600",
                                               "400", "click", "1"),
        }
        # The first round starts afresh, the second with the view the first input made.
        for minute, (name, give_input) in enumerate(inputs.items(), start=1):
            with self.subTest(name):
                for _ in range(3 if minute == 1 else 2):
                    killed = kill_ui()
                    wait_for(lambda: browser.ui_web_process_pid() not in (None, killed),
                             what="a new UI web process at once")
                    # Killed again only once the new chrome shows: a process killed while its
                    # page still starts is not reliably reported as the view's.
                    wait_for(lambda: self.landscape(browser, "uidead-again") == start_page,
                             step=0.2, what="the chrome back before the next kill")
                kill_ui()
                wait_for(lambda: self.landscape(browser, "uidead-cover") == (COVER, COVER),
                         step=0.2, what="the dead chrome covered")
                browser.screenshot(f"uidead-covered-{minute}")
                give_input()
                still(lambda: browser.ui_web_process_pid() is None, 1.5,
                      "no new chrome within the minute")
                os.kill(browser.process.pid, signal.SIGUSR2)
                wait_for(lambda: f"clock +{60 * minute} s" in browser.output(),
                         what="the test program's clock a minute on")
                give_input()
                wait_for(lambda: browser.ui_web_process_pid() is not None,
                         what="a new UI web process after the input")
                wait_for(lambda: self.landscape(browser, "uidead-back") == start_page, step=0.2,
                         what="the start page back")
                browser.screenshot(f"uidead-back-{minute}")

        # The chrome that came back works.
        browser.go(FIXTURE + "/a.html")
        wait_for(lambda: any(entry.get("url") == FIXTURE + "/a.html"
                             for entry in browser.history()), what="a.html in the history")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
