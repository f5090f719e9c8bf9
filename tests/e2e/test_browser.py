"""End-to-end tests of the veska program: start-up and exit, browsing in tabs, the keys inside
tabs, new-window requests, refused navigations, the message boundary, downloads and a crashed web
process. Each test runs its own program in hermetic folders."""

import os
import signal
import socket
import time
import types
import unittest

from harness import FixtureTestCase, Browser, wait_for

FIXTURE = "http://fixture.test"
# The background of the browser's own error page and crash notice, at a point of the tab below
# their text.
OWN_PAGE = (0xF3, 0xF3, 0xF3)
BELOW_TEXT = (100, 600)


def closed_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class BrowserTest(FixtureTestCase):
    def launch(self, name, **options):
        browser = Browser(self.fixture, name, **options)
        self.addCleanup(browser.stop)
        return browser

    def served(self, path, times=1, timeout=15):
        url = FIXTURE + path
        wait_for(lambda: self.fixture.count(url) >= times, timeout=timeout,
                 what=f"{url} served {times} time(s); log: {self.fixture.urls()[-8:]}")

    def visited(self, browser, path, title):
        url = FIXTURE + path
        wait_for(lambda: any(entry.get("url") == url and entry.get("title") == title
                             for entry in browser.history()),
                 what=f"history entry {url} with title {title!r}")


class StartupTest(BrowserTest):
    def test_without_display_exits_101_with_one_line(self):
        browser = self.launch("nodisplay", display=False)
        browser.env["WAYLAND_DISPLAY"] = "none"
        browser.start(wait_window=False)
        self.assertEqual(browser.wait_exit(), 101)
        self.assertEqual(len(browser.output().strip().splitlines()), 1, browser.output())

    def test_without_usable_data_folder_exits_101(self):
        cases = {"local app data below a file": True, "data home below a file": False}
        for case, with_local in cases.items():
            with self.subTest(case):
                browser = self.launch("nofolder", local_app_data=with_local)
                blocker = browser.root / "a-file"
                blocker.write_text("not a folder")
                if with_local:
                    browser.env["LOCALAPPDATA"] = str(blocker / "sub")
                else:
                    browser.env["XDG_DATA_HOME"] = str(blocker)
                browser.start(wait_window=False)
                self.assertEqual(browser.wait_exit(), 101)
                self.assertIn("data folder", browser.output())

    def test_start_page_folders_and_close(self):
        browser = self.launch("start").start()
        self.assertTrue((browser.data / "UI").is_dir())
        self.assertFalse((browser.data / "block-off").exists())
        # The start page's painted landscape, not the bare window colour, fills the view (a
        # relayout may blank it for a moment on a busy machine).
        wait_for(browser.painted, timeout=10, step=0.5, what="the start page")
        browser.screenshot("start-page")
        browser.go(FIXTURE + "/a.html")
        self.served("/a.html")
        wait_for(lambda: (browser.data / "Web").is_dir(), what="the Web folder")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)

    def test_window_keeps_its_minimum_and_lays_out_again(self):
        browser = self.launch("resize").start()
        self.assertIn("1200x820", browser.xdotool("getwindowgeometry", browser.window).stdout)
        browser.go(FIXTURE + "/a.html")
        self.visited(browser, "/a.html", "Seite A")
        browser.xdotool("windowsize", browser.window, "300", "200")
        wait_for(lambda: "540x360" in browser.xdotool("getwindowgeometry", browser.window).stdout,
                 what="the minimum size")
        browser.xdotool("windowsize", browser.window, "900", "600")
        time.sleep(1.5)
        shot = browser.screenshot("resized")
        # The tab fills the new width below the bar; the bar stays 72 pixels high.
        self.assertEqual(browser.pixel(shot, 890, 590), (255, 255, 255))
        self.assertEqual(browser.pixel(shot, 890, 80), (255, 255, 255))
        self.assertNotEqual(browser.pixel(shot, 890, 60), (255, 255, 255))
        self.assertNotEqual(browser.pixel(shot, 950, 300), (255, 255, 255))

    def test_data_home_is_used_without_local_app_data(self):
        browser = self.launch("xdg", local_app_data=False).start()
        wait_for(lambda: (browser.root / "data" / "Veska" / "UI").is_dir(),
                 what="Veska in the XDG data home")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


