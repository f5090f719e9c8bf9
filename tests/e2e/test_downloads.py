"""End-to-end tests of downloads a page starts on its own and of the download list: one file
without the user, then the tab asks; a running download is cancelled from the list; a download
lost with WebKit's network process ends as failed. None leaves a partial file behind."""

import os
import signal
import unittest

import fixture
from harness import FixtureTestCase, Browser, page_probe, process_table, wait_for
from test_tabs import stays

FIXTURE = "http://fixture.test"
QUESTION = "Diese Seite möchte mehrere Dateien herunterladen."
FRAMES = 30

# Attachments, each saved under a name of its own, so that the Downloads folder counts them.
for n in range(FRAMES):
    fixture.DOWNLOADS[f"/attach/{n}"] = (f"attach-{n}.txt", f"file {n}\n".encode())
fixture.DOWNLOADS["/attach/link"] = ("link.txt", b"linked\n")
# Thirty frames of attachments, and a big link to one more, all without the user's doing.
fixture.PAGES["/attachments.html"] = ("""<!doctype html><title>Anhaenge</title>
<style>body { margin: 0 } a { display: block; width: 600px; height: 300px; background: #8888ff }
iframe { width: 10px; height: 10px }</style>
<a href="/attach/link">Datei</a>""" + "".join(
    f'<iframe src="/attach/{n}"></iframe>' for n in range(FRAMES)))
# The same as a chain of location changes.
fixture.PAGES["/hops.html"] = f"""<!doctype html><title>Spruenge</title>
<script>
let n = 0;
const hop = () => {{ location.href = '/attach/' + n; if (++n < {FRAMES}) setTimeout(hop, 50); }};
hop();
</script>"""
# A page that saves one file and hands itself on to the next, which saves two more: the
# second document is the first one's, not one the user went to.
fixture.PAGES["/chain/0.html"] = """<!doctype html><title>Kette</title>
<iframe src="/attach/0"></iframe>
<script>setTimeout(() => { location.href = '/chain/1.html'; }, 300);</script>"""
fixture.PAGES["/chain/1.html"] = """<!doctype html><title>Kette</title>
<iframe src="/attach/1"></iframe><iframe src="/attach/2"></iframe>"""
LINK = (300, 72 + 150)  # window coordinates inside the link


class DownloadTestCase(FixtureTestCase):
    def setUp(self):
        with self.fixture.lock:
            self.fixture.log.clear()

    def launch(self, name):
        browser = Browser(self.fixture, name)
        self.addCleanup(browser.stop)
        return browser.start(probe=page_probe())

    @staticmethod
    def files(browser):
        """The names in the Downloads folder."""
        if not browser.downloads.exists():
            return set()
        return {path.name for path in browser.downloads.iterdir()}

    @staticmethod
    def widget(browser, text, window="Veska", kind=None, sensitive=None):
        """The one widget on screen with that text, or None."""
        for widget in browser.widgets(window):
            if widget["text"] == text and kind in (None, widget["kind"]) and \
                    sensitive in (None, widget["sensitive"]):
                return widget
        return None

    def answer(self, browser, text):
        button = wait_for(lambda: self.widget(browser, text, kind="button", sensitive=True),
                          what=f"the button {text}")
        browser.screenshot(browser.name + "-asking")
        browser.click_widget(button)
        wait_for(lambda: not self.widget(browser, QUESTION), what="the question gone")


class PromptTest(DownloadTestCase):
    def test_a_page_saves_one_file_on_its_own_and_then_has_to_ask(self):
        # page, the answer, the files in the end
        cases = [
            ("/attachments.html", "Blockieren", 1),
            ("/hops.html", "Blockieren", 1),
            ("/chain/0.html", "Blockieren", 1),
            ("/attachments.html", "Zulassen", FRAMES),
        ]
        for page, answer, saved in cases:
            with self.subTest(page=page, answer=answer):
                name = "ask-" + page[1:].split(".")[0].replace("/", "-") + "-" + answer.lower()
                browser = self.launch(name)
                browser.go(FIXTURE + page)
                wait_for(lambda: self.widget(browser, QUESTION), what="the question")
                wait_for(lambda: len(self.files(browser)) == 1, what="one file saved")
                browser.screenshot(name)
                stays(lambda: len(self.files(browser)) == 1, seconds=1,
                      what=f"one file while the question is open: {self.files(browser)}")
                self.answer(browser, answer)
                if saved == 1:
                    # The downloads that waited gave their connections back, so the other
                    # frames' requests go out now.
                    if page == "/attachments.html":
                        wait_for(lambda: all(self.fixture.count(f"{FIXTURE}/attach/{n}")
                                             for n in range(FRAMES)),
                                 what="every frame's request")
                    stays(lambda: len(self.files(browser)) == 1, seconds=2,
                          what=f"one file after {answer}: {self.files(browser)}")
                else:
                    expected = {f"attach-{n}.txt" for n in range(FRAMES)}
                    wait_for(lambda: self.files(browser) == expected,
                             what=f"every file after {answer}: {self.files(browser)}")
                self.assertIsNone(self.widget(browser, QUESTION))
                browser.stop()

    def test_the_users_downloads_save_after_a_block(self):
        browser = self.launch("ask-click")
        browser.go(FIXTURE + "/attachments.html")
        self.answer(browser, "Blockieren")
        files = self.files(browser)
        self.assertEqual(len(files), 1, files)
        # A click on the link, and the context menu's item for it.
        for way, name in (("click", "link.txt"), ("menu", "link (1).txt")):
            with self.subTest(way):
                browser.focus()
                browser.xdotool("mousemove", "--window", browser.window, *map(str, LINK),
                                "click", "1" if way == "click" else "3")
                if way == "menu":
                    item = wait_for(lambda: self.widget(browser, "Link speichern unter",
                                                        window=""), what="the context menu")
                    browser.click_widget(item)
                files = files | {name}
                wait_for(lambda: self.files(browser) == files,
                         what=f"the linked file saved: {self.files(browser)}")
                self.assertEqual((browser.downloads / name).read_bytes(), b"linked\n")
                self.assertIsNone(self.widget(browser, QUESTION), "the user's asks nothing")


class DownloadListTest(DownloadTestCase):
    def start_endless(self, name):
        browser = self.launch(name)
        browser.go(FIXTURE + "/endless.bin")
        partial = browser.downloads / "endless.bin.wkdownload"
        wait_for(lambda: partial.exists() and partial.stat().st_size > 0,
                 what="the endless download under way")
        browser.key("ctrl+j")
        wait_for(lambda: self.widget(browser, "Wird geladen", window="Downloads"),
                 what="the running download listed")
        browser.screenshot(name + "-running")
        return browser, partial

    def network_process(self, browser, partial):
        """The program's network process that writes the partial file."""
        for pid, row in process_table().items():
            if row[0] != browser.process.pid or not row[2].startswith("WebKitNetwork"):
                continue
            try:
                fds = os.listdir(f"/proc/{pid}/fd")
                links = {os.readlink(f"/proc/{pid}/fd/{fd}") for fd in fds}
            except OSError:
                continue
            if str(partial) in links:
                return pid
        return None

    def test_an_endless_download_is_cancelled_from_the_list(self):
        browser, partial = self.start_endless("list-cancel")
        cancel = wait_for(lambda: self.widget(browser, "Abbrechen", window="Downloads",
                                              kind="button"), what="the cancel button")
        browser.click_widget(cancel)
        wait_for(lambda: self.widget(browser, "Abgebrochen", window="Downloads"),
                 what="the row saying cancelled")
        wait_for(lambda: not self.files(browser), what=f"no file left: {self.files(browser)}")
        browser.screenshot("list-cancel")
        self.assertIsNone(self.widget(browser, "Abbrechen", window="Downloads"))
        self.assertIsNone(self.widget(browser, "Wird geladen", window="Downloads"))
        wait_for(lambda: self.fixture.seen("ABORTED", "http://fixture.test/endless.bin"),
                 what="the server's stream dropped")
        # One still running at exit goes as well.
        browser.go(FIXTURE + "/endless.bin")
        wait_for(lambda: partial.exists() and partial.stat().st_size > 0,
                 what="the second endless download under way")
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        self.assertEqual(self.files(browser), set())

    def test_a_download_lost_with_the_network_process_fails_and_leaves_no_file(self):
        browser, partial = self.start_endless("list-network")
        pid = wait_for(lambda: self.network_process(browser, partial),
                       what="the network process writing the download")
        os.kill(pid, signal.SIGKILL)
        wait_for(lambda: self.widget(browser, "Fehlgeschlagen", window="Downloads"),
                 what="the row saying failed")
        wait_for(lambda: not self.files(browser), what=f"no file left: {self.files(browser)}")
        browser.screenshot("list-network")
        self.assertIsNone(self.widget(browser, "Abbrechen", window="Downloads"))
        browser.request_close()
        self.assertEqual(browser.wait_exit(), 0)
        self.assertEqual(self.files(browser), set())


if __name__ == "__main__":
    unittest.main()