class TabTest(BrowserTest):
    def test_address_title_history_and_tab_keys(self):
        browser = self.launch("tabs").start()
        browser.go(FIXTURE + "/a.html")
        self.served("/a.html")
        self.visited(browser, "/a.html", "Seite A")

        # F5 inside the tab reloads it.
        browser.key("F5")
        self.served("/a.html", 2)

        # Ctrl+T inside the tab opens a new tab on the start page, with the caret in the
        # address bar.
        browser.key("ctrl+t")
        shot = browser.screenshot("new-tab")
        self.assertNotEqual(browser.pixel(shot, 600, 400), (255, 255, 255))
        browser.type(FIXTURE + "/b.html")
        browser.key("Return")
        self.served("/b.html")
        self.visited(browser, "/b.html", "Seite B")

        # Ctrl+W closes it, Ctrl+Shift+T brings its page back.
        browser.key("ctrl+w")
        browser.key("ctrl+shift+t")
        self.served("/b.html", 2)

        # Ctrl+L from inside the tab puts the caret into the address bar.
        browser.key("ctrl+l")
        browser.type(FIXTURE + "/c.html")
        browser.key("Return")
        self.served("/c.html")
        self.visited(browser, "/c.html", "Seite C")

        # The side panel narrows the tab by 340 pixels.
        browser.key("ctrl+h")
        time.sleep(1)
        shot = browser.screenshot("tab-with-panel")
        self.assertEqual(browser.pixel(shot, 800, 400), (255, 255, 255))
        self.assertNotEqual(browser.pixel(shot, 1200 - 340 + 40, 400), (255, 255, 255))
        browser.key("Escape")

        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)

    def test_new_window_requests_open_tabs(self):
        browser = self.launch("popup").start()
        browser.go(FIXTURE + "/popup.html")
        self.served("/popup.html")
        time.sleep(1)
        browser.key("a")  # window.open of about:blank: nothing at all
        browser.key("o")  # window.open of an http address
        self.served("/b.html")
        self.visited(browser, "/b.html", "Seite B")
        browser.key("ctrl+shift+Tab")  # back to the pop-up page (the strip wraps)
        time.sleep(1.5)
        browser.key("Return")  # the focused link with target=_blank
        self.served("/c.html")
        self.visited(browser, "/c.html", "Seite C")
        urls = [entry["url"] for entry in browser.history()]
        self.assertNotIn("about:blank", urls)

    def test_refused_navigations_keep_the_page(self):
        browser = self.launch("refuse").start()
        browser.go(FIXTURE + "/refuse.html")
        self.served("/refuse.html")
        self.visited(browser, "/refuse.html", "Bleibt")
        time.sleep(1)
        for key in ("m", "f", "d", "b", "v"):
            browser.key(key)
        time.sleep(1)
        shot = browser.screenshot("refused")
        urls = [entry["url"] for entry in browser.history()]
        self.assertTrue(all(url.startswith("http") for url in urls), urls)
        # The page is still there and runs: its own key handler navigates on.
        browser.key("n")
        self.served("/b.html")
        self.assertTrue(shot.exists())

    def test_frames_are_not_held_to_the_tab_rule(self):
        browser = self.launch("frames").start()
        browser.go(FIXTURE + "/frames.html")
        self.served("/a.html")
        self.visited(browser, "/frames.html", "Rahmen data srcdoc")
        browser.screenshot("frames")

    def test_pages_cannot_message_the_host(self):
        browser = self.launch("ipc").start()
        browser.go(FIXTURE + "/ipc.html")
        self.visited(browser, "/ipc.html", "ipc frozen")
        time.sleep(2)
        self.assertEqual(self.fixture.count(FIXTURE + "/leak.html"), 0)

    def test_download_gets_a_new_name_beside_an_existing_file(self):
        browser = self.launch("download")
        browser.downloads.mkdir(parents=True)
        existing = browser.downloads / "report.txt"
        existing.write_text("old content\n")
        browser.start()
        browser.go(FIXTURE + "/download.html")
        self.served("/download.html")
        time.sleep(1)
        browser.key("Return")
        fresh = browser.downloads / "report (1).txt"
        wait_for(lambda: fresh.exists() and fresh.read_text() == "new content\n",
                 what="the download under a new name")
        self.assertEqual(existing.read_text(), "old content\n")
        # Ctrl+J in the tab opens the download list: a dark card under the toolbar's
        # downloads button (its right edge at the button's, 1098 + 31).
        browser.key("ctrl+j")
        wait_for(lambda: browser.pixel(browser.screenshot("download-list"), 1129 - 20, 72 + 16)
                 == (0x20, 0x20, 0x2C), what="the download list under the button")

    def test_downloads_on_the_start_page_open_the_downloads_folder(self):
        browser = self.launch("folder")
        # A stand-in file manager, the hermetic default for folders, records what it is given.
        opened = browser.root / "opened.txt"
        script = browser.root / "file-manager.sh"
        script.write_text(f'#!/bin/sh\necho "$1" >> "{opened}"\n')
        script.chmod(0o755)
        applications = browser.root / "data" / "applications"
        applications.mkdir(parents=True)
        (applications / "stand-in.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Stand-in\n"
            f"Exec={script} %u\nMimeType=inode/directory;\n")
        (browser.root / "config" / "mimeapps.list").write_text(
            "[Default Applications]\ninode/directory=stand-in.desktop\n")
        browser.start()
        browser.key("ctrl+j")
        wait_for(lambda: opened.exists() and opened.read_text().strip(),
                 what="the Downloads folder opened")
        self.assertIn(opened.read_text().strip(),
                      (str(browser.downloads), browser.downloads.as_uri()))

    def test_network_failures_show_the_browsers_own_error_page(self):
        # WebKit's page was English and named the engine's error. The browser's page keeps the
        # failed address, so that F5 tries it again.
        cases = {
            "connection dropped without an answer": (self.fixture, "/drop.html?q='x'"),
            "proxy server down": (types.SimpleNamespace(port=closed_port()), "/a.html"),
        }
        for case, (proxy, path) in cases.items():
            with self.subTest(case):
                browser = Browser(proxy, "neterror")
                self.addCleanup(browser.stop)
                browser.start()
                browser.go(FIXTURE + path)
                url = FIXTURE + path.replace("'", "%27")
                self.visited(browser, url.removeprefix(FIXTURE), "Seite nicht erreichbar")
                shot = browser.screenshot("error-page")
                self.assertEqual(browser.pixel(shot, *BELOW_TEXT), OWN_PAGE)
                if proxy is self.fixture:
                    asked = self.fixture.count(url)
                    browser.key("F5")
                    wait_for(lambda: self.fixture.count(url) > asked, what="the page asked again")
                    wait_for(lambda: browser.pixel(browser.screenshot("error-page-again"),
                                                   *BELOW_TEXT) == OWN_PAGE,
                             what="the error page after the retry")
                self.assertEqual([entry["url"] for entry in browser.history()], [url])
                browser.stop()

    def test_killed_web_process_leaves_the_rest_working(self):
        browser = self.launch("crash").start()
        browser.go(FIXTURE + "/a.html")
        self.visited(browser, "/a.html", "Seite A")
        browser.key("ctrl+t")
        browser.type(FIXTURE + "/b.html")
        browser.key("Return")
        self.visited(browser, "/b.html", "Seite B")
        processes = browser.web_process_pids()
        self.assertGreaterEqual(len(processes), 3, processes)
        # The oldest are the chrome's and the first tab's; the newest tab's comes next, and a
        # spare view's (made ahead for the next new tab) may follow: both die.
        for pid in processes[2:]:
            os.kill(pid, signal.SIGKILL)
        # The tab shows the crash notice in place of its last frame.
        wait_for(lambda: browser.pixel(browser.screenshot("crashed-tab"), *BELOW_TEXT) == OWN_PAGE,
                 what="the crash notice in the tab")
        self.assertIsNone(browser.process.poll())
        browser.key("F5")
        self.served("/b.html", 2)
        wait_for(lambda: browser.pixel(browser.screenshot("crashed-tab-reloaded"),
                                       *BELOW_TEXT) == (255, 255, 255), what="Seite B again")
        self.assertEqual([(entry["url"], entry["title"]) for entry in browser.history()],
                         [(FIXTURE + "/b.html", "Seite B"), (FIXTURE + "/a.html", "Seite A")])
        # The other tab and the chrome still answer.
        browser.key("ctrl+Tab")
        browser.key("F5")
        self.served("/a.html", 2)
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
